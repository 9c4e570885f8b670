// Where a viewer's next frame differs from its last one: the screen bounds of
// every object that moved, appeared, changed or went since then, before and
// after, shadows included. Free of OpenGL: the viewer hands it the matrices
// it draws with and the extent of a text.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "scene/model.h"

namespace scene {

// A rectangle of device pixels in a viewer, x to the right and y up from its
// bottom-left corner (OpenGL's window coordinates): [x0, x1) × [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
    PixelRect united(const PixelRect& o) const;
    PixelRect intersected(const PixelRect& o) const;
    bool operator==(const PixelRect&) const = default;
};

// What a frame is drawn with.
struct FrameView {
    const Scene* scene = nullptr;
    const Camera* camera = nullptr;
    const double* projection = nullptr;  // column-major 4 × 4, as the renderer loads it
    const double* view = nullptr;        // scene to eye
    int width = 1, height = 1;           // device pixels
    double pixelScale = 1;               // device pixels per pixel of a line width
};

// The rectangle of its own plane that a text covers, in its units before the
// object's scale (x0, y0, x1, y1); false when it draws nothing.
using TextExtent = std::function<bool(const FlatText& text, float box[4])>;

// Keeps the screen bounds of what the last frame drew, per object and per
// shadow, and finds the rectangles of the next frame that differ from it.
// Objects are compared by their change stamps: an object whose own stamp or
// an ancestor's is newer than the last frame moved or changed.
class DamageTracker {
public:
    explicit DamageTracker(TextExtent textExtent);

    // A whole frame was drawn with this view: its bounds are the ones to
    // compare the next frame with.
    void wholeFrame(const FrameView& view);

    // The rectangles (within the frame, not overlapping more than merging
    // left them) in which a frame drawn now differs from the last one, and
    // the bounds recorded as the new last frame; empty when nothing visible
    // changed. False when the change cannot be bounded: no frame recorded,
    // another size or projection, a camera or light that moved, an object
    // that joined or left the tree. Then nothing is recorded (draw a whole
    // frame and call wholeFrame).
    bool changes(const FrameView& view, std::vector<PixelRect>& out);

    // Nothing recorded: the next frame is whole.
    void forget();

    // Rectangles closer than this (the extra area their union costs, in
    // pixels) merge into one.
    static constexpr long long kMergeSlack = 64 * 64;
    // At most this many rectangles; more merge into their bounds.
    static constexpr std::size_t kMaxRects = 4;

private:
    struct Walk;
    bool walk(const FrameView& view, bool all, std::vector<PixelRect>* damage);

    TextExtent textExtent_;
    bool valid_ = false;
    std::uint64_t stamp_ = 0;
    std::uint64_t structure_ = 0;
    const Scene* scene_ = nullptr;
    const Camera* camera_ = nullptr;
    double projection_[16] = {};
    double view_[16] = {};
    int width_ = 0, height_ = 0;
    double pixelScale_ = 1;
    std::unordered_map<const Object*, PixelRect> objects_;
    std::unordered_map<const Object*, PixelRect> shadows_;
};

// Merges rectangles that lie close (their union costs at most slack pixels
// more than the two) and, past maxRects, all of them into their bounds.
void mergeRects(std::vector<PixelRect>& rects, long long slack, std::size_t maxRects);

}  // namespace scene
