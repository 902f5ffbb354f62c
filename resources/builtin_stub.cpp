// Placeholder until the built-in content lands.
#include "resources/builtin.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWebEngineUrlScheme>

namespace Builtin {
void RegisterScheme()
{
    QWebEngineUrlScheme scheme("res");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    // Qt wants custom schemes registered before the application object exists, so call this early
    // in startup.
    QWebEngineUrlScheme::registerScheme(scheme);
}
void InstallSchemeHandler(QWebEngineProfile *) {}
std::optional<Resource> Lookup(const QUrl &, const QString &) { return std::nullopt; }
QString AddressOf(const QString &name)
{
    return QStringLiteral("res://") + QCoreApplication::applicationFilePath() + QLatin1Char('/') + name;
}
QIcon WindowIcon(const QString &) { return {}; }
} // namespace Builtin

const TImageList &TImageList::instance()
{
    static const TImageList list;
    return list;
}
TImageList::TImageList()
{
    for (int i = 0; i < Count; ++i) {
        QPixmap p(16, 16);
        // Hues run from 0 to 66 * 5 = 330, which stays under the 360 that fromHsv accepts, so the
        // images all differ in colour.
        p.fill(QColor::fromHsv(i * 5, 200, 200));
        m_images.append(p);
    }
}
QPixmap TImageList::image(int index) const { return m_images.value(index); }
QIcon TImageList::icon(int index, int overlay) const
{
    // Overlay -1 to 3 becomes 0 to 4, which fits in the eight slots per index: image 2 has keys 16
    // to 20, and image 3 starts at 24.
    const int key = index * 8 + overlay + 1;
    auto it = m_cache.constFind(key);
    if (it != m_cache.cend())
        return *it;
    QPixmap p = image(index);
    if (overlay >= 0) {
        // The painter's scope closes before the pixmap is put into a QIcon.
        QPainter painter(&p);
        painter.drawPixmap(0, 0, image(FirstOverlay + overlay));
    }
    return m_cache.insert(key, QIcon(p)).value();
}
