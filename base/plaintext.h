#pragma once

#include <QString>

class QWidget;

// Text from outside (an address, a title, a file name, the words of a page,
// an error of the engine) made a tooltip that shows it as it stands. Qt reads
// a tooltip as rich text when its first line merely looks like markup (a tag,
// "&lt;") and then loads the images it names; a tooltip has no plain-text
// setting, so the text is escaped and handed over as rich text (a paragraph,
// which more rich text may follow) that holds only text, its spaces and line
// breaks kept, not wrapped. An empty text stays empty: no tooltip.
QString PlainToolTip(const QString &text);

// Gives the widget text from outside as its tooltip (PlainToolTip) and as its
// accessible description, which a screen reader would otherwise read from
// the tooltip, markup and all.
void SetPlainToolTip(QWidget *widget, const QString &text);
