/*
 * Checks the built-in resources and the pictures made from them without a browser engine: which
 * res addresses are answered, what the pages hold, and whether the image list and window icons
 * agree with the image files. Slots ending in _data fill a table, and the slot of the same name
 * runs once for each row. The content tests fetch bytes through resource(), which builds an
 * address and looks it up again with the same executable path. Pictures are brought to one pixel
 * format before they are compared.
 */
#include "resources/builtin.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// A fixed path, so the addresses do not depend on where the test binary lies. Literal addresses in
// the tables below spell it out again and must change with it.
const QString Exe = u"/opt/vestaline/bin/vestaline"_s;
// Marks the see-through pixels of the strip. qRgb() sets alpha to 255, so only a fully opaque
// pixel of this colour compares equal to it.
constexpr QRgb KeyColour = qRgb(253, 3, 235);

// A name that is not found gives an empty array rather than a failure, so the checks that follow
// have to notice it.
QByteArray resource(const QString &name)
{
    // Address and lookup get the same path; with different ones the lookup would find nothing, as
    // the "another executable" row shows.
    const auto found = Builtin::Lookup(QUrl(Builtin::AddressOf(name, Exe)), Exe);
    return found ? found->data : QByteArray();
}

// The format matters to the callers: it keeps colour and alpha unmultiplied, so a pixel can be
// compared exactly with one from listImage().
QImage strip()
{
    return QImage::fromData(resource(u"icons"_s)).convertToFormat(QImage::Format_ARGB32);
}

// toImage() may hand back another format than the strip has, and QImage's == takes images of
// different formats as unequal, hence the conversion.
QImage listImage(int index)
{
    return TImageList::instance().image(index).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Holds no fields, so no slot depends on what another left behind, and each can be run alone.
class TestBuiltin : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void answerRequest_data();
    void answerRequest();
    void introPage();
    void emptyPage();
    void images_data();
    void images();
    void imageListMatchesStrip();
    void imagesAreDistinct();
    void overlays();
    void windowIcons();
};

void TestBuiltin::lookup_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QByteArray>("mimeType"); // empty: not found

    // Builds an address under Exe. Rows that need another path or a malformed address write theirs
    // out instead.
    const auto at = [](const QString &name) { return QUrl::fromUserInput(Builtin::AddressOf(name, Exe)); };
    QTest::newRow("intro") << at(u"intro"_s) << Exe << "text/html"_ba;
    // Names are found whatever their case: this row and the next must give the same type as
    // "intro".
    QTest::newRow("INTRO") << at(u"INTRO"_s) << Exe << "text/html"_ba;
    QTest::newRow("Intro") << at(u"Intro"_s) << Exe << "text/html"_ba;
    QTest::newRow("intro_bg") << at(u"intro_bg"_s) << Exe << "image/png"_ba;
    QTest::newRow("ico_vl") << at(u"ico_vl"_s) << Exe << "image/png"_ba;
    QTest::newRow("empty") << at(u"empty"_s) << Exe << "text/html"_ba;
    QTest::newRow("icons") << at(u"icons"_s) << Exe << "image/png"_ba;
    QTest::newRow("ico_main") << at(u"ico_main"_s) << Exe << "image/x-icon"_ba;
    QTest::newRow("ico_sat") << at(u"ico_sat"_s) << Exe << "image/x-icon"_ba;
    // The page's relative references land beside it.
    QTest::newRow("relative to intro") << at(u"intro"_s).resolved(QUrl(u"intro_bg"_s)) << Exe << "image/png"_ba;
    // AddressOf() without a path stands for the running program, so the lookup is given the test
    // binary's own path here.
    QTest::newRow("this executable") << QUrl::fromUserInput(Builtin::AddressOf(u"intro"_s))
                                     << QCoreApplication::applicationFilePath() << "text/html"_ba;
    // A path with a blank must be found both as AddressOf() writes it and, in the next row, with
    // the blank already encoded as %20.
    QTest::newRow("space in path") << QUrl::fromUserInput(Builtin::AddressOf(u"ico_vl"_s, u"/opt/My Apps/vestaline"_s))
                                   << u"/opt/My Apps/vestaline"_s << "image/png"_ba;
    QTest::newRow("space as the engine sends it") << QUrl(u"res:///opt/My%20Apps/vestaline/intro"_s)
                                                  << u"/opt/My Apps/vestaline"_s << "text/html"_ba;

    QTest::newRow("unknown name") << at(u"nothing"_s) << Exe << QByteArray();
    QTest::newRow("no name") << at(QString()) << Exe << QByteArray();
    // "ico_vl" exists, but only directly below the executable; a further path segment must not be
    // skipped to reach it.
    QTest::newRow("name below a name") << at(u"intro/ico_vl"_s) << Exe << QByteArray();
    QTest::newRow("another executable") << QUrl(u"res:///opt/other/vestaline/intro"_s) << Exe << QByteArray();
    // "vestaline2" begins with the whole of Exe, so comparing by prefix alone would accept it. The
    // path has to end where the name's slash begins.
    QTest::newRow("executable name as a prefix") << QUrl(u"res:///opt/vestaline/bin/vestaline2/intro"_s) << Exe
                                                 << QByteArray();
    QTest::newRow("directory of the executable") << QUrl(u"res:///opt/vestaline/bin/intro"_s) << Exe << QByteArray();
    // The path is right, but a proper address has an empty host, which is why it shows three
    // slashes.
    QTest::newRow("with a host") << QUrl(u"res://host/opt/vestaline/bin/vestaline/intro"_s) << Exe << QByteArray();
    QTest::newRow("other scheme") << QUrl(u"file:///opt/vestaline/bin/vestaline/intro"_s) << Exe << QByteArray();
}

