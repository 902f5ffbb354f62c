// vlartwork: writes the built-in images of Vestaline into a directory.
// Run by the build; the files it writes are compiled into the program.
#include "artwork.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>

namespace {

// The PNG format is named outright, so the file's extension has no say. A failure is reported here
// with the full path; the caller only needs the false to stop.
bool writeImage(const QDir &dir, const QString &name, const QImage &image)
{
    if (image.save(dir.filePath(name), "PNG"))
        return true;
    std::fprintf(stderr, "vlartwork: cannot write %s\n", qPrintable(dir.filePath(name)));
    return false;
}

bool writeFile(const QDir &dir, const QString &name, const QByteArray &data)
{
    QFile file(dir.filePath(name));
    // Fewer bytes taken than given counts as a failure, just like a file that does not open.
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size())
        return true;
    std::fprintf(stderr, "vlartwork: cannot write %s\n", qPrintable(dir.filePath(name)));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vlartwork <output directory>\n");
        // Status 2 means a wrong call, 1 a directory or file that could not be written.
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    // Making "." creates the directory itself with its missing parents, and succeeds when it is
    // already there.
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "vlartwork: cannot create %s\n", argv[1]);
        return 1;
    }
    // Each picture is used twice: as a PNG file and inside an icon file.
    const QImage main16 = Artwork::mainWindowIcon(16), main32 = Artwork::mainWindowIcon(32);
    const QImage sat16 = Artwork::satelliteWindowIcon(16), sat32 = Artwork::satelliteWindowIcon(32);
    // The chain stops at the first failure: later files are not written, earlier ones stay.
    const bool ok = writeImage(dir, QStringLiteral("icons.png"), Artwork::iconStrip())
        && writeImage(dir, QStringLiteral("ico_vl.png"), Artwork::productIcon())
        && writeImage(dir, QStringLiteral("intro_bg.png"), Artwork::introBackground())
        && writeImage(dir, QStringLiteral("ico_main_16.png"), main16)
        && writeImage(dir, QStringLiteral("ico_main_32.png"), main32)
        && writeImage(dir, QStringLiteral("ico_sat_16.png"), sat16)
        && writeImage(dir, QStringLiteral("ico_sat_32.png"), sat32)
        && writeFile(dir, QStringLiteral("ico_main.ico"), Artwork::iconFile({main16, main32}))
        && writeFile(dir, QStringLiteral("ico_sat.ico"), Artwork::iconFile({sat16, sat32}));
    return ok ? 0 : 1;
}
