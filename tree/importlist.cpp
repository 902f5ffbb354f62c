#include "tree/importlist.h"

#include "web/documentaddress.h"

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
    // The depths of the skipped lines whose branch is still being read: a
    // line below one of them moves up a level for each.
    QList<int> skippedDepths;
    qsizetype number = 0;
    // Line by line as they come: a list of every line first would cost
    // several times the file for one of empty lines.
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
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
        while (!skippedDepths.isEmpty() && skippedDepths.last() >= depth)
            skippedDepths.removeLast();
        const QString address = url.toString();
        if (!IsDocumentAddress(address, TAddressOrigin::List)) {
            skippedDepths.append(int(depth));
            result.skippedLines.append(number);
            continue;
        }
        result.entries.append({ int(depth) - int(skippedDepths.size()), address });
    }
    if (result.entries.isEmpty()) {
        result.error = result.skippedLines.isEmpty()
                ? u"The file holds no addresses; nothing was imported."_s
                : u"The file holds no web addresses; nothing was imported."_s;
    }
    return result;
}
