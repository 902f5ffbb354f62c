#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// One entry of a bookmarks file (the HTML bookmark file every browser
// exports): a folder or a link, and its depth below the file's top list (0:
// in the top list). A file's entries come depth first, each folder before
// what it holds, so that an entry is at most one level deeper than the one
// before it, and only when that one is a folder. A flat list rather than
// nested ones: a file can nest folders to any depth, and nothing that holds
// or copies them may recurse.
struct TBookmark
{
    int depth = 0;
    bool folder = false;
    // The text shown for it, whitespace collapsed to single spaces, at most
    // MaxBookmarkTitle characters, may be empty (the tree then shows a
    // link's address).
    QString title;
    // A link's address as the file gives it (entities decoded, the spaces and
    // line breaks around and within it removed, as a browser reads an
    // address); whether it may be loaded is for the caller to decide. Empty
    // for a folder.
    QString url;
    // ADD_DATE: seconds since 1970, 0 where the file gives none.
    qint64 added = 0;

    friend bool operator==(const TBookmark &, const TBookmark &) = default;
};

// A file with more entries (folders and links) than this is refused: it
// would hold the window up for seconds, and no one keeps that many. Reading
// ends at the first entry beyond them.
inline constexpr qsizetype MaxBookmarkEntries = 200000;

// A title is cut to this many characters: a caption longer than pages of
// text serves no one and costs every paint of the tree.
inline constexpr qsizetype MaxBookmarkTitle = 4096;

// A read bookmarks file: its entries, or the message for the user when the
// file is not a bookmarks file (then entries is empty).
struct TBookmarksResult
{
    QList<TBookmark> entries;
    QString error;
    qsizetype folders = 0;
    qsizetype links = 0;
    // Links without an address (an anchor without HREF, or an empty one).
    qsizetype skipped = 0;
};

// Reads a bookmarks file as browsers write it and as people and older
// programs have mangled it: tags and attributes in any case, values quoted
// with either quote or not at all, character references, </DT>, </A>, <p>
// and </DL> left out (lists still open at the end of the file close there).
// A folder is an <H3> followed by the <DL> of what it holds (none: an empty
// folder), a link an <A HREF>; both count from the first <DL> on (what comes
// before is the page's heading), and a <DL> that follows no folder's heading
// adds no level. Separators (<HR>), descriptions (<DD>), icons, comments,
// scripts and styles are passed over; markup inside a title keeps only its
// text, and a title left open ends at the next tag of the lists' structure.
// The time it takes grows with the file's length alone, whatever the file
// holds (a tag's attributes, references, tags in a title, nesting), and the
// memory with what it keeps.
//
// The encoding: the one a byte order mark names (UTF-8, UTF-16; a file
// without one that starts with '<' in UTF-16 is UTF-16 too); else the
// charset of a META tag in the first 4 KB (Latin-1 and ASCII read as
// Windows-1252, as browsers do; a META naming UTF-16 in a file whose tags
// read as ASCII means UTF-8); else UTF-8, unless the bytes are not UTF-8,
// then Windows-1252, the encoding older exporters wrote without naming it.
// A file in an encoding whose markup is ASCII is read as bytes, and only
// the titles and addresses kept are decoded. Nothing recurses on the
// nesting: depth costs no more than length.
//
// Refused with a message: an empty file, binary data, plain text, HTML
// that neither has the bookmark file's DOCTYPE nor holds a folder or link
// in a list, and a file of more than MaxBookmarkEntries entries. A file
// with the DOCTYPE and no entries is an empty export: no entries and no
// message.
//
// stopped, when given, is asked now and then while the file is read; once it
// says true, reading ends with nothing read and a message.
TBookmarksResult ReadBookmarksFile(const QByteArray &bytes,
                                   const std::function<bool()> &stopped = {});

// The whole file for entries (depth first, as ReadBookmarksFile gives them):
// UTF-8, with the DOCTYPE, the META charset, "Bookmarks" as TITLE and H1,
// each folder an <H3> followed by the <DL> of its entries, each link an
// <A HREF>, titles and addresses escaped, ADD_DATE where known, lines
// indented four spaces a level up to the sixteenth. An entry deeper than the
// folders open before it allow is written at the deepest open level. Entries
// as ReadBookmarksFile gives them read back the same (it collapses white
// space in titles and skips links without an address).
QByteArray WriteBookmarksFile(const QList<TBookmark> &entries);