void TestBuiltin::lookup()
{
    QFETCH(QUrl, url);
    QFETCH(QString, executable);
    QFETCH(QByteArray, mimeType);

    const std::optional<Builtin::Resource> found = Builtin::Lookup(url, executable);
    // The type column also tells whether anything is to be found. On a mismatch QCOMPARE leaves
    // the slot, so the block below is skipped only for rows that expect nothing.
    QCOMPARE(found.has_value(), !mimeType.isEmpty());
    if (found) {
        QCOMPARE(found->mimeType, mimeType);
        QVERIFY(!found->data.isEmpty());
    }
}

// Sets the three outcomes apart: Serve for a GET of a known name, NotFound for a GET of an unknown
// name under the right executable, Denied for other methods or another executable.
void TestBuiltin::answerRequest_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<int>("kind");

    const QUrl intro = QUrl::fromUserInput(Builtin::AddressOf(u"intro"_s, Exe));
    QTest::newRow("GET intro") << "GET"_ba << intro << int(Builtin::Answer::Serve);
    QTest::newRow("GET INTRO") << "GET"_ba << QUrl::fromUserInput(Builtin::AddressOf(u"INTRO"_s, Exe))
                               << int(Builtin::Answer::Serve);
    // The resource exists, yet any method but GET is Denied and not NotFound. HEAD is no
    // exception.
    QTest::newRow("POST intro") << "POST"_ba << intro << int(Builtin::Answer::Denied);
    QTest::newRow("HEAD intro") << "HEAD"_ba << intro << int(Builtin::Answer::Denied);
    QTest::newRow("PUT intro") << "PUT"_ba << intro << int(Builtin::Answer::Denied);
    QTest::newRow("GET unknown name") << "GET"_ba << QUrl::fromUserInput(Builtin::AddressOf(u"nothing"_s, Exe))
                                      << int(Builtin::Answer::NotFound);
    // Another executable's address is Denied even for GET, while an unknown name under our own is
    // NotFound.
    QTest::newRow("GET another executable") << "GET"_ba << QUrl(u"res:///usr/bin/other/intro"_s)
                                            << int(Builtin::Answer::Denied);
    QTest::newRow("POST another executable") << "POST"_ba << QUrl(u"res:///usr/bin/other/intro"_s)
                                             << int(Builtin::Answer::Denied);
}

void TestBuiltin::answerRequest()
{
    QFETCH(QByteArray, method);
    QFETCH(QUrl, url);
    QFETCH(int, kind);

    const Builtin::Answer answer = Builtin::AnswerRequest(method, url, Exe);
    QCOMPARE(int(answer.kind), kind);
    // A refused or failed request must carry no bytes, and a served one must carry some.
    QCOMPARE(answer.resource.data.isEmpty(), kind != Builtin::Answer::Serve);
    // Both Serve rows ask for the intro page. A row serving a picture would need its type as a
    // further column.
    if (kind == Builtin::Answer::Serve)
        QCOMPARE(answer.resource.mimeType, "text/html"_ba);
}

