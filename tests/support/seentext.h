#pragma once

// What a widget shows of a text from outside, and texts that Qt would read
// as markup.

#include <QList>
#include <QString>
#include <QTextDocument>

#include <utility>

// The text a label (of that format) or a tooltip (always Qt::AutoText) shows:
// automatic text is read as rich text when Qt guesses it is. Markup is parsed
// but never laid out, so no image it names is loaded.
inline QString SeenText(const QString &text, Qt::TextFormat format = Qt::AutoText)
{
    const bool rich =
            format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Texts from outside that Qt takes for rich text, by a name for a test row.
// The first names an image: by default an endless file, which only a text
// that is never laid out may name.
inline QList<std::pair<const char *, QString>>
HostileTexts(const QString &image = QStringLiteral("/dev/zero"))
{
    return {
        { "image", QStringLiteral("http://h/<img src=\"%1\">").arg(image) },
        { "escaped tag", QStringLiteral("http://h/?q=&lt;b&gt;") },
        { "bold", QStringLiteral("<b>x</b> y") },
        { "starts with a tag", QStringLiteral("<h1>Title</h1>") },
    };
}
