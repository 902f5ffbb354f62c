/*
 * Cuts the built-in icon strip into single pixmaps, once, when the shared instance is built, and
 * hands them out plain or with an overlay painted on top. Icons are made at the first request and
 * cached from then on.
 */
#include "resources/builtin.h"

#include <QImage>
#include <QPainter>

namespace {

constexpr int IconSize = 16;
// Must equal the key colour the strip is drawn with.
constexpr QRgb KeyColour = qRgb(253, 3, 235);

} // namespace

const TImageList &TImageList::instance()
{
    static const TImageList list;
    return list;
}

TImageList::TImageList()
{
    // The strip is the one source of the node images: cell i is image i, and its
    // key-coloured pixels are see-through.
    const QImage strip = QImage(QStringLiteral(":/builtin/icons.png")).convertToFormat(QImage::Format_ARGB32);
    Q_ASSERT_X(strip.width() == Count * IconSize && strip.height() == IconSize, "TImageList",
               "the icon strip is missing or has the wrong size");
    m_images.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        QImage cell = strip.copy(i * IconSize, 0, IconSize, IconSize);
        for (int y = 0; y < IconSize; ++y) {
            auto *line = reinterpret_cast<QRgb *>(cell.scanLine(y));
            // Alpha is forced to 255 first, so only the colour decides.
            for (int x = 0; x < IconSize; ++x)
                if ((line[x] | 0xFF000000) == KeyColour)
                    line[x] = qRgba(0, 0, 0, 0);
        }
        m_images.append(QPixmap::fromImage(cell));
    }
}

QPixmap TImageList::image(int index) const
{
    return m_images.value(index);
}

QIcon TImageList::icon(int index, int overlay) const
{
    if (index < 0 || index >= Count)
        return {};
    if (overlay < -1 || overlay >= Count - FirstOverlay)
        overlay = -1;
    // The bare image takes the first of eight keys: image 5 gives 40, with overlay 2 it gives 43.
    // Keys stay distinct while overlay + 1 is below 8.
    const int key = index * 8 + overlay + 1;
    const auto cached = m_cache.constFind(key);
    if (cached != m_cache.cend())
        return *cached;
    // Painting detaches this copy, so the stored image keeps its pixels.
    QPixmap pixmap = m_images.at(index);
    if (overlay >= 0) {
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, m_images.at(FirstOverlay + overlay));
    }
    return *m_cache.insert(key, QIcon(pixmap));
}