void TestBuiltin::introPage()
{
    const QByteArray page = resource(u"intro"_s);
    QVERIFY(!page.isEmpty());
    // Plain ASCII with CR LF line ends.
    for (char c : page)
        QVERIFY2(uchar(c) < 0x80, "non-ASCII byte in the intro page");
    // Equal counts mean that no LF stands without a CR before it: "a\r\nb\n" would give 2 against
    // 1.
    QCOMPARE(page.count('\n'), page.count("\r\n"));
    QVERIFY(page.contains("<title>Vestaline</title>"));
    // Its pictures are addressed relative to the page itself.
    QVERIFY(page.contains("url(intro_bg) no-repeat fixed right bottom"));
    QVERIFY(page.contains(R"(<img src="ico_vl" width="32" height="32" style="float: left; margin-right: 8px" alt="[VL icon]">Vestaline</h1>)"));
    QVERIFY(page.contains("<h2>Introduction</h2>"));
    QVERIFY(page.contains("<h2>Quick reference</h2>"));
    // Ten terms and ten descriptions. The engine test counts the same ten terms in the loaded
    // page, so a new entry changes both files.
    QCOMPARE(page.count("<dt>"), 10);
    QCOMPARE(page.count("<dd>"), 10);
    QVERIFY(page.contains("<hr>"));
    // Lower case lets the patterns below catch tags and attributes in any spelling, such as
    // "<SCRIPT".
    const QString text = QString::fromLatin1(page).toLower();
    // Nothing active and nothing that leads outside.
    for (const char *forbidden : {"<script", "<form", "<a ", "<iframe", "javascript:"})
        QVERIFY2(!text.contains(QLatin1StringView(forbidden)), forbidden);
    // Looks for an attribute starting with "on" inside a tag: <img onload="x"> matches, while the
    // same words outside a tag do not, as [^>]* cannot cross the tag's end.
    QVERIFY2(!text.contains(QRegularExpression(u"<[^>]*\\son[a-z]+\\s*="_s)), "event handler in the page");
}

void TestBuiltin::emptyPage()
{
    const QString page = QString::fromLatin1(resource(u"empty"_s));
    QVERIFY(page.contains(u"<title>Vestaline</title>"_s));
    // Blanks and line ends between the body tags are allowed, anything else is not.
    QVERIFY(page.contains(QRegularExpression(u"<body>\\s*</body>"_s)));
}

// Sizes are listed by rising width, the order images() sorts into. The alpha column holds for
// every picture in the file.
void TestBuiltin::images_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("intro_bg") << u"intro_bg"_s << QList<QSize>{{232, 260}} << true;
    QTest::newRow("ico_vl") << u"ico_vl"_s << QList<QSize>{{32, 32}} << false;
    // 1072 is 67 cells of 16 pixels, so imageListMatchesStrip() passes only with a
    // TImageList::Count of 67. A new icon changes this width too.
    QTest::newRow("icons") << u"icons"_s << QList<QSize>{{1072, 16}} << false;
    QTest::newRow("ico_main") << u"ico_main"_s << QList<QSize>{{16, 16}, {32, 32}} << true;
    QTest::newRow("ico_sat") << u"ico_sat"_s << QList<QSize>{{16, 16}, {32, 32}} << true;
}

