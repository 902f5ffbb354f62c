#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

#include <optional>

class QUrl;

// Built-in pages and images, addressed as res://<executable path>/<name>. The
// engine's side of the scheme is in resources/schemehandler.h.
namespace Builtin {

// The scheme of built-in addresses.
inline const QByteArray SchemeName = QByteArrayLiteral("res");

struct Resource
{
    QByteArray mimeType;
    QByteArray data;
};
// Maps a built-in address to its content; nullopt when the address names no
// resource of the executable at executablePath.
std::optional<Resource> Lookup(const QUrl &url, const QString &executablePath);

// How the res handler answers a request: only GET, only for the executable's own
// resources. Denied for other methods and other files, NotFound for unknown names.
struct Answer
{
    enum Kind { Serve, NotFound, Denied };
    Kind kind = NotFound;
    Resource resource;
};
Answer AnswerRequest(const QByteArray &method, const QUrl &url, const QString &executablePath);

// "res://" + this executable's full path + "/" + name.
QString AddressOf(const QString &name);
// "res://" + executablePath + "/" + name.
QString AddressOf(const QString &name, const QString &executablePath);

// Window icons, each with its 16 and 32 pixel images: "ico_main" and "ico_sat".
QIcon WindowIcon(const QString &name);

} // namespace Builtin

// The 67 node images of 16 x 16 pixels, built from the icon strip with its key
// colour masked out. Images 63 to 66 are the overlay marks 0 to 3.
class TImageList
{
public:
    static constexpr int Count = 67;
    static constexpr int FirstOverlay = 63;
    static const TImageList &instance();

    QPixmap image(int index) const;
    // The image with overlay mark 0..3 drawn over it; overlay -1 draws none.
    QIcon icon(int index, int overlay = -1) const;

private:
    TImageList();
    QList<QPixmap> m_images;
    mutable QHash<int, QIcon> m_cache;
};
