#include "tree/exportlist.h"

#include "tree/nodemodel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

QStringList ExportFilterNames()
{
    return { u"URL list (.txt), prefix tabs"_s, u"URL list (.txt), prefix spaces"_s,
             u"URL list (.txt), flat"_s, u"URL list (.txt), flat, only end nodes"_s };
}

QString BookmarksFilterName() { return u"Bookmarks file (*.html)"_s; }

TExportLayout ExportLayoutOfFilter(const QString &filterName)
{
    const QStringList names = ExportFilterNames();
    for (int i = 0; i < names.size(); ++i) {
        // The dialog may report a file type with its pattern appended.
        if (filterName == names.at(i) || filterName == names.at(i) + u" (*.txt)"_s)
            return TExportLayout(i + 1);
    }
    return TExportLayout::PrefixTabs;
}

QList<TExportEntry> ExportEntries(const TWebTreeNode *context)
{
    QList<TExportEntry> entries;
    if (!context)
        return entries;
    // A folder has no address to write: it is left out and what it holds
    // moves up a level, as the import moves up the lines below one it skips.
    // folders[d]: the folders among the ancestors of a node at depth d + 1.
    std::vector<int> folders{ 0 };
    TNodeModel::ForEachInBranch(const_cast<TWebTreeNode *>(context), [&](const TWebTreeNode *node, int depth) {
        if (node == context)
            return;
        folders.resize(size_t(depth));
        const int above = folders.back();
        folders.push_back(above + (node->IsFolder() ? 1 : 0));
        if (!node->IsFolder())
            entries.append({ depth - 1 - above, node->URL(), false });
    });
    // A node has children in the file when the next line is deeper.
    for (qsizetype i = 0; i + 1 < entries.size(); ++i)
        entries[i].hasChildren = entries.at(i + 1).depth > entries.at(i).depth;
    return entries;
}

QByteArray ExportText(const QList<TExportEntry> &entries, TExportLayout layout)
{
    // Each line is converted as a whole straight into the growing buffer,
    // never through a byte array of its own; a stateless encoder keeps a
    // broken character at the end of one line from reaching into the next.
    QStringEncoder encoder(QStringConverter::System, QStringConverter::Flag::Stateless);
    QByteArray text;
    QString line;
    for (const TExportEntry &entry : entries) {
        if (layout == TExportLayout::EndNodes && entry.hasChildren)
            continue;
        // resize keeps the line's buffer from one line to the next.
        line.resize(0);
        if (layout == TExportLayout::PrefixTabs)
            line.resize(entry.depth, u'\t');
        else if (layout == TExportLayout::PrefixSpaces)
            line.resize(entry.depth, u' ');
        line += entry.url;
        const qsizetype start = text.size();
        text.resize(start + encoder.requiredSpace(line.size()) + 2);
        char *end = encoder.appendToBuffer(text.data() + start, line);
        *end++ = '\r';
        *end++ = '\n';
        text.truncate(end - text.constData());
    }
    return text;
}

QString WriteExportFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(data);
        if (file.commit())
            return {};
    }
    const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    return u"Cannot create file \"%1\". %2"_s.arg(fullPath, file.errorString());
}
