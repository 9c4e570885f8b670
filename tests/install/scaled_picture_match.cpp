// scaled_picture_match: whether a picture of the panel taken on a scaled
// desktop shows what the picture taken at scale 1 shows, region by region.
//
//   scaled_picture_match REFERENCE SCALED RATIO MAX_MEAN MAX_SHARE [--save DOWN.png] NAME=X,Y,W,H ...
//
// The scaled picture is brought back to the reference's size by averaging
// each reference pixel's area of it (RATIO device pixels a side, fractions
// weighted by their share). Then each region (in the reference's pixels) is
// compared in two ways: the mean, over its blocks of 4 × 4 pixels, of the
// largest channel difference (0 … 255) of the blocks' averages, and the share
// of its pixels whose largest channel difference exceeds a quarter of the
// range. A region passes when the mean is at most MAX_MEAN and the share at
// most MAX_SHARE. --save writes the picture averaged back. Prints one line per
// region; exit status 0 when all pass, 1 when any fails, 2 on bad arguments
// or pictures.
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The scaled picture averaged down to w × h: reference pixel x covers
// [x·ratio, (x + 1)·ratio) of the scaled picture's columns, likewise rows.
std::vector<Rgb> scaledBack(const QImage& scaled, double ratio, int w, int h)
{
    struct Span {
        int first = 0;
        std::vector<double> weights;
    };
    auto spans = [&](int count, int limit) {
        std::vector<Span> out(count);
        for (int i = 0; i < count; ++i) {
            const double a = i * ratio, b = (i + 1) * ratio;
            Span& s = out[i];
            s.first = int(std::floor(a));
            for (int p = s.first; p < b && p < limit; ++p)
                s.weights.push_back(std::min(b, p + 1.0) - std::max(a, double(p)));
        }
        return out;
    };
    const std::vector<Span> columns = spans(w, scaled.width()), rows = spans(h, scaled.height());
    std::vector<Rgb> out(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            double total = 0;
            for (std::size_t j = 0; j < rows[y].weights.size(); ++j)
                for (std::size_t i = 0; i < columns[x].weights.size(); ++i) {
                    const double wt = rows[y].weights[j] * columns[x].weights[i];
                    const QRgb c = scaled.pixel(columns[x].first + int(i), rows[y].first + int(j));
                    sum.r += wt * qRed(c);
                    sum.g += wt * qGreen(c);
                    sum.b += wt * qBlue(c);
                    total += wt;
                }
            if (total > 0)
                out[std::size_t(y) * w + x] = {sum.r / total, sum.g / total, sum.b / total};
        }
    return out;
}

int usage()
{
    std::fprintf(stderr, "usage: scaled_picture_match REFERENCE SCALED RATIO MAX_MEAN MAX_SHARE [--save DOWN.png] "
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
    const QImage scaled = QImage(args[1]).convertToFormat(QImage::Format_RGB32);
    bool ok1 = false, ok2 = false, ok3 = false;
    const double ratio = args[2].toDouble(&ok1), maxMean = args[3].toDouble(&ok2), maxShare = args[4].toDouble(&ok3);
    if (reference.isNull() || scaled.isNull() || !ok1 || !ok2 || !ok3 || !(ratio >= 1 && ratio <= 8)) {
        std::fprintf(stderr, "scaled_picture_match: unreadable picture or bad number\n");
        return usage();
    }
    const int w = reference.width(), h = reference.height();
    if (scaled.width() < int(w * ratio) || scaled.height() < int(h * ratio)) {
        std::fprintf(stderr, "scaled_picture_match: %s is %dx%d, less than %g times %dx%d\n", qPrintable(args[1]),
                     scaled.width(), scaled.height(), ratio, w, h);
        return 2;
    }
    const std::vector<Rgb> down = scaledBack(scaled, ratio, w, h);

    int next = 5;
    if (args[next] == QLatin1String("--save")) {
        if (next + 1 >= args.size())
            return usage();
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgb& c = down[std::size_t(y) * w + x];
                img.setPixel(x, y, qRgb(int(std::lround(c.r)), int(std::lround(c.g)), int(std::lround(c.b))));
            }
        img.save(args[next + 1]);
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
        const int x0 = std::max(0, n[0].toInt()), y0 = std::max(0, n[1].toInt());
        const int x1 = std::min(w, n[0].toInt() + n[2].toInt()), y1 = std::min(h, n[1].toInt() + n[3].toInt());
        if (x1 <= x0 || y1 <= y0) {
            std::fprintf(stderr, "scaled_picture_match: region %s lies outside the picture\n", qPrintable(args[next]));
            return 2;
        }
        long long far = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const QRgb a = reference.pixel(x, y);
                const Rgb& b = down[std::size_t(y) * w + x];
                far += std::max({std::fabs(qRed(a) - b.r), std::fabs(qGreen(a) - b.g), std::fabs(qBlue(a) - b.b)}) >
                       255.0 / 4;
            }
        // Blocks of 4 × 4: a line or a glyph edge a pixel to one side keeps
        // most of its block's average; a dial of another size or place does not.
        double blockSum = 0;
        int blocks = 0;
        for (int by = y0; by + 4 <= y1; by += 4)
            for (int bx = x0; bx + 4 <= x1; bx += 4) {
                Rgb a, b;
                for (int y = by; y < by + 4; ++y)
                    for (int x = bx; x < bx + 4; ++x) {
                        const QRgb c = reference.pixel(x, y);
                        a.r += qRed(c);
                        a.g += qGreen(c);
                        a.b += qBlue(c);
                        const Rgb& d = down[std::size_t(y) * w + x];
                        b.r += d.r;
                        b.g += d.g;
                        b.b += d.b;
                    }
                blockSum += std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)}) / 16;
                ++blocks;
            }
        const double mean = blocks ? blockSum / blocks : 0;
        const double share = far / (double(x1 - x0) * (y1 - y0));
        const bool pass = mean <= maxMean && share <= maxShare;
        allPass = allPass && pass;
        std::printf("  %-7s blocks differ by %5.2f on average (at most %g); %5.2f %% of the pixels by over a quarter "
                    "(at most %g %%)%s\n",
                    qPrintable(nameAndRect[0]), mean, maxMean, 100 * share, 100 * maxShare, pass ? "" : "  FAIL");
    }
    return allPass ? 0 : 1;
}
