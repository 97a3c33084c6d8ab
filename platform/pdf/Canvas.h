#pragma once
// A bitmap to draw into: PDF pages and other bitmaps, under a current
// transformation and clip, like a bitmap graphics context. Coordinates start at
// the top-left corner, x to the right and y downwards, one unit per pixel until
// the transformation changes.
#include <memory>
#include <optional>

#include "platform/graphics/Image.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

enum class Interpolation {
    none,    // nearest pixel: hard edges, no grey fringes
    standard,
    high,
};

// What a canvas holds before anything is drawn: paper, or nothing (for a
// page drawn as a picture over other content).
enum class Background {
    white,
    transparent,
};

class Canvas {
public:
    // A width × height canvas filled with opaque white (or left transparent);
    // nullopt when the bitmap cannot be made (zero or negative size, too
    // large). The format is that of the image `image()` gives: Grey8 renders
    // in colour and converts with graphics::toGrey's fixed luma.
    static std::optional<Canvas> make(int width, int height, graphics::PixelFormat format,
                                      Background background = Background::white);

    Canvas(Canvas&&) noexcept;
    Canvas& operator=(Canvas&&) noexcept;
    ~Canvas();

    int width() const;
    int height() const;
    graphics::PixelFormat format() const;

    Background background() const;

    // Starts over on the same bitmap: its background, no transformation, clip
    // or settings, as make() leaves a new canvas. A page rendered after it is
    // the same as on a fresh canvas; the bitmap is not allocated again.
    // False when the bitmap can no longer be drawn into.
    bool clear();

    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    // Clockwise on the page, as y grows downwards.
    void rotate(double degrees);
    // Intersects the clip with a rectangle in current coordinates.
    void clip(double x, double y, double width, double height);

    // Off: edges of shapes and glyphs are hard, every pixel in or out.
    void setAntialias(bool on);
    void setInterpolation(Interpolation quality);

    // Draws the page with one unit per PDF point, its top-left corner at the
    // origin, annotations as they print. False when the page cannot be loaded.
    bool drawPage(const Document& document, int index);
    // Draws the bitmap with one unit per pixel, its top-left corner at the
    // origin. False when the bitmap is empty or cannot be used.
    bool drawImage(const graphics::Image& image);

    // The pixels drawn so far, in the canvas's format with tightly packed
    // rows; nullopt when the drawing failed.
    std::optional<graphics::Image> image() const;
    // The same into `out`, whose buffer is reused when it is large enough;
    // false (and `out` unchanged) when the drawing failed.
    bool copyTo(graphics::Image& out) const;

    struct Impl;

private:
    explicit Canvas(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::pdf
