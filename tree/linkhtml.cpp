/*
 * Builds the HTML of a link from 8-bit text, passing address and caption through EscapeHTML so
 * that a double quote cannot end an attribute and an angle bracket cannot open a tag.
 */
#include "tree/linkhtml.h"

QByteArray EscapeHTML(const QByteArray &text)
{
    // "&" goes first, so that the entities of the later passes stay as made.
    QByteArray result = text;
    result.replace("&", "&amp;");
    result.replace("\"", "&quot;");
    result.replace("<", "&lt;");
    result.replace(">", "&gt;");
    return result;
}

QByteArray LinkHTML(const QByteArray &address, const QByteArray &caption, bool withTarget,
                    bool withTitle)
{
    // Escaped once for both the title and the text; a second pass would escape the ampersands of
    // the first again.
    const QByteArray escapedCaption = EscapeHTML(caption);
    QByteArray html("<a href=\"");
    html += EscapeHTML(address);
    html += '"';
    if (withTarget)
        html += " target=\"_blank\"";
    if (withTitle) {
        html += " title=\"";
        html += escapedCaption;
        html += '"';
    }
    html += '>';
    html += escapedCaption;
    html += "</a>";
    return html;
}
