#include "tree/exportlist.h"

#include "tree/nodemodel.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

#include <utility>

using namespace Qt::StringLiterals;

QStringList ExportFilterNames()
{
    return { u"URL list (.txt), prefix tabs"_s, u"URL list (.txt), prefix spaces"_s,
             u"URL list (.txt), flat"_s, u"URL list (.txt), flat, only end nodes"_s };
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
    TNodeModel::ForEachInBranch(const_cast<TWebTreeNode *>(context), [&](const TWebTreeNode *node, int depth) {
        if (node != context)
            entries.append({ depth - 1, node->URL(), node->ChildCount() > 0 });
    });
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
