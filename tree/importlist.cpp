#include "tree/importlist.h"

#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

QString brokenLine(qsizetype number, const QString &why)
{
    return u"Line %1 of the list %2; nothing was imported."_s.arg(number).arg(why);
}

} // namespace

TImportResult ParseImportList(const QByteArray &data)
{
    TImportResult result;
    if (data.contains('\0')) {
        result.error = u"The file is not a list of addresses (it holds binary data); nothing was imported."_s;
        return result;
    }
    QStringDecoder decoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(data);
    if (decoder.hasError()) {
        result.error = u"The file is not a list of addresses (it is not text in this system's "
                       "encoding); nothing was imported."_s;
        return result;
    }
    // The depth of the line before: a line may go one level deeper at most.
    int previousDepth = -1;
    qsizetype number = 0;
    for (QStringView line : QStringView(text).split(u'\n')) {
        ++number;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        qsizetype depth = 0;
        const QChar indent = line.front();
        if (indent == u'\t' || indent == u' ') {
            while (depth < line.size() && line.at(depth) == indent)
                ++depth;
        }
        const QStringView url = line.mid(depth);
        if (url.front() == u'\t' || url.front() == u' ') {
            result.entries.clear();
            result.error = brokenLine(number, u"mixes tabs and spaces in its indentation"_s);
            return result;
        }
        for (QChar c : url) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
                result.entries.clear();
                result.error = brokenLine(number, u"is not an address (it holds a control character)"_s);
                return result;
            }
        }
        if (depth > previousDepth + 1) {
            result.entries.clear();
            result.error = brokenLine(number, u"is indented deeper than the line before it allows"_s);
            return result;
        }
        previousDepth = int(depth);
        result.entries.append({ int(depth), url.toString() });
    }
    if (result.entries.isEmpty())
        result.error = u"The file holds no addresses; nothing was imported."_s;
    return result;
}
