// scaled_picture_match: whether a picture of the panel taken on a scaled
// desktop shows what the picture taken at scale 1 shows, region by region.
//
//   scaled_picture_match REFERENCE SCALED RATIO MAX_BLOCKS MAX_PIXELS [--save DOWN.png] NAME=X,Y,W,H ...
//
// The scaled picture is averaged back to the reference's size, then each
// region (in the reference's pixels) is compared (tests/support/
// scaled_pictures.h): it passes when its blocks differ by at most MAX_BLOCKS
// on average and at most the share MAX_PIXELS of its pixels differ by over a
// quarter. --save writes the picture averaged back. Prints one line per
// region; exit status 0 when all pass, 1 when any fails, 2 on bad arguments
// or pictures.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <cstdio>

#include "tests/support/scaled_pictures.h"

namespace {

int usage()
{
    std::fprintf(stderr, "usage: scaled_picture_match REFERENCE SCALED RATIO MAX_BLOCKS MAX_PIXELS [--save DOWN.png] "
                         "NAME=X,Y,W,H ...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args.size() < 6)
        return usage();
    const QImage reference = QImage(args[0]).convertToFormat(QImage::Format_RGB32);
    const QImage scaled(args[1]);
    bool ok1 = false, ok2 = false, ok3 = false;
    const double ratio = args[2].toDouble(&ok1), maxBlocks = args[3].toDouble(&ok2), maxPixels = args[4].toDouble(&ok3);
    if (reference.isNull() || scaled.isNull() || !ok1 || !ok2 || !ok3 || !(ratio >= 1 && ratio <= 8)) {
        std::fprintf(stderr, "scaled_picture_match: unreadable picture or bad number\n");
        return usage();
    }
    if (scaled.width() < int(reference.width() * ratio) || scaled.height() < int(reference.height() * ratio)) {
        std::fprintf(stderr, "scaled_picture_match: %s is %dx%d, less than %g times %dx%d\n", qPrintable(args[1]),
                     scaled.width(), scaled.height(), ratio, reference.width(), reference.height());
        return 2;
    }
    const QImage back = scaledpictures::averagedBack(scaled, ratio, reference.size());

    int next = 5;
    if (args[next] == QLatin1String("--save")) {
        if (next + 1 >= args.size())
            return usage();
        back.save(args[next + 1]);
        next += 2;
    }
    if (next >= args.size())
        return usage();

    bool allPass = true;
    for (; next < args.size(); ++next) {
        const QStringList nameAndRect = args[next].split(QLatin1Char('='));
        const QStringList n = nameAndRect.value(1).split(QLatin1Char(','));
        if (nameAndRect.size() != 2 || n.size() != 4)
            return usage();
        const QRect region = QRect(n[0].toInt(), n[1].toInt(), n[2].toInt(), n[3].toInt()) & reference.rect();
        if (region.isEmpty()) {
            std::fprintf(stderr, "scaled_picture_match: region %s lies outside the picture\n", qPrintable(args[next]));
            return 2;
        }
        const scaledpictures::Difference d = scaledpictures::difference(reference, back, region);
        const bool pass = d.blocks <= maxBlocks && d.pixels <= maxPixels;
        allPass = allPass && pass;
        std::printf("  %-7s blocks differ by %5.2f on average (at most %g); %5.2f %% of the pixels by over a quarter "
                    "(at most %g %%)%s\n",
                    qPrintable(nameAndRect[0]), d.blocks, maxBlocks, 100 * d.pixels, 100 * maxPixels,
                    pass ? "" : "  FAIL");
    }
    return allPass ? 0 : 1;
}
