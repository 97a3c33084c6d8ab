#pragma once
// The editable form of one extraction group: a page (preset or custom,
// upright or landscape), one label or a grid of labels on it, turned in
// quarter turns, scaled and cropped, and whether the group becomes a paper
// size of the printer or a printer of its own. It converts to and from the
// ExtractionGroupConfig the print server cuts pages by, and takes over what
// the label finder found. A plain value: lengths in millimetres, the stored
// records in hundredths of a millimetre; every conversion saturates, so no
// value from a stored group or a drag can stop the program.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BrevantoPrintUtility/pagelayout/PDFPageAnalysis.h"
#include "shared-model/ExtractionGroupConfig.h"

namespace brevanto::utility {

// What is cut off a label's left, top, right and bottom edges.
struct CropInsets {
    double l = 0;
    double t = 0;
    double r = 0;
    double b = 0;

    bool isZero() const { return l == 0 && t == 0 && r == 0 && b == 0; }
    // Limited to a label of width × height (in the insets' unit), keeping at
    // least one unit of it each way.
    CropInsets clamped(double width, double height) const;
    friend bool operator==(const CropInsets&, const CropInsets&) = default;
};

struct LayoutGrid {
    double left = 0;
    double top = 0;
    int across = 1;
    int down = 1;
    double gapH = 0;
    double gapV = 0;
    friend bool operator==(const LayoutGrid&, const LayoutGrid&) = default;
};

// The grid the label's copies form, when they form one fully: at most
// 12 × 12, evenly spaced within 3 mm. `w` and `h` are the label's page size.
std::optional<LayoutGrid> gridFromOrigins(const std::vector<FoundOrigin>& origins, double w, double h);

struct PageLayoutModel {
    enum class Preset { a4, letter, a5, a6, custom };
    enum class Layout { several, single };

    Preset preset = Preset::a4;
    bool landscape = false;
    double customW = 210;
    double customH = 297;
    Layout layout = Layout::several;
    int rotation = 0; // degrees, 0…359
    int scale = 100;  // percent, 10…400
    CropInsets crop;
    int across = 1;
    int down = 1;
    double marginLeft = 0;
    double marginTop = 0;
    double gapH = 0;
    double gapV = 0;
    bool installAsSize = true;

    friend bool operator==(const PageLayoutModel&, const PageLayoutModel&) = default;

    static constexpr std::array<Preset, 5> allPresets{Preset::a4, Preset::letter, Preset::a5, Preset::a6,
                                                      Preset::custom};
    static std::string_view rawValue(Preset p);
    static std::optional<Preset> presetFromRawValue(std::string_view raw);
    // The display name; "Custom" is translated.
    static std::string title(Preset p);

    double pageWidth() const;
    double pageHeight() const;
    // The preset's title, or the page's size as the app names a size for a
    // custom one ("150 × 100 mm", in the interface language's notation).
    std::string pageSizeText() const;
    // What the layout is, in sentences of the interface language: "6 labels
    // per A4 page, in columns × rows: 2 × 3. Labels turned by 90°. Labels
    // scaled to 50%." (the turn and the scale only where they are set).
    std::string layoutSummary() const;
    // The layout and how it installs: "… Installs as a paper size."
    std::string summary() const;
    // "Installs as a paper size." / "Installs as a separate printer."
    static std::string installsAsText(bool asSize);

    bool isSingle() const { return layout == Layout::single; }
    int columns() const { return isSingle() ? 1 : across; }
    int rows() const { return isSingle() ? 1 : down; }
    int labelCount() const { return columns() * rows(); }

    struct Size {
        double width = 0;
        double height = 0;
    };
    // What one label of LW × LH covers on the page: turned, then divided by
    // the scale (below 2 % counts as 1 %).
    Size labelFootprint(double labelWidth, double labelHeight) const;

    void matchPageSize(double width, double height);
    void fitGrid(double labelWidth, double labelHeight);
    double neededWidth(double labelWidth, double labelHeight) const;
    double neededHeight(double labelWidth, double labelHeight) const;
    // Whether the labels stay on the page, within 0.01 mm.
    bool labelsFit(double labelWidth, double labelHeight) const;
    void setRotation(int degrees, double labelWidth, double labelHeight);
    void setScale(int percent, double labelWidth, double labelHeight);
    // True when the analysis found a label.
    bool applyAnalysis(const PDFPageAnalysis& analysis, double labelWidth, double labelHeight);

    // Label size in hundredths of a millimetre; without a name the group is
    // named after the page and grid ("A4 2×3").
    model::ExtractionGroupConfig makeExtractionGroup(std::int64_t labelWidth, std::int64_t labelHeight,
                                                     std::optional<std::string> name = std::nullopt) const;
    static PageLayoutModel fromExtractionGroup(const model::ExtractionGroupConfig& group);
    // Whether storing the layout read from the group gives its regions back
    // (same count, size, scale and turn; places and crops within 3/100 mm).
    static bool isRegularGroup(const model::ExtractionGroupConfig& group);

private:
    void keepCentre(Size before, double labelWidth, double labelHeight);
};

// v rounded to hundredths' whole numbers, saturating at the ends of int64.
std::int64_t saturatingRound(double v);
// a + b of stored values, saturating.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b);
// "%g" of v rounded to 0.1 (halves away from zero), without the locale: for
// names that are stored.
std::string formatTenths(double v);
// The same number as the user reads it, in the interface language's
// notation ("101,6" in German), as the app writes a size's lengths.
std::string shownTenths(double v);

} // namespace brevanto::utility
