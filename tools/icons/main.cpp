// wendle-icons OUTDIR SIZE...: draws the program's icon, the brand glyph on a rounded dark
// square, as OUTDIR/<size>/wendle.png for each size.

#include "status/Theme.h"
#include "status/WendleGlyph.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace wendle;

// Checks the arguments, then renders each requested size in order, writing one PNG per size under
// OUTDIR. It stops at the first invalid size with exit code 2, or at the first failed write with
// exit code 1. Files for earlier sizes are left in place.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: wendle-icons OUTDIR SIZE...\n");
        return 2;
    }
    const QDir out(args[1]);
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        // Input that is not an integer, and zero or negative values, are rejected.
        if (!ok || size <= 0) {
            std::fprintf(stderr, "not a size: %s\n", qPrintable(args[i]));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        // The corner radius is 22% of the side, so a 64-pixel icon gets about 14-pixel corners.
        square.addRoundedRect(QRectF(0, 0, size, size), size * 0.22, size * 0.22);
        painter.fillPath(square, Theme::background());
        const double glyph = size * 0.72;
        WendleGlyph mark(glyph, Theme::textPrimary(), size < 32 ? 2.6 : 2);
        // Centres the glyph on the square: at 64 the glyph is 46.08 wide, giving a 8.96 offset on
        // each side.
        painter.translate((size - glyph) / 2, (size - glyph) / 2);
        mark.paintGlyph(painter);
        // Painting must be finished before the image is saved.
        painter.end();
        const QString folder = QString::number(size);
        // The result of mkpath is not checked, so a missing folder only shows up as a failed save.
        out.mkpath(folder);
        const QString path = out.filePath(folder + u"/wendle.png"_s);
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
