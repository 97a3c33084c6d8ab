#pragma once
// The page diagram without its pixels: where the page, its labels and the
// crop handles lie at a drawing scale, what a point hits (the crop handles
// first), and what a drag does. Every change of a drag starts again from the
// values saved when the drag began, is clamped onto the page and snapped to
// half a millimetre. Lengths are millimetres on the page; the drawing and
// hit areas are in points of the widget.
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"

namespace brevanto::utility {

struct DiagramRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool contains(double px, double py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    DiagramRect grown(double d) const { return {x - d, y - d, w + 2 * d, h + 2 * d}; }
    friend bool operator==(const DiagramRect&, const DiagramRect&) = default;
};

class PageDiagramGeometry {
public:
    // Drawing order: later handles lie on top.
    enum class Handle { left, right, top, bottom, topLeft, topRight, bottomLeft, bottomRight };
    static constexpr std::array<Handle, 8> allHandles{Handle::left,    Handle::right,    Handle::top,
                                                      Handle::bottom,  Handle::topLeft,  Handle::topRight,
                                                      Handle::bottomLeft, Handle::bottomRight};
    enum class GapRole { none, column, row };

    struct Input {
        double pageW = 210, pageH = 297;
        double labelW = 100, labelH = 150; // one label's footprint on the page
        int across = 1, down = 1;
        double marginLeft = 0, marginTop = 0;
        double gapH = 0, gapV = 0;
        CropInsets crop;
    };
    struct Callbacks {
        std::function<void(double x, double y)> onMove;
        std::function<void(CropInsets)> onCrop;
        std::function<void(double)> onGapH;
        std::function<void(double)> onGapV;
        std::function<void()> onTouch;
    };

    Input input;
    Callbacks callbacks;

    // Points per millimetre that fit the page into the space given; a page
    // side of 1 mm or less counts as 1 mm.
    static double drawingScale(double availableW, double availableH, double pageW, double pageH);
    // The page centred in the space given, in points.
    DiagramRect pageRect(double availableW, double availableH) const;

    int labelCount() const { return std::max(0, input.across) * std::max(0, input.down); }
    // Top-left corner of label i (row by row), mm from the page's corner.
    std::pair<double, double> labelOrigin(int i) const;
    // Whether the label stays on the page within 0.01 mm (tinted red if not).
    bool labelFits(int i) const;
    GapRole gapRole(int i) const;
    // Whether the label takes drags at all.
    bool labelDraggable(int i) const;
    CropInsets clampedCrop() const { return input.crop.clamped(input.labelW, input.labelH); }
    bool showsCropHandles() const { return static_cast<bool>(callbacks.onCrop) && labelDraggable(0); }
    // A handle's rectangle in points from label 0's top-left corner.
    DiagramRect handleRect(Handle h, double scale) const;

    struct Hit {
        enum class Kind { none, label, handle } kind = Kind::none;
        int label = -1;
        Handle handle = Handle::left;
    };
    // What a point of the widget (in points, `page` from pageRect) hits: a
    // crop handle of label 0 within its grown hit area first, then the
    // topmost draggable label, only inside the page.
    Hit hitTest(double px, double py, const DiagramRect& page, double scale) const;

    // A drag's translation is in millimetres (points ÷ scale).
    void dragLabelChanged(int label, double dx, double dy);
    void dragLabelEnded();
    void dragCropChanged(Handle h, double dx, double dy);
    void dragCropEnded();
    bool dragging() const { return dragStart_ || gapStart_ || cropStart_; }

private:
    std::optional<std::pair<double, double>> dragStart_;
    std::optional<double> gapStart_;
    std::optional<CropInsets> cropStart_;
};

} // namespace brevanto::utility
