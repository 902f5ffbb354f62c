#include "resources/builtin.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace Builtin {

namespace {

struct Entry
{
    QLatin1StringView name; // as addressed, lower case
    QLatin1StringView file;
    QByteArrayView mimeType;
};

// Everything the executable carries. The image list reads the strip directly.
constexpr Entry Entries[] = {
    {"intro"_L1, ":/builtin/intro.html"_L1, "text/html"},
    {"empty"_L1, ":/builtin/empty.html"_L1, "text/html"},
    {"intro_bg"_L1, ":/builtin/intro_bg.png"_L1, "image/png"},
    {"ico_vl"_L1, ":/builtin/ico_vl.png"_L1, "image/png"},
    {"ico_main"_L1, ":/builtin/ico_main.ico"_L1, "image/x-icon"},
    {"ico_sat"_L1, ":/builtin/ico_sat.ico"_L1, "image/x-icon"},
    {"icons"_L1, ":/builtin/icons.png"_L1, "image/png"},
};

const Entry *entryNamed(QStringView name)
{
    for (const Entry &entry : Entries)
        if (name.compare(entry.name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// The resource name that a res address gives for the executable, or nothing when
// the address is not of that executable.
std::optional<QString> nameIn(const QUrl &url, const QString &executablePath)
{
    // res:///path/to/exe/intro parses with an empty host and the path
    // "/path/to/exe/intro"; a space in the path arrives as %20.
    if (!url.isValid() || url.scheme() != QLatin1StringView(SchemeName) || !url.host().isEmpty()
        || executablePath.isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    const QString prefix = executablePath + u'/';
    if (!path.startsWith(prefix))
        return std::nullopt;
    return path.mid(prefix.size());
}

} // namespace

std::optional<Resource> Lookup(const QUrl &url, const QString &executablePath)
{
    const std::optional<QString> name = nameIn(url, executablePath);
    if (!name)
        return std::nullopt;
    const Entry *entry = entryNamed(*name);
    if (!entry)
        return std::nullopt;
    QFile file(entry->file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return Resource{entry->mimeType.toByteArray(), file.readAll()};
}

Answer AnswerRequest(const QByteArray &method, const QUrl &url, const QString &executablePath)
{
    if (method != "GET" || !nameIn(url, executablePath))
        return {Answer::Denied, {}};
    if (std::optional<Resource> resource = Lookup(url, executablePath))
        return {Answer::Serve, std::move(*resource)};
    return {Answer::NotFound, {}};
}

QString AddressOf(const QString &name)
{
    return AddressOf(name, QCoreApplication::applicationFilePath());
}

QString AddressOf(const QString &name, const QString &executablePath)
{
    return "res://"_L1 + executablePath + u'/' + name;
}

QIcon WindowIcon(const QString &name)
{
    QIcon icon;
    const QString lower = name.toLower();
    if (lower != "ico_main"_L1 && lower != "ico_sat"_L1)
        return icon;
    for (int size : {16, 32})
        icon.addFile(":/builtin/%1_%2.png"_L1.arg(lower).arg(size), QSize(size, size));
    return icon;
}

} // namespace Builtin
