/*
 * Draws the program's icons and pictures in code and packs them for storage. Node icons are built
 * on a small pixel canvas from masks and text patterns, one switch case per index, and iconStrip
 * lays them side by side with transparency replaced by the key colour. The product pictures go
 * through QPainter instead: drawProduct makes the square with band and tree for the product and
 * window icons, while introBackground uses the tree alone on its own tilted square. iconFile turns
 * a list of finished images into the bytes of an icon file. Later drawing covers earlier drawing
 * throughout, so the order of calls decides what is visible.
 */
#include "artwork.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <initializer_list>

namespace Artwork {

namespace {

// --- Node icons -----------------------------------------------------------------
// The 16 x 16 icons are drawn pixel by pixel so that they stay crisp and have no
// half-transparent edges, which the key-coloured strip could not hold. A shape is
// a set of pixels; its edge pixels (those with a neighbour outside) take the
// outline colour, the rest the fill.

using Mask = std::function<bool(int x, int y)>;
using Paint = std::function<QColor(int x, int y)>;

const QColor Ink(0x30, 0x30, 0x30);
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Paper(0xFF, 0xEC, 0x6E); // yellow sheets, notes and discs
const QColor Grey(0xB4, 0xB4, 0xB4);
const QColor DarkGrey(0x80, 0x80, 0x80);
const QColor Orange(0xF5, 0x9E, 0x1B);
const QColor Red(0xDC, 0x1E, 0x1E);
const QColor Blue(0x1E, 0x5A, 0xDC);
const QColor Green(0x1E, 0xA0, 0x3C);
const QColor Yellow(0xFF, 0xD8, 0x00);
const QColor Black(0x00, 0x00, 0x00);
const QColor LightBlue(0x50, 0xC8, 0xFF);
const QColor BrightGreen(0x28, 0xC8, 0x3C);
const QColor DotOrange(0xFF, 0x8C, 0x00);

// Canvas for one node icon. Layers are written straight over each other without blending, so a
// pixel holds the last colour set on it or stays transparent.
class Cell
{
public:
    Cell()
        : m_image(IconSize, IconSize, QImage::Format_ARGB32)
    {
        // A new QImage holds undefined pixels. The untouched ones must have alpha 0, because
        // iconStrip turns them into the key colour.
        m_image.fill(Qt::transparent);
    }

    QImage image() const { return m_image; }

    void set(int x, int y, const QColor &colour)
    {
        // Pixels outside the canvas are dropped, so patterns and halos may hang over the border
        // without checks by the caller.
        if (x >= 0 && y >= 0 && x < IconSize && y < IconSize)
            m_image.setPixelColor(x, y, colour);
    }

    // Fills the shape; pixels within `width` steps of its edge get the outline.
    void shape(const Mask &mask, const Paint &fill, const QColor &outline, int width = 1)
    {
        // Positions off the canvas count as outside, so a shape that touches the border still gets
        // its outline there. FullSheet fills rows 0 to 15 and relies on this for its top and
        // bottom edges.
        const auto inside = [&mask](int x, int y) {
            return x >= 0 && y >= 0 && x < IconSize && y < IconSize && mask(x, y);
        };
        for (int y = 0; y < IconSize; ++y) {
            for (int x = 0; x < IconSize; ++x) {
                if (!mask(x, y))
                    continue;
                bool edge = false;
                // The search covers the diamond |dx| + |dy| <= width. Width 1 tests the four
                // direct neighbours; width 2 adds the diagonal ones and those two steps straight
                // away. The loops stop at the first pixel found outside.
                for (int dy = -width; dy <= width && !edge; ++dy)
                    for (int dx = -width; dx <= width && !edge; ++dx)
                        edge = std::abs(dx) + std::abs(dy) <= width && !inside(x + dx, y + dy);
                set(x, y, edge ? outline : fill(x, y));
            }
        }
    }
    void shape(const Mask &mask, const QColor &fill, const QColor &outline, int width = 1)
    {
        shape(mask, [fill](int, int) { return fill; }, outline, width);
    }

