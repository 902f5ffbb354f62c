#include "web/sitedata.h"

#include <QDir>

namespace {
QString &folder()
{
    static QString folder;
    return folder;
}
} // namespace

void SetSiteDataFolder(const QString &path)
{
    folder() = path;
}

QString SiteDataFolder()
{
    return folder();
}

QString SiteDataFolderIn(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("sitedata"));
}
