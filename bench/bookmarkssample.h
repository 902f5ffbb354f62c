#pragma once

// A bookmarks file as a browser exports it, for the bookmarks benchmarks:
// links links in folders of 100 under a toolbar folder, each with an address
// of about 50 characters, a title, ADD_DATE and LAST_MODIFIED, and a
// separator and a description every tenth link; with icons each link also
// carries a 1 KB ICON data address.

#include <QByteArray>

inline QByteArray SampleBookmarksFile(int links, bool icons = false)
{
    const QByteArray icon = " ICON=\"data:image/png;base64," + QByteArray(1000, 'A') + "\"";
    QByteArray file = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                      "    <DT><H3 ADD_DATE=\"1700000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Toolbar</H3>\n"
                      "    <DL><p>\n";
    for (int i = 0; i < links; ++i) {
        if (i % 100 == 0) {
            if (i > 0)
                file += "        </DL><p>\n";
            file += "        <DT><H3 ADD_DATE=\"1700000000\">Folder " + QByteArray::number(i / 100)
                    + " &amp; more</H3>\n        <DL><p>\n";
        }
        file += "            <DT><A HREF=\"https://www.example.com/section/page-" + QByteArray::number(i)
                + ".html?a=1&amp;b=2\" ADD_DATE=\"1700000001\" LAST_MODIFIED=\"1700000002\""
                + (icons ? icon : QByteArray()) + ">Page " + QByteArray::number(i) + " \xe2\x80\x94 Example</A>\n";
        if (i % 10 == 9)
            file += "            <DD>A description\n            <HR>\n";
    }
    if (links > 0)
        file += "        </DL><p>\n";
    file += "    </DL><p>\n</DL><p>\n";
    return file;
}
