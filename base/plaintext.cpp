#include "base/plaintext.h"

#include <QWidget>

using namespace Qt::StringLiterals;

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return u"<p style=\"white-space:pre-wrap\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

void SetPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(PlainToolTip(text));
    widget->setAccessibleDescription(text);
}
