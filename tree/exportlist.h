#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TWebTreeNode;

// How an exported URL list lays out its lines; the number of the save
// dialog's file type, counted from 1.
enum class TExportLayout {
    PrefixTabs = 1, // every node, one tab per level below the first
    PrefixSpaces = 2, // every node, one space per level below the first
    Flat = 3, // every node, no prefix
    EndNodes = 4, // only nodes without children, no prefix
};

// The file types of the export's save dialog, in layout order.
QStringList ExportFilterNames();
// The save dialog's file type after those: a bookmarks file, not a list.
QString BookmarksFilterName();
// The layout for a file type; PrefixTabs for an unknown one.
TExportLayout ExportLayoutOfFilter(const QString &filterName);

// One node below the exported node: its depth (0 for a child of the exported
// node), its address and whether it has children.
struct TExportEntry
{
    int depth = 0;
    QString url;
    bool hasChildren = false;
};

// The nodes below context, depth first, each before its children, folded
// branches included; context itself is not among them. Folders are left
// out: what they hold takes their place, a level up for each.
QList<TExportEntry> ExportEntries(const TWebTreeNode *context);

// The whole file: one line per entry written (prefix and address, converted
// to the locale's 8-bit encoding as a whole), each followed by CR LF.
QByteArray ExportText(const QList<TExportEntry> &entries, TExportLayout layout);

// Writes data as the file at path, in one piece, through a temporary file
// beside it that replaces the target only once it is complete: a failure
// leaves an existing file as it was. Returns the message for the user on
// failure, an empty string on success.
QString WriteExportFile(const QString &path, const QByteArray &data);
