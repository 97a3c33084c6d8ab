#pragma once
// The layout being edited, as its embedder (the extraction assistant, the
// setup assistant) owns it: the PageLayoutModel value, the label size it is
// edited for, the rendered PDF page, and what moving the label does. The
// page layout editor and its diagram read it and write every change through
// it; the embedder reads `layout()` when it saves and may set it at any time.
//
// Every editing operation reads the current layout, applies one field
// assignment or one model operation (with the label size where it needs
// one) and writes the whole layout back; `layoutChanged` follows each real
// change.
#include <QImage>
#include <QObject>

#include <functional>
#include <optional>
#include <utility>

#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutModel.h"

namespace brevanto::utility {

class PageLayoutController : public QObject {
    Q_OBJECT
public:
    using MoveLabel = std::function<void(double x, double y)>;

    explicit PageLayoutController(QObject* parent = nullptr);

    const PageLayoutModel& layout() const { return layout_; }
    void setLayout(const PageLayoutModel& layout);

    double labelWidthMM() const { return labelWidth_; }
    double labelHeightMM() const { return labelHeight_; }
    void setLabelSize(double widthMM, double heightMM);

    // The page rendered at 5 px/mm; null while no PDF was read.
    const QImage& preview() const { return preview_; }
    bool hasPreview() const { return !preview_.isNull(); }
    void setPreview(const QImage& preview);

    // The page size (mm) the PDF was analysed with; "Use the PDF's page
    // size" puts it back after a size was set by hand.
    using PageSize = std::pair<double, double>;
    const std::optional<PageSize>& pdfPageSize() const { return pdfPageSize_; }
    void setPDFPageSize(std::optional<PageSize> size) { pdfPageSize_ = size; }
    // The PDF's page size again, the grid refitted as a page change does.
    void usePDFPageSize();

    // What dragging or nudging the label does; none: the label stays put
    // (the diagram takes no label drags and arrow keys pass on).
    void setMoveLabel(MoveLabel move) { moveLabel_ = std::move(move); }
    bool canMoveLabel() const { return static_cast<bool>(moveLabel_); }
    void moveLabel(double x, double y);
    // The usual embedder's handler: the label's corner becomes the margins.
    static MoveLabel moveByMargins(PageLayoutController* controller);

    // Derived values of the editor.
    PageLayoutModel::Size labelFootprint() const { return layout_.labelFootprint(labelWidth_, labelHeight_); }
    bool labelsFit() const { return layout_.labelsFit(labelWidth_, labelHeight_); }

    // The editor's controls. A length that is not finite changes nothing;
    // one beyond ten metres either way is held at it, a page side at no less
    // than a tenth of a millimetre and a crop inset at no less than none.
    static constexpr double maximumLength = 10'000;
    static constexpr double minimumPageLength = 0.1;
    void setPreset(PageLayoutModel::Preset preset); // refits a grid
    void setLandscape(bool landscape);              // refits a grid
    void setCustomWidth(double mm);
    void setCustomHeight(double mm);
    void turnLeft();
    void turnRight();
    void setScale(int percent);
    void setAcross(int count); // 1…12
    void setDown(int count);
    void setGapH(double mm);
    void setGapV(double mm);
    void setMarginLeft(double mm);
    void setMarginTop(double mm);
    void setCrop(const CropInsets& crop);
    void resetCrop() { setCrop({}); }
    void setLayoutKind(PageLayoutModel::Layout kind);
    void fitGrid();
    // An arrow key while the diagram has focus; false (not handled) without
    // a move handler.
    bool nudge(NudgeKey key, bool shift);

Q_SIGNALS:
    void layoutChanged();
    void labelSizeChanged();
    void previewChanged();

private:
    template <class F>
    void edit(F&& change);
    void refitAfterPageChange();

    PageLayoutModel layout_;
    double labelWidth_ = 101.6;
    double labelHeight_ = 152.4;
    QImage preview_;
    std::optional<PageSize> pdfPageSize_;
    MoveLabel moveLabel_;
};

} // namespace brevanto::utility
