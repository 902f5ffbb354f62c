#include "base/plaintext.h"

#include <QWidget>

using namespace Qt::StringLiterals;

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Not wrapped, as a plain tooltip: an address has no spaces to wrap at,
    // and rich text would break it at every '/' into a narrow column.
    return u"<p style=\"white-space:pre\">"_s + text.toHtmlEscaped() + u"</p>"_s;
}

void SetPlainToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(PlainToolTip(text));
    widget->setAccessibleDescription(text);
}
