#pragma once
// A surface to draw labels on in the manner of a Core Graphics context: the
// origin at the bottom-left corner, y pointing up, one unit per pixel (grey
// bitmaps) or per point (PDF pages) until the transformation changes. Text is
// laid out with pango, so a family name goes through fontconfig ("Helvetica"
// is Nimbus Sans on Debian). Everything is drawn opaque: a grey level
// replaces what lies under the shape.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/graphics/Image.h"

namespace brevanto::graphics {

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct Point {
    double x = 0;
    double y = 0;
};

// A straight line from `from` to `to`.
struct Segment {
    Point from;
    Point to;
};

struct Font {
    std::string family;
    double size = 12; // in user units; clamped to (0, maxSize]
    bool bold = false;
    static constexpr double maxSize = 100'000;
};

class DrawingContext {
public:
    // The largest bitmap side cairo draws into.
    static constexpr int maxBitmapSide = 32767;

    // A width × height grey bitmap of white paper; nullopt when it cannot be
    // made (a side below 1 or above maxBitmapSide, or no memory).
    static std::optional<DrawingContext> makeGreyBitmap(int width, int height);
    // A PDF written in memory whose pages all have this media box in points;
    // nullopt for a size that is not positive and finite. Drawing happens
    // between beginPage and endPage.
    static std::optional<DrawingContext> makePDF(double widthPoints, double heightPoints);

    DrawingContext(DrawingContext&&) noexcept;
    DrawingContext& operator=(DrawingContext&&) noexcept;
    ~DrawingContext();

    void beginPage(); // PDF only: a fresh page with the default transformation
    void endPage();

    void saveState();
    void restoreState();
    void translate(double dx, double dy);
    // Counter-clockwise for positive angles, as y points up.
    void rotate(double radians);
    void scale(double sx, double sy);

    // 0 black … 1 white.
    void setFillGrey(double level);
    void setStrokeGrey(double level);
    void setLineWidth(double width);
    void fillRect(const Rect& rect);
    // The outline is centred on the rectangle's edges.
    void strokeRect(const Rect& rect);
    // All segments as one path, stroked once: where two cross, the ink is
    // laid down once rather than twice.
    void strokeSegments(std::span<const Segment> segments);
    // The ellipse inscribed in the rectangle, outline centred on it.
    void strokeEllipse(const Rect& rect);

    // Off: bitmaps are drawn with the nearest pixel, hard edged.
    void setImageSmoothing(bool on);
    // The image fills the rectangle, its top row at the rectangle's top.
    void drawImage(const Image& image, const Rect& rect);

    // One line of text (line breaks drawn as glyphs, never wrapped) whose
    // baseline starts at (x, y).
    void drawTextLine(std::string_view utf8, const Font& font, double x, double y);
    // The font's ascent above the baseline, in user units.
    double fontAscent(const Font& font);
    // How far drawTextLine advances for the text: its typographic width in
    // user units.
    double textWidth(std::string_view utf8, const Font& font);

    // The drawn bitmap as Grey8 (bitmap contexts; nullopt for PDF or when
    // drawing failed). The context is left empty.
    std::optional<Image> takeGreyImage();
    // The finished PDF's bytes (PDF contexts; nullopt otherwise or when
    // writing failed). The context is left empty.
    std::optional<std::string> finishPDF();

    struct Impl;

private:
    explicit DrawingContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::graphics
