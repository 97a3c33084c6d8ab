#pragma once
// A new PDF drawn page by page in memory, in PDF coordinates (origin at the
// bottom-left corner, y up, one unit per point) like a PDF graphics context.
// Pages of opened documents are redrawn into it as they are, text and vector
// graphics kept, so a page can be stamped or rearranged without turning it
// into a bitmap.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Image.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

class PDFWriter {
public:
    // Every page of the new document has this media box (points); nullopt
    // for a size that is not positive and finite or when cairo refuses it.
    static std::optional<PDFWriter> make(double widthPoints, double heightPoints);

    PDFWriter(PDFWriter&&) noexcept;
    PDFWriter& operator=(PDFWriter&&) noexcept;
    ~PDFWriter();

    void beginPage(); // a fresh page with the default transformation and full alpha
    void endPage();

    void save();
    void restore();
    void translate(double dx, double dy);
    // Counter-clockwise for positive angles, as y points up.
    void rotate(double radians);
    // Intersects the clip with a rectangle in current coordinates.
    void clip(double x, double y, double width, double height);
    // The alpha of what is drawn from now on, limited to 0…1; saved and
    // restored with the state.
    void setAlpha(double alpha);

    // Paints the rectangle with opaque grey (0 black … 1 white).
    void fillRect(double x, double y, double width, double height, double grey);
    // Draws the page as it is shown (its crop box, turned by its /Rotate),
    // one unit per point, its bottom-left corner at the origin, annotations
    // as they print. False when the page cannot be loaded.
    bool drawPage(const Document& document, int index);
    // The bitmap stretched over the rectangle, its top row at the top.
    bool drawImage(const graphics::Image& image, double x, double y, double width, double height);

    // The finished document; nullopt when drawing or writing failed. The
    // writer is empty afterwards.
    std::optional<std::string> finish();

    struct Impl;

private:
    explicit PDFWriter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::pdf