void TestBuiltin::images()
{
    QFETCH(QString, name);
    QFETCH(QList<QSize>, sizes);
    QFETCH(bool, alpha);

    // QBuffer works on this very array and does not copy it, so it has to be a named variable that
    // outlives the buffer and the reader.
    QByteArray data = resource(name);
    QBuffer buffer(&data);
    QImageReader reader(&buffer);
    QList<QSize> read;
    // Reads first and jumps after, so a PNG gives one round and an icon file one for each size.
    // Empty data fails at the first read.
    do {
        const QImage image = reader.read();
        QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
        read.append(image.size());
        // Asks whether the format has an alpha channel, not whether some pixel is really
        // transparent.
        QCOMPARE(image.hasAlphaChannel(), alpha);
    } while (reader.jumpToNextImage());
    // The order of the sizes inside an icon file does not matter, only which ones are there.
    std::sort(read.begin(), read.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    QCOMPARE(read, sizes);
}

// Compares each image of the list with its cell in the strip, pixel by pixel: the key colour must
// have become transparent and everything else must be unchanged.
void TestBuiltin::imageListMatchesStrip()
{
    const QImage icons = strip();
    // Checked first, since it keeps the pixel reads below inside the strip.
    QCOMPARE(icons.size(), QSize(TImageList::Count * 16, 16));
    for (int i = 0; i < TImageList::Count; ++i) {
        const QImage image = listImage(i);
        QCOMPARE(image.size(), QSize(16, 16));
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Cell i starts at column 16 * i, so x = 5 in image 3 is column 53 of the strip.
                const QRgb cell = icons.pixel(16 * i + x, y);
                const QRgb listed = image.pixel(x, y);
                const QByteArray where = "image " + QByteArray::number(i) + " at " + QByteArray::number(x) + ","
                    + QByteArray::number(y);
                if (cell == KeyColour) {
                    QVERIFY2(qAlpha(listed) == 0, QByteArray(where + ": key colour not transparent").constData());
                } else {
                    QVERIFY2(listed == cell, QByteArray(where + ": differs from the strip").constData());
                    // The strip has no alpha channel, so a pixel equal to its cell is opaque. A
                    // cell of nothing but key colour leaves the count at 0 and fails below.
                    ++opaque;
                }
            }
        }
        QVERIFY2(opaque > 0, qPrintable(u"image %1 is empty"_s.arg(i)));
    }
    // The index just past the last image gives a null image.
    QVERIFY(TImageList::instance().image(TImageList::Count).isNull());
}

// Compares each pair once, which finds a cell that was copied and never redrawn.
void TestBuiltin::imagesAreDistinct()
{
    QList<QImage> images;
    for (int i = 0; i < TImageList::Count; ++i)
        images.append(listImage(i));
    for (int i = 0; i < images.size(); ++i)
        for (int j = i + 1; j < images.size(); ++j)
            QVERIFY2(images.at(i) != images.at(j), qPrintable(u"images %1 and %2 are the same"_s.arg(i).arg(j)));
}

void TestBuiltin::overlays()
{
    // The overlay marks only touch the lower right corner, so the icon under
    // them stays recognisable.
    for (int overlay = 0; overlay < TImageList::Count - TImageList::FirstOverlay; ++overlay) {
        // Overlays are numbered from 0 in icon(), but their images lie in the list from
        // FirstOverlay on, so the two calls take different numbers for the same mark.
        const QImage mark = listImage(TImageList::FirstOverlay + overlay);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (x < 9 || y < 9)
                    QCOMPARE(qAlpha(mark.pixel(x, y)), 0);
        // This pixel must be opaque, or the base would shine through and the comparison of the
        // composed icon at the same place would not hold.
        QCOMPARE(qAlpha(mark.pixel(13, 13)), 255);

        for (int index : {0, 7, 42}) {
            const QImage base = listImage(index);
            const QImage composed = TImageList::instance().icon(index, overlay).pixmap(QSize(16, 16)).toImage()
                                        .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(composed.size(), QSize(16, 16));
            QCOMPARE(composed.pixel(13, 13), mark.pixel(13, 13));
            // x = 4 lies in the part that every mark leaves transparent, so the base has to show
            // here unchanged.
            QCOMPARE(composed.pixel(4, 8), base.pixel(4, 8));
        }
    }
    // Without an overlay the icon is the list's image itself.
    const QImage plain = TImageList::instance().icon(7).pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(plain, listImage(7));
}

void TestBuiltin::windowIcons()
{
    for (const QString &name : {u"ico_main"_s, u"ico_sat"_s}) {
        const QIcon icon = Builtin::WindowIcon(name);
        QVERIFY(!icon.isNull());
        QList<QSize> sizes = icon.availableSizes();
        // availableSizes() is sorted so that its order does not decide the result.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {32, 32}}));
    }
    QVERIFY(Builtin::WindowIcon(u"nothing"_s).isNull());
    // Guards against both names leading to the same picture.
    QVERIFY(Builtin::WindowIcon(u"ico_main"_s).pixmap(32).toImage()
            != Builtin::WindowIcon(u"ico_sat"_s).pixmap(32).toImage());
}

// Pixmaps and icons need a GUI application, which this macro sets up.
QTEST_MAIN(TestBuiltin)
#include "tst_builtin.moc"