    // Pixel art: '#' marks a pixel, anything else leaves it alone.
    void pattern(int left, int top, std::initializer_list<const char *> rows, const QColor &colour)
    {
        int y = top;
        for (const char *row : rows) {
            for (int x = 0; row[x]; ++x)
                if (row[x] == '#')
                    set(left + x, y, colour);
            // An empty row still moves down one line; that is how the gap above the dot of the
            // exclamation and question marks is made.
            ++y;
        }
    }
    // The same pattern with a one-pixel halo around it.
    void haloPattern(int left, int top, std::initializer_list<const char *> rows, const QColor &colour,
                     const QColor &halo)
    {
        int y = top;
        for (const char *row : rows) {
            for (int x = 0; row[x]; ++x)
                if (row[x] == '#')
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            set(left + x + dx, y + dy, halo);
            ++y;
        }
        // The marks are drawn only after the whole halo is down. In a single pass, the halo of one
        // pixel would overwrite neighbouring marks already set.
        pattern(left, top, rows, colour);
    }

private:
    QImage m_image;
};

// Both corners are included: (1, 1, 14, 14) covers 14 x 14 pixels.
Mask rectMask(int x0, int y0, int x1, int y1)
{
    return [=](int x, int y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

Mask circleMask(double cx, double cy, double r)
{
    return [=](int x, int y) {
        // The test uses the pixel's centre, hence the 0.5. In circleMask(6, 6, 6), pixel (0, 5)
        // gives 30.25 + 0.25 = 30.5, within 36, and belongs to the disc; pixel (0, 1) gives 30.25
        // + 20.25 = 50.5 and does not.
        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        return dx * dx + dy * dy <= r * r;
    };
}

// A sheet of paper with its top right corner folded over.
struct SheetGeometry
{
    // The corners are inclusive pixel positions, and fold is how many columns and rows the cut
    // corner takes.
    int x0, y0, x1, y1, fold;
    // Columns and rows of the text lines, also inclusive. The distance from firstLine to lastLine
    // must be even, since sheetLines steps by two and shortens only the row equal to lastLine.
    int lineLeft, lineRight, firstLine, lastLine;
};
constexpr SheetGeometry FullSheet{2, 0, 13, 15, 4, 4, 11, 6, 12};
constexpr SheetGeometry SmallSheet{6, 4, 14, 15, 3, 8, 12, 8, 12};

void sheet(Cell &cell, const SheetGeometry &g, const QColor &fill, const QColor &border = Ink, int width = 1)
{
    // For FullSheet the corner column is 13 - 4 = 9. Row 0 then reaches to column 9, row 1 to
    // column 10, and from row 4 on the sheet has its full width.
    const int corner = g.x1 - g.fold;
    cell.shape([=](int x, int y) { return rectMask(g.x0, g.y0, g.x1, g.y1)(x, y) && x - corner <= y - g.y0; },
               fill, border, width);
    // The folded-over corner.
    cell.shape([=](int x, int y) {
        // The triangle below the same diagonal, drawn over the sheet in a darker shade. It keeps a
        // one-pixel border even when the sheet itself has a wider one.
        return x >= corner && x <= g.x1 && y >= g.y0 && y <= g.y0 + g.fold && x - corner <= y - g.y0;
    }, fill.darker(118), border);
}

void sheetLines(Cell &cell, const SheetGeometry &g, const QColor &colour)
{
    for (int y = g.firstLine; y <= g.lastLine; y += 2) {
        // The last line ends two pixels early, like the end of a paragraph: on FullSheet rows 6, 8
        // and 10 reach column 11 and row 12 stops at column 9.
        const int right = y == g.lastLine ? g.lineRight - 2 : g.lineRight;
        for (int x = g.lineLeft; x <= right; ++x)
            cell.set(x, y, colour);
    }
}

// A folder: its body with a tab on the upper left.
struct FolderGeometry
{
    // Inclusive corners of the whole folder with its tab; the body starts tabHeight rows below y0.
    int x0, y0, x1, y1, tabWidth, tabHeight;
};
constexpr FolderGeometry FullFolder{0, 2, 15, 14, 5, 2};
constexpr FolderGeometry SmallFolder{4, 6, 15, 15, 4, 2};

void folder(Cell &cell, const FolderGeometry &g, const QColor &fill, const QColor &border = Ink, int width = 1)
{
    cell.shape([=](int x, int y) {
        const bool body = x >= g.x0 && x <= g.x1 && y >= g.y0 + g.tabHeight && y <= g.y1;
        // The tab's right side slants outwards by one pixel a row: for FullFolder it ends at
        // column 5, 6 and 7 in rows 2, 3 and 4. Row 4 is also the body's first row, so both parts
        // form one mask and no outline runs between them.
        const bool tab = y >= g.y0 && y <= g.y0 + g.tabHeight && x >= g.x0 && x <= g.x0 + g.tabWidth + (y - g.y0);
        return body || tab;
    }, fill, border, width);
    // The front edge of the folder, a shade lighter than the back.
    const QColor front = fill.lighter(125);
    // With a wider border this row is part of the outline to the right of the tab, so it is left
    // alone. White cannot get any lighter, so front equals fill there and a darker shade is used
    // to keep the edge visible.
    if (width == 1)
        for (int x = g.x0 + 1; x < g.x1; ++x)
            cell.set(x, g.y0 + g.tabHeight + 1, front == fill ? fill.darker(110) : front);
}

// A small sticky note, its lower right corner folded up.
constexpr int NoteX0 = 3, NoteY0 = 3, NoteX1 = 13, NoteY1 = 13, NoteFold = 3;

void note(Cell &cell, const QColor &fill)
{
    // The corner is cut along a diagonal from (13, 10) to (10, 13): with cx = cy = 10, row 10
    // reaches column 13 and row 13 only column 10. The flap is the triangle on the inner side of
    // that diagonal.
    const int cx = NoteX1 - NoteFold, cy = NoteY1 - NoteFold;
    cell.shape([=](int x, int y) {
        return rectMask(NoteX0, NoteY0, NoteX1, NoteY1)(x, y) && (x - cx) + (y - cy) <= NoteFold;
    }, fill, Ink);
    cell.shape([=](int x, int y) { return x >= cx && y >= cy && (x - cx) + (y - cy) <= NoteFold; },
               fill.darker(118), Ink);
}

void noteLines(Cell &cell, const QColor &colour)
{
    for (int x = 5; x <= 11; ++x)
        cell.set(x, 5, colour);
    for (int x = 5; x <= 11; ++x)
        cell.set(x, 7, colour);
    for (int x = 5; x <= 8; ++x)
        cell.set(x, 9, colour);
}

// The disc that stands behind a small sheet or folder.
const Mask BackDisc = circleMask(6, 6, 6);

// Must be drawn before the small sheet or folder, which covers its lower right part.
void disc(Cell &cell, const QColor &fill, const QColor &border = Ink, int width = 1)
{
    cell.shape(BackDisc, fill, border, width);
}

// A thick arc along the visible (upper left) part of the back disc's rim.
void discArc(Cell &cell, const QColor &colour)
{
    for (int y = 0; y < IconSize; ++y) {
        for (int x = 0; x < IconSize; ++x) {
            // dy is turned over to grow upwards, so positive angles lie above the disc's centre
            // and are counted from the right.
            const double dx = x + 0.5 - 6, dy = 6 - (y + 0.5);
            const double d = std::hypot(dx, dy);
            const double angle = std::atan2(dy, dx) * 180 / M_PI;
            // The outer limit keeps the arc off the disc's one-pixel outline: the edge pixel (1,
            // 3) is about 5.15 from the centre and stays untouched. Call this after disc, which
            // would paint over it, and before the sheet or folder in front.
            if (d > 2.6 && d <= 5.1 && angle >= 20 && angle <= 250)
                cell.set(x, y, colour);
        }
    }
}

void circle(Cell &cell, const QColor &fill, const QColor &centre = QColor())
{
    cell.shape(circleMask(8, 8, 7.5), fill, Ink);
    // A default QColor is invalid, which stands for no centre; icons 13 and 17 use that.
    if (centre.isValid())
        cell.shape(circleMask(8, 8, 3.6), centre, centre.darker(140));
}

void flag(Cell &cell, const QColor &fill)
{
    cell.shape(rectMask(2, 1, 3, 15), DarkGrey, Ink);
    cell.shape(rectMask(4, 1, 14, 9), fill, Ink);
}

void fourTriangles(Cell &cell)
{
    cell.shape(rectMask(1, 1, 14, 14), [](int x, int y) {
        // Offsets are taken from the middle of the canvas, so neither is ever zero. The larger one
        // selects the side: pixel (12, 7) has u = 4.5 and v = -0.5 and turns green. Pixels on the
        // diagonals go to red or blue.
        const double u = x - 7.5, v = y - 7.5;
        if (std::abs(v) >= std::abs(u))
            return v < 0 ? Red : Blue;
        return u > 0 ? Green : Yellow;
    }, Ink);
}

void overlayDot(Cell &cell, const QColor &colour)
{
    // The dot covers columns and rows 10 to 15, in the lower right. The rest of the canvas stays
    // transparent so that the image under the mark shows through.
    cell.shape(circleMask(12.9, 12.9, 3.1), colour, colour.darker(170));
}

// Signs drawn on sheets and notes.
const std::initializer_list<const char *> Exclamation = {"##", "##", "##", "##", "##", "##", "", "##", "##"};
// These lists live at namespace scope, so their arrays last as long as the program. Passing them
// by value copies no rows.
const std::initializer_list<const char *> SmallExclamation = {"##", "##", "##", "##", "", "##"};
const std::initializer_list<const char *> Question = {
    ".####.", "##..##", "....##", "...##.", "..##..", "..##..", "", "..##..", "..##.."};
const std::initializer_list<const char *> SmallQuestion = {
    ".####.", "##..##", "...##.", "..##..", "", "..##.."};
const std::initializer_list<const char *> EqualsSign = {"######", "######", "", "", "######", "######"};
const std::initializer_list<const char *> LetterM = {
    "#.....#", "##...##", "#.#.#.#", "#..#..#", "#.....#", "#.....#", "#.....#"};
const std::initializer_list<const char *> PlusSign = {
    "..##..", "..##..", "######", "######", "..##..", "..##.."};
const std::initializer_list<const char *> RightArrow = {
    "....#...", "....##..", "#######.", "########", "#######.", "....##..", "....#..."};

// The index is the icon's position in the strip, so renumbering a case changes which picture a
// stored index shows. An index without a case gives a fully transparent image.
QImage drawNodeIcon(int index)
{
    Cell c;
    // Shared by several groups of cases, which subtract their first index to pick a colour: icon
    // 19 uses lineColours[1], red. Reordering a table recolours each group that uses it.
    const QColor lineColours[] = {Black, Red, Blue};
    const QColor arcColours[] = {Red, Blue, QColor(0x98, 0x98, 0x98)};
    switch (index) {
    case 0:
        sheet(c, FullSheet, White);
        break;
    case 1:
        sheet(c, FullSheet, White);
        c.haloPattern(6, 5, Exclamation, Red, Yellow);
        break;
    case 2: case 3: case 4:
        sheet(c, FullSheet, White);
        sheetLines(c, FullSheet, lineColours[index - 2]);
        break;
    case 5:
        sheet(c, FullSheet, Paper);
        break;
    case 6:
        sheet(c, FullSheet, Grey);
        break;
    case 7: case 8: case 9: case 10: case 11: {
        const QColor fills[] = {Orange, Red, Blue, Grey, White};
        folder(c, FullFolder, fills[index - 7]);
        break;
    }
    case 12:
        folder(c, FullFolder, White);
        c.pattern(4, 6, RightArrow, Black);
        break;
    case 13:
        circle(c, White);
        break;
    case 14: case 15: case 16: {
        const QColor centres[] = {Blue, Red, DarkGrey};
        circle(c, White, centres[index - 14]);
        break;
    }
    case 17:
        circle(c, Grey);
        break;
    case 18: case 19: case 20:
        disc(c, White);
        sheet(c, SmallSheet, White);
        sheetLines(c, SmallSheet, lineColours[index - 18]);
        break;
    case 21:
        disc(c, White);
        sheet(c, SmallSheet, Grey);
        break;
    case 22: case 23: case 24:
        disc(c, White);
        folder(c, SmallFolder, Orange);
        // Icon 22 is the plain folder; 23 and 24 put a red or a blue square on it.
        if (index > 22)
            c.shape(rectMask(9, 10, 13, 14), index == 23 ? Red : Blue, Ink);
        break;
    case 25:
        disc(c, White);
        folder(c, SmallFolder, Grey);
        break;
    case 26:
        disc(c, White);
        folder(c, SmallFolder, White);
        break;
    case 27: case 28: case 29:
        disc(c, White);
        discArc(c, arcColours[index - 27]);
        folder(c, SmallFolder, Orange);
        break;
    case 30:
        disc(c, Grey);
        folder(c, SmallFolder, Orange);
        break;
    case 31:
        disc(c, Grey);
        folder(c, SmallFolder, Grey);
        break;
    case 32:
        note(c, Paper);
        break;
    case 33: case 34: case 35:
        note(c, Paper);
        noteLines(c, lineColours[index - 33]);
        break;
    case 36:
        note(c, Grey);
        break;
    case 37:
        note(c, White);
        break;
    case 38:
        sheet(c, FullSheet, White, Red, 2);
        break;
    case 39:
        sheet(c, FullSheet, White, Blue, 2);
        break;
    case 40:
        note(c, Paper);
        c.pattern(7, 4, SmallExclamation, Red);
        break;
    case 41:
        note(c, Paper);
        c.pattern(5, 4, SmallQuestion, Red);
        break;
    case 42:
        sheet(c, FullSheet, Paper, Red, 2);
        break;
    case 43:
        sheet(c, FullSheet, Paper, Red, 2);
        c.pattern(5, 6, EqualsSign, Black);
        break;
    case 44:
        sheet(c, FullSheet, Paper, Red, 2);
        c.pattern(4, 6, LetterM, Black);
        break;
    case 45:
        sheet(c, FullSheet, Paper, Red, 2);
        c.pattern(5, 6, PlusSign, Black);
        break;
    case 46:
        sheet(c, FullSheet, Paper, Red, 2);
        c.pattern(5, 4, Question, Black);
        break;
    case 47: case 48: case 49:
        disc(c, White);
        discArc(c, arcColours[index - 47]);
        sheet(c, SmallSheet, White);
        break;
    case 50: case 51:
        disc(c, White);
        folder(c, SmallFolder, index == 50 ? Red : Blue);
        break;
    case 52:
        disc(c, White);
        sheet(c, SmallSheet, Paper, Red, 2);
        break;
    case 53:
        disc(c, Paper, Red, 2);
        sheet(c, SmallSheet, White);
        break;
    case 54:
        disc(c, White);
        folder(c, SmallFolder, Paper, Red, 2);
        break;
    case 55:
        disc(c, Paper, Red, 2);
        folder(c, SmallFolder, White);
        break;
    case 56: case 57: case 58: case 59: case 60: case 61: {
        const QColor fills[] = {White, Grey, Yellow, Red, Blue, Green};
        flag(c, fills[index - 56]);
        break;
    }
    case 62:
        fourTriangles(c);
        break;
    case 63: case 64: case 65: case 66: {
        // In the order of overlay marks 0 to 3.
        const QColor dots[] = {LightBlue, BrightGreen, Red, DotOrange};
        overlayDot(c, dots[index - 63]);
        break;
    }
    }
    return c.image();
}

// --- Product pictures ---------------------------------------------------------------

const QColor NightBlue(0x17, 0x27, 0x6E);
const QColor BandRed(0xD2, 0x26, 0x26);
const QColor TreeYellow(0xFF, 0xD3, 0x1C);

// The tree glyph: a trunk that branches, each branch ending in a round node,
// drawn into the box r.
void drawTree(QPainter &p, const QRectF &r, const QColor &colour)
{
    // Turns fractions of the box into painter coordinates: (0, 0) is its top left corner and (0.5,
    // 1.0) the middle of its bottom edge.
    const auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    // Line width and dots follow the shorter side, so a box that is not square stretches the
    // branches but keeps the dots round.
    const qreal unit = std::min(r.width(), r.height());
    p.save();
    p.setPen(QPen(colour, unit * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this, a brush left by the caller would fill the area between the branches.
    p.setBrush(Qt::NoBrush);
    QPainterPath branches;
    branches.moveTo(at(0.5, 1.0));
    branches.lineTo(at(0.5, 0.14));
    branches.moveTo(at(0.5, 0.66));
    branches.lineTo(at(0.17, 0.3));
    branches.moveTo(at(0.5, 0.66));
    branches.lineTo(at(0.83, 0.3));
    p.drawPath(branches);
    // A broad foot where the trunk meets the ground.
    QPainterPath foot;
    foot.moveTo(at(0.34, 1.0));
    foot.quadTo(at(0.5, 0.84), at(0.66, 1.0));
    foot.closeSubpath();
    // The foot and the dots are filled only; the thick pen would swell them.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(foot);
    const qreal dot = unit * 0.12;
    for (const QPointF &end : {at(0.5, 0.14), at(0.17, 0.3), at(0.83, 0.3)})
        p.drawEllipse(end, dot, dot);
    p.restore();
}

// The tree of the product icon at the two small sizes, pixel by pixel: drawn
// smoothly it would blur into a smudge.
const std::initializer_list<const char *> SmallTree14 = {
    "##..##..##", "##..##..##", ".#..##..#.", "..#.##.#..", "...####...",
    "....##....", "....##....", "....##....", "...####..."};
// Six columns by five rows, placed one pixel in from the top left of an 8 pixel box. It takes rows
// 1 to 5 and stands directly on the band in rows 6 and 7.
const std::initializer_list<const char *> SmallTree8 = {
    "#.##.#", ".####.", "..##..", "..##..", ".####."};

void drawPattern(QPainter &p, int left, int top, std::initializer_list<const char *> rows, const QColor &colour)
{
    int y = top;
    for (const char *row : rows) {
        for (int x = 0; row[x]; ++x)
            if (row[x] == '#')
                p.fillRect(QRect(left + x, y, 1, 1), colour);
        ++y;
    }
}

// The product design (dark-blue square, red band along the bottom, yellow tree)
// in the box r; 8, 14 and 32 pixels and more are drawn.
void drawProduct(QPainter &p, const QRect &r)
{
    p.save();
    // Large sizes use 7/32 of the height, and adding 16 rounds to the nearest pixel: 32 gives 7
    // and 29 gives 6. The small sizes have fixed heights that leave room for the pixel trees.
    const int band = r.height() <= 8 ? 2 : r.height() <= 16 ? 3 : (r.height() * 7 + 16) / 32;
    p.fillRect(r, NightBlue);
    // QRect::bottom() is the last row inside the rectangle, so one is added before the band's
    // height is taken off.
    p.fillRect(QRect(r.left(), r.bottom() + 1 - band, r.width(), band), BandRed);
    if (r.width() <= 8) {
        drawPattern(p, r.left() + 1, r.top() + 1, SmallTree8, TreeYellow);
    } else if (r.width() <= 16) {
        drawPattern(p, r.left() + (r.width() - 10) / 2, r.top() + 1, SmallTree14, TreeYellow);
    } else {
        // The tree stands on the band.
        p.setRenderHint(QPainter::Antialiasing);
        // At 32 pixels the tree's box is 22 wide and runs from 2.5 to 25, where the band of 7
        // begins.
        const qreal side = r.width() * 22.0 / 32;
        drawTree(p, QRectF(r.left() + (r.width() - side) / 2, r.top() + r.height() * 2.5 / 32, side,
                           r.height() - band - r.height() * 2.5 / 32),
                 TreeYellow);
    }
    p.restore();
}

QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are undefined until filled.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage nodeIcon(int index)
{
    return drawNodeIcon(index);
}

QImage iconStrip()
{
    // This format has no alpha channel, so transparency has to be carried by the key colour.
    QImage strip(IconCount * IconSize, IconSize, QImage::Format_RGB32);
    for (int i = 0; i < IconCount; ++i) {
        const QImage icon = nodeIcon(i);
        for (int y = 0; y < IconSize; ++y)
            for (int x = 0; x < IconSize; ++x) {
                const QRgb pixel = icon.pixel(x, y);
                // Each pixel becomes either opaque or key-coloured, with nothing in between. No
                // drawing colour may equal KeyColour, or those pixels would vanish when the strip
                // is masked.
                strip.setPixel(i * IconSize + x, y, qAlpha(pixel) < 128 ? KeyColour : (pixel | 0xFF000000));
            }
    }
    return strip;
}

QImage productIcon()
{
    QImage image = transparentImage(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawProduct(p, QRect(0, 0, 32, 32));
    // Painting must be finished before the image is converted.
    p.end();
    // Opaque and of few colours: a palette image holds it exactly.
    return image.convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8, Qt::AvoidDither);
}

QImage mainWindowIcon(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 32 leaves a 29 pixel square and size 16 one of 14, which gets the pixel-drawn tree.
    const int shadow = size >= 32 ? 3 : 2;
    const int side = size - shadow;
    // Drawn first and shifted down and right, so the product square hides all but a strip along
    // the right and bottom edges.
    p.fillRect(QRectF(shadow, shadow, side, side), QColor(0, 0, 0, 110));
    drawProduct(p, QRect(0, 0, side, side));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen covers one pixel more than the given width, so side - 1 keeps the frame on
    // the square's outermost pixels.
    p.drawRect(0, 0, side - 1, side - 1);
    return image;
}

QImage satelliteWindowIcon(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Edges on pixel centres keep the one-pixel outline sharp.
    const qreal u = size / 32.0;
    // Size 32 gives left 3.5, right 26.5 and a fold of 8; size 16 gives 1.5, 13.5 and 4.
    const qreal left = std::floor(3.5 * u) + 0.5, top = 0.5, right = std::floor(26.5 * u) + 0.5;
    const qreal bottom = size - 0.5, fold = std::round(8 * u);
    QPainterPath page;
    page.moveTo(left, top);
    page.lineTo(right - fold, top);
    page.lineTo(right, top + fold);
    page.lineTo(right, bottom);
    page.lineTo(left, bottom);
    page.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    QPainterPath flap;
    flap.moveTo(right - fold, top);
    flap.lineTo(right - fold, top + fold);
    flap.lineTo(right, top + fold);
    flap.closeSubpath();
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawPath(flap);
    // Lines of text on the sheet, above the product icon.
    p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1));
    if (size >= 32) {
        // At size 32 the product icon starts at (16, 16). The line at row 12 passes above it and
        // may reach 22; those at 16, 20 and 24 stop at 14.
        for (int y = 12; y <= 24; y += 4)
            p.drawLine(QPointF(7, y + 0.5), QPointF(y < 16 ? 22 : 14, y + 0.5));
    }
    // The product icon fills the lower right quarter, so sizes 16 and 32 give boxes of 8 and 16
    // pixels, both drawn with pixel trees.
    const int half = size / 2;
    drawProduct(p, QRect(half, half, half, half));
    return image;
}

QImage introBackground()
{
    QImage image = transparentImage(232, 260);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the origin first makes the square turn about its own centre. Tilted by 12 degrees it
    // reaches about 111.5 pixels each way, which fits the 232 x 260 image around (118, 132).
    p.translate(118, 132);
    p.rotate(-12);
    const qreal side = 188;
    const QRectF square(-side / 2, -side / 2, side, side);
    p.fillRect(square, QColor(0xDD, 0xDA, 0xF5));
    const qreal band = side * 0.16;
    p.fillRect(QRectF(square.left(), square.bottom() - band, side, band), QColor(0xF8, 0xD2, 0xE2));
    drawTree(p, QRectF(-side * 0.36, square.top() + side * 0.08, side * 0.72, side * 0.76 - band),
             QColor(0xFF, 0xF4, 0xC4));
    return image;
}

QByteArray iconFile(const QList<QImage> &images)
{
    // Header, one directory entry per image, then the images as PNG data.
    QList<QByteArray> pngs;
    // The images are encoded first because the directory, which precedes them, needs the size of
    // each.
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray file;
    // The format stores its numbers with the low byte first.
    const auto put16 = [&file](quint16 v) { file.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&put16](quint32 v) { put16(quint16(v & 0xFFFF)); put16(quint16(v >> 16)); };
    put16(0);
    put16(1);
    put16(quint16(images.size()));
    // Image data begins after the 6-byte header and 16 bytes per directory entry: at 38 for two
    // images. Each entry then moves the offset on by the size of its PNG.
    quint32 offset = 6 + 16 * images.size();
    for (int i = 0; i < images.size(); ++i) {
        const QImage &image = images.at(i);
        // One byte cannot hold 256, so the format writes that size as 0.
        file.append(char(image.width() >= 256 ? 0 : image.width()));
        file.append(char(image.height() >= 256 ? 0 : image.height()));
        file.append(char(0)).append(char(0));
        put16(1);
        put16(32);
        put32(quint32(pngs.at(i).size()));
        put32(offset);
        offset += quint32(pngs.at(i).size());
    }
    // Must keep the directory's order, since the offsets were added up in it.
    for (const QByteArray &png : pngs)
        file.append(png);
    return file;
}

} // namespace Artwork
