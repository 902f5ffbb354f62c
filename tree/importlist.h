#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One address of an imported URL list and its depth below the node it is
// imported under (0: a child of that node).
struct TImportEntry
{
    int depth = 0;
    QString url;

    friend bool operator==(const TImportEntry &, const TImportEntry &) = default;
};

// An imported list: its entries, or the message for the user when the file
// cannot be taken (then entries is empty).
struct TImportResult
{
    QList<TImportEntry> entries;
    QString error;
    // The numbers (from 1) of lines skipped because their address loads no
    // document (a script, data, a file, another scheme); the lines below a
    // skipped one move up a level.
    QList<qsizetype> skippedLines;
};

// Reads a URL list in any of the export's layouts: 8-bit text in the
// locale's encoding, one address per line, each line prefixed by one tab or
// one space per level (none in the flat layouts), lines ending in CR LF or
// LF. Blank lines are skipped. A file with binary data, a line with a control
// character, mixed tabs and spaces in its indentation or more than one level
// deeper than the line before it, or a file without an address is refused as
// a whole. Only web and built-in page addresses are taken; other lines are
// skipped and named in the result.
TImportResult ParseImportList(const QByteArray &data);
