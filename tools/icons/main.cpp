// quorrix-icons: writes the program's icon files for the desktop install, drawn by the same code
// as the window's icon: PNGs of the usual sizes and a scalable SVG in the hicolor theme's layout,
// for the program (apps/quorrix) and for its two encrypted file types (mimetypes/...).
//
// Usage: quorrix-icons OUTPUT_FOLDER   (writes OUTPUT_FOLDER/hicolor/...)

#include "app/programicon.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

constexpr int PngSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// The drawing's own grid: the SVG's user units, so its coordinates read as the code's.
constexpr int SvgSize = 32;

const QStringList IconNames = {QStringLiteral("apps/quorrix"),
                               QStringLiteral("mimetypes/application-x-quorrix-classic"),
                               QStringLiteral("mimetypes/application-x-quorrix-strong")};

bool writePng(const QString& path, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintProgramIcon(painter, size);
    }
    return image.save(path, "PNG");
}

bool writeSvg(const QString& path)
{
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(QSize(SvgSize, SvgSize));
    generator.setViewBox(QRectF(0, 0, SvgSize, SvgSize));
    generator.setTitle(QStringLiteral("Quorrix"));
    generator.setDescription(QStringLiteral("A padlock over a sheet of paper"));
    QPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    paintProgramIcon(painter, SvgSize);
    return painter.end();
}

bool makeFolder(const QString& path)
{
    return QDir().mkpath(QFileInfo(path).path());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("Usage: quorrix-icons OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QString theme = QFile::decodeName(argv[1]) + QStringLiteral("/hicolor/");
    for (const QString& name : IconNames) {
        for (const int size : PngSizes) {
            const QString path = theme + QStringLiteral("%1x%1/").arg(size) + name + QStringLiteral(".png");
            if (!makeFolder(path) || !writePng(path, size)) {
                std::fprintf(stderr, "quorrix-icons: cannot write %s\n", qPrintable(path));
                return 1;
            }
        }
        const QString path = theme + QStringLiteral("scalable/") + name + QStringLiteral(".svg");
        if (!makeFolder(path) || !writeSvg(path)) {
            std::fprintf(stderr, "quorrix-icons: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
