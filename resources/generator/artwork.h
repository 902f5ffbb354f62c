// The pictures that Vestaline carries: drawn here, written to PNG files at build time.
#pragma once

#include <QColor>
#include <QImage>

namespace Artwork {

// Pixels of this colour in the node icon strip stand for transparency.
inline constexpr QRgb KeyColour = 0xFFFD03EB; // RGB(253, 3, 235)
inline constexpr int IconCount = 67;
inline constexpr int IconSize = 16;

// One node icon, 16 x 16, transparent where the icon shows nothing.
QImage nodeIcon(int index);
// The 67 node icons side by side (1072 x 16), transparency replaced by the key colour.
QImage iconStrip();

// The product icon: a yellow tree on a dark-blue square with a red band, 32 x 32.
QImage productIcon();
// Window icon of a main window (the product icon framed, with a drop shadow), 16 or 32 px.
QImage mainWindowIcon(int size);
// Window icon of a satellite window (a sheet with the product icon at its corner), 16 or 32 px.
QImage satelliteWindowIcon(int size);
// The pale watermark behind the introduction page, 232 x 260.
QImage introBackground();

// An icon file holding the given PNG-coded images.
QByteArray iconFile(const QList<QImage> &images);

} // namespace Artwork
