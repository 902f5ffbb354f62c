// Fuzz target: reading a bookmarks file. Whatever the bytes, the result is
// either a message and nothing else, or entries that make a tree (the first
// at depth 0, none deeper than one level below a folder just before it),
// counted right, with clean titles and addresses; and written out, they read
// back the same.

#include "fuzzdriver.h"

#include "tree/bookmarksfile.h"

using namespace Qt::StringLiterals;

namespace {

// Feeds arbitrary bytes to the bookmarks reader and stops the process through qFatal as soon as a
// promise about the result is broken. A refused input is checked for leftovers and ends there. An
// accepted one has its entries walked in order, with titles and addresses checked by the helpers
// and the depth limit carried from one entry to the next, then its totals compared, and finally it
// is written and read again.
bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high half followed by a low half counts as one character and both are stepped over.
        // D83C DF38 passes, while D83C alone, or DF38 before D83C, is reported.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return true;
    }
    return false;
}

void checkTitle(const QString &title)
{
    if (title.startsWith(u' ') || title.endsWith(u' ') || title.contains(u"  "_s))
        qFatal("white space left in a title");
    // Covers tab and line breaks, as well as DEL and the range 0x80 to 0x9f.
    for (QChar c : title) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            qFatal("a control character in a title");
    }
    if (hasLoneSurrogate(title))
        qFatal("half a surrogate pair in a title");
}

void checkAddress(const QString &url)
{
    // The empty test must come first, since front and back need at least one character. Spaces
    // inside an address are allowed.
    if (url.isEmpty() || url.front().unicode() <= 0x20 || url.back().unicode() <= 0x20)
        qFatal("an address empty or with spaces at its ends");
    if (url.contains(u'\t') || url.contains(u'\n') || url.contains(u'\r'))
        qFatal("a tab or line break in an address");
    if (hasLoneSurrogate(url))
        qFatal("half a surrogate pair in an address");
}

} // namespace

// Starting inputs: a well-formed file, one with unclosed tags, one with a declared legacy charset
// and surplus closing tags, and a UTF-16 one. The last passes its length explicitly because it
// contains zero bytes, and leaves out the literal's own terminator.
QList<QByteArray> FuzzSeeds()
{
    // UTF-16 with half a surrogate pair in a title.
    static const char utf16[] = "\xff\xfe<\0D\0L\0>\0<\0D\0T\0>\0<\0A\0 \0H\0R\0E\0F\0=\0x\0:\0y\0>\0\x00\xd8";
    return { QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                        "<DL><p>\n<DT><H3 ADD_DATE=\"1\">F &amp; G</H3>\n<DD>about\n<DL><p>\n"
                        "<DT><A HREF=\"http://h/1?a=1&amp;b=2\" ICON=\"data:x\">One &#x1F338;</A>\n<HR>\n"
                        "</DL><p>\n<DT><A HREF='javascript:x()'>js</A>\n</DL><p>\n"),
             QByteArray("<dl><dt><h3>a<dl><dt><a href=http://h/2>two<dt><h3>b<dl><dt><a href=x:y>"),
             QByteArray("<meta charset=windows-1251><DL><DT><A HREF=\"h:1\">\xcf\xf0\xe8</A><!-- c --><script>"
                        "<DL></script></DL></DL></DL><DT><A HREF=h:2>\x80</A>"),
             QByteArray(utf16, sizeof utf16 - 1) };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData wraps the caller's bytes without copying them, so they must stay valid while the
    // array is in use.
    const TBookmarksResult result
            = ReadBookmarksFile(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!result.error.isEmpty()) {
        if (!result.entries.isEmpty() || result.folders || result.links || result.skipped)
            qFatal("a refused file with entries");
        return 0;
    }
    qsizetype folders = 0;
    // Zero at the start forces the first entry to the top level.
    int deepest = 0; // the deepest level the entry before allows
    for (const TBookmark &entry : result.entries) {
        if (entry.depth < 0 || entry.depth > deepest)
            qFatal("depth %d where %d at most", entry.depth, deepest);
        checkTitle(entry.title);
        if (entry.folder) {
            ++folders;
            if (!entry.url.isEmpty())
                qFatal("a folder with an address");
        } else {
            checkAddress(entry.url);
        }
        if (entry.added < 0)
            qFatal("a date before 1970");
        // A folder at depth 0 lets the next entry be at 0 or 1; a link at depth 1 allows at most
        // 1. Going back up by several levels at once is fine.
        deepest = entry.depth + (entry.folder ? 1 : 0);
    }
    if (result.folders != folders || result.links != result.entries.size() - folders)
        qFatal("counts %lld and %lld for %lld folders of %lld entries", static_cast<long long>(result.folders),
               static_cast<long long>(result.links), static_cast<long long>(folders),
               static_cast<long long>(result.entries.size()));
    // An accepted file without entries comes here too, so even an empty list must be written in a
    // form the reader accepts.
    const TBookmarksResult again = ReadBookmarksFile(WriteBookmarksFile(result.entries));
    if (!again.error.isEmpty())
        qFatal("a written file refused: %s", qPrintable(again.error));
    // Nothing may be skipped the second time, even if the first reading skipped something, because
    // only accepted entries were written.
    if (again.entries != result.entries || again.skipped != 0)
        qFatal("a written file reads back otherwise");
    return 0;
}
