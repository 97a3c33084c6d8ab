#pragma once
// Where the expected label lies on the first page of a PDF: its top-left
// corner, whether it lies turned by a quarter turn, how much the page was
// shrunk or enlarged, and where further copies lie. A pure function of the
// file and the label size; no widgets, no shared state, so it runs on any
// thread. Lengths are millimetres from the page's top-left corner.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/graphics/Image.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::utility {

struct FoundOrigin {
    double x = 0;
    double y = 0;
    friend bool operator==(const FoundOrigin&, const FoundOrigin&) = default;
};

struct FoundLabel {
    double x = 0;
    double y = 0;
    bool rotated = false;
    int scale = 100; // percent: the page enlarged by this reaches the expected label size
    std::vector<FoundOrigin> origins; // every copy, this one included, by y then x
    friend bool operator==(const FoundLabel&, const FoundLabel&) = default;
};

// The tight box around one group of inked pixels (0.2 mm a pixel).
struct InkBox {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    friend bool operator==(const InkBox&, const InkBox&) = default;
};

struct PDFPageAnalysis {
    double pageWidth = 0;  // mm, the page as shown (crop box, turned by its /Rotate)
    double pageHeight = 0;
    // The page in colour at 5 px/mm (BGRA premultiplied); absent when it
    // could not be rendered.
    std::optional<graphics::Image> preview;
    std::optional<FoundLabel> label;

    static constexpr double pixelsPerMM = 5;
    // A page of this many pixels or more is not rendered.
    static constexpr std::int64_t pixelLimit = 60'000'000;

    // Nothing when the file yields no usable first page (not a PDF, no
    // pages, a side of 1 mm or less).
    static std::optional<PDFPageAnalysis> analyse(const std::filesystem::path& file, double labelWidthMM,
                                                  double labelHeightMM);

    // The pixel size of a page at 5 px/mm; nothing when it is not positive,
    // cannot be represented, or reaches the pixel limit.
    static std::optional<std::pair<int, int>> pixelSize(double pageWidthMM, double pageHeightMM);

    struct Rendered {
        graphics::Image grey;    // W × H, 0 black … 255 white
        graphics::Image preview; // W × H colour
    };
    // The first page drawn to fill W × H pixels; nothing when the colour
    // bitmap cannot be made.
    static std::optional<Rendered> renderPage(const pdf::Document& document, int width, int height);

    static std::optional<FoundLabel> findLabel(std::span<const std::uint8_t> grey, int width, int height,
                                               double labelWidth, double labelHeight, double pageWidth,
                                               double pageHeight);

    // The ink grid: one flag per 10 × 10 pixel cell, row-major.
    struct InkGrid {
        int columns = 0;
        int rows = 0;
        std::vector<std::uint8_t> cells;
        static InkGrid of(std::span<const std::uint8_t> grey, int width, int height);
        bool at(int c, int r) const { return cells[static_cast<std::size_t>(r) * columns + c] != 0; }
    };
    static std::vector<InkBox> inkComponents(bool bridged, const InkGrid& grid, std::span<const std::uint8_t> grey,
                                             int width, int height);
    static std::optional<std::pair<InkBox, bool>> matchExactSize(std::span<const InkBox> boxes, double labelWidth,
                                                                 double labelHeight);
    struct ScaledMatch {
        InkBox box;
        bool turned = false;
        int scale = 100;
    };
    static std::optional<ScaledMatch> matchScaledSize(std::span<const InkBox> boxes, double labelWidth,
                                                      double labelHeight);
};

// v rounded to the nearest 0.5, halves away from zero.
double roundToHalf(double v);

} // namespace brevanto::utility
