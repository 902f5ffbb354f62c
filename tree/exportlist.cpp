#include "tree/exportlist.h"

#include "tree/webtreenode.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

using namespace Qt::StringLiterals;

QStringList ExportFilterNames()
{
    return {u"URL list (.txt), prefix tabs"_s, u"URL list (.txt), prefix spaces"_s, u"URL list (.txt), flat"_s,
            u"URL list (.txt), flat, only end nodes"_s};
}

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
    // An explicit stack: a branch can be far deeper than the call stack.
    // Each frame is a parent and the index of its next child to visit.
    QList<std::pair<const TWebTreeNode *, int>> stack;
    stack.append({context, 0});
    while (!stack.isEmpty()) {
        auto &[parent, next] = stack.last();
        if (next >= parent->childCount()) {
            stack.removeLast();
            continue;
        }
        const TWebTreeNode *node = parent->ChildNode(next++);
        const int depth = int(stack.size()) - 1;
        entries.append({depth, node->URL, node->childCount() > 0});
        if (node->childCount() > 0)
            stack.append({node, 0});
    }
    return entries;
}

QByteArray ExportText(const QList<TExportEntry> &entries, TExportLayout layout)
{
    QByteArray text;
    QString line;
    for (const TExportEntry &entry : entries) {
        if (layout == TExportLayout::EndNodes && entry.hasChildren)
            continue;
        line.clear();
        if (layout == TExportLayout::PrefixTabs)
            line.fill(u'\t', entry.depth);
        else if (layout == TExportLayout::PrefixSpaces)
            line.fill(u' ', entry.depth);
        line += entry.url;
        text += line.toLocal8Bit();
        text += "\r\n";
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
