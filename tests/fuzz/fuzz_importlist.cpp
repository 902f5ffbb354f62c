// Fuzz target: the import of a URL list. Whatever the bytes, the result is
// either a message and no entries, or entries that make a tree: the first at
// depth 0, none more than one level deeper than the one before, none with a
// control character.

#include "fuzzdriver.h"

#include "tree/importlist.h"
#include "web/documentaddress.h"

using namespace Qt::StringLiterals;

QList<QByteArray> FuzzSeeds()
{
    return { QByteArray("https://a.example/\r\n\thttps://a.example/1\r\n\t\thttps://a.example/1/a\r\nhttps://b.example/\r\n"),
             QByteArray("a:1\r\n b:2\r\n  c:3\r\n d:4\r\n"),
             QByteArray("x://h/one\nx://h/two\n\nx://h/three"),
             QByteArray("http://h/1\n\tjavascript:x\n\t\thttp://h/2\n\t\t\tdata:,y\n\t\t\t\thttp://h/3\n\thttp://h/4\n"),
             QByteArray("https://a.example/\xc3\xbc\r\n\t\xe2\x9c\x93\r\n") };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const TImportResult result
            = ParseImportList(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!result.error.isEmpty()) {
        if (!result.entries.isEmpty())
            qFatal("a refused list with entries");
        return 0;
    }
    if (result.entries.isEmpty())
        qFatal("an accepted list without entries");
    int previous = -1;
    for (const TImportEntry &entry : result.entries) {
        if (entry.depth < 0 || entry.depth > previous + 1)
            qFatal("depth %d after %d", entry.depth, previous);
        if (entry.url.isEmpty() || entry.url.front() == u'\t' || entry.url.front() == u' ')
            qFatal("an entry without an address");
        if (!IsDocumentAddress(entry.url, TAddressOrigin::List))
            qFatal("an address that loads no document");
        for (QChar c : entry.url) {
            if (c.unicode() < 0x20)
                qFatal("a control character in an address");
        }
        previous = entry.depth;
    }
    return 0;
}
