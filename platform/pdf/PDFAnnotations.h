#pragma once
// Adds annotations to an existing PDF without redrawing it: the pages, their
// content and everything else in the file stay as they were.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/PDFDocument.h"

namespace brevanto::pdf {

// A box on a page as it is shown and rendered (the crop box, with the page's
// /Rotate applied): fractions of the shown width and height, measured from the
// top-left corner, like a box found in a rendered page image.
struct ShownBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A rectangle in the page's own coordinates (PDF points, y upwards).
struct PageRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

struct SquareAnnotation {
    int page = 0;          // from 0
    ShownBox box;
    double borderWidth = 2; // solid border, in points
};

// The document with each square annotation added to its page: /Subtype
// /Square, /Rect in page coordinates, a solid border of `borderWidth`, and a
// transparent colour and interior (empty /C and /IC), so the marks show in an
// annotation list without covering anything. Annotations for pages that do
// not exist are left out. An empty list gives the document rewritten as is.
std::expected<std::string, PDFError> addSquareAnnotations(std::string_view pdfBytes,
                                                          const std::vector<SquareAnnotation>& annotations);

// Where `box` lies in page coordinates for a page whose crop box is
// `cropBox` and whose /Rotate is `rotate` degrees (clockwise; any multiple of
// 90, negative too).
PageRect pageRectForShownBox(const PageRect& cropBox, int rotate, const ShownBox& box);

} // namespace brevanto::pdf
