// Comparing a picture drawn at a device-pixel ratio with the one drawn at
// ratio 1: the larger picture averaged back to the smaller size, and how much
// a region of the two differs.
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scaledpictures {

// The picture averaged down to size: pixel x of the result covers columns
// [x·ratio, (x + 1)·ratio) of the picture, a column cut by that edge counting
// with the share inside; likewise rows. Needs a picture of at least
// size × ratio (rounded down).
inline QImage averagedBack(const QImage& picture, double ratio, QSize size)
{
    struct Span {
        int first = 0;
        std::vector<double> weights;
    };
    const auto spans = [ratio](int count, int limit) {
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
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    const std::vector<Span> columns = spans(size.width(), src.width()), rows = spans(size.height(), src.height());
    QImage out(size, QImage::Format_RGB32);
    out.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            double r = 0, g = 0, b = 0, total = 0;
            for (std::size_t j = 0; j < rows[y].weights.size(); ++j)
                for (std::size_t i = 0; i < columns[x].weights.size(); ++i) {
                    const double wt = rows[y].weights[j] * columns[x].weights[i];
                    const QRgb c = src.pixel(columns[x].first + int(i), rows[y].first + int(j));
                    r += wt * qRed(c);
                    g += wt * qGreen(c);
                    b += wt * qBlue(c);
                    total += wt;
                }
            if (total > 0)
                out.setPixel(
                    x, y, qRgb(int(std::lround(r / total)), int(std::lround(g / total)), int(std::lround(b / total))));
        }
    return out;
}

struct Difference {
    // The mean, over the region's blocks of 4 × 4 pixels, of the largest
    // channel difference (0 … 255) of the two blocks' averages: a line or a
    // glyph edge a pixel to one side keeps most of its block's average, a
    // shape of another size or place does not.
    double blocks = 0;
    // The share of the region's pixels whose largest channel difference
    // exceeds a quarter of the range.
    double pixels = 0;
};

// How the region (clipped to both pictures) differs between a and b.
inline Difference difference(const QImage& a, const QImage& b, QRect region)
{
    region &= a.rect() & b.rect();
    Difference d;
    if (region.isEmpty())
        return d;
    const auto largest = [](int dr, int dg, int db) { return std::max({std::abs(dr), std::abs(dg), std::abs(db)}); };
    long long far = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            far += largest(qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)) > 255 / 4;
        }
    d.pixels = double(far) / (double(region.width()) * region.height());
    double sum = 0;
    int blocks = 0;
    for (int by = region.top(); by + 4 <= region.bottom() + 1; by += 4)
        for (int bx = region.left(); bx + 4 <= region.right() + 1; bx += 4) {
            int dr = 0, dg = 0, db = 0;
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                    dr += qRed(p) - qRed(q);
                    dg += qGreen(p) - qGreen(q);
                    db += qBlue(p) - qBlue(q);
                }
            sum += largest(dr, dg, db) / 16.0;
            ++blocks;
        }
    d.blocks = blocks ? sum / blocks : 0;
    return d;
}

}  // namespace scaledpictures
