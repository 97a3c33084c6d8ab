/*
 * Holds one page layout and funnels its edits through a single path: a setter checks its number,
 * `edit` changes a copy of the layout, and `setLayout` stores the copy and signals only if it
 * differs. Page changes then refit a grid, which can signal a second time. Label moves take
 * another route, through a handler the embedder supplies, and that handler may write back here.
 */
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace brevanto::utility {

namespace {

// A length typed into the editor: finite and within ten metres, as every
// other length the app takes; "inf" and "nan" read as numbers but would be
// stored as the largest whole number there is.
std::optional<double> typedLength(double mm, double lowest) {
    // This has to come before the clamp: NaN compares false with both bounds and would pass
    // through it, and infinity would come out as the maximum.
    if (!std::isfinite(mm)) return std::nullopt;
    // With a lowest of 0.1, typing 0 gives 0.1; with a lowest of 0, -5 gives 0; 20000 gives 10000
    // in either case.
    return std::clamp(mm, lowest, PageLayoutController::maximumLength);
}

} // namespace

PageLayoutController::PageLayoutController(QObject* parent) : QObject(parent) {}

void PageLayoutController::setLayout(const PageLayoutModel& layout) {
    // The equality test ends feedback: a listener that writes back the value it was just shown
    // causes no further signal.
    if (layout == layout_) return;
    layout_ = layout;
    Q_EMIT layoutChanged();
}

void PageLayoutController::setLabelSize(double widthMM, double heightMM) {
    // Both sides are stored before the one signal, so a listener can't see the new width with the
    // old height.
    if (widthMM == labelWidth_ && heightMM == labelHeight_) return;
    labelWidth_ = widthMM;
    labelHeight_ = heightMM;
    Q_EMIT labelSizeChanged();
}

void PageLayoutController::setPreview(const QImage& preview) {
    // Only null after null is skipped. A null image after a real one still signals, so views can
    // drop the old page.
    if (preview.isNull() && preview_.isNull()) return;
    preview_ = preview;
    Q_EMIT previewChanged();
}

void PageLayoutController::usePDFPageSize() {
    if (!pdfPageSize_) return;
    // `edit` replaces `layout_`, so the old preset and orientation must be copied first to tell
    // whether the refit is due.
    const PageLayoutModel before = layout_;
    edit([&](PageLayoutModel& m) { m.matchPageSize(pdfPageSize_->first, pdfPageSize_->second); });
    if (layout_.preset != before.preset || layout_.landscape != before.landscape) refitAfterPageChange();
}

void PageLayoutController::moveLabel(double x, double y) {
    if (moveLabel_) moveLabel_(x, y);
}

PageLayoutController::MoveLabel PageLayoutController::moveByMargins(PageLayoutController* controller) {
    // The handler may outlive the controller; the guarded pointer turns null on destruction and
    // the call then does nothing.
    QPointer<PageLayoutController> guard(controller);
    return [guard](double x, double y) {
        if (!guard) return;
        // Both margins go into one copy, so a diagonal drag step gives one `layoutChanged` and not
        // two.
        PageLayoutModel m = guard->layout();
        m.marginLeft = x;
        m.marginTop = y;
        guard->setLayout(m);
    };
}

template <class F>
void PageLayoutController::edit(F&& change) {
    // The change is made to a copy because `setLayout` compares it with `layout_`; changed in
    // place, the two would be equal and no signal would follow.
    PageLayoutModel m = layout_;
    change(m);
    setLayout(m);
}

void PageLayoutController::refitAfterPageChange() {
    // Must run after the page change is stored, as the fit reads the new page from the copy it is
    // given. A single label is left alone.
    if (!layout_.isSingle()) edit([&](PageLayoutModel& m) { m.fitGrid(labelWidth_, labelHeight_); });
}

void PageLayoutController::setPreset(PageLayoutModel::Preset preset) {
    // Choosing the current preset again stops here, so it doesn't refit a grid that was set by
    // hand.
    if (preset == layout_.preset) return;
    edit([&](PageLayoutModel& m) { m.preset = preset; });
    refitAfterPageChange();
}

void PageLayoutController::setLandscape(bool landscape) {
    if (landscape == layout_.landscape) return;
    edit([&](PageLayoutModel& m) { m.landscape = landscape; });
    refitAfterPageChange();
}

void PageLayoutController::setCustomWidth(double mm) {
    if (auto v = typedLength(mm, minimumPageLength)) edit([&](PageLayoutModel& m) { m.customW = *v; });
}
void PageLayoutController::setCustomHeight(double mm) {
    if (auto v = typedLength(mm, minimumPageLength)) edit([&](PageLayoutModel& m) { m.customH = *v; });
}
void PageLayoutController::turnLeft() {
    // No wrapping is done here: from 0 this hands -90 to `setRotation`.
    edit([&](PageLayoutModel& m) { m.setRotation(m.rotation - 90, labelWidth_, labelHeight_); });
}
void PageLayoutController::turnRight() {
    edit([&](PageLayoutModel& m) { m.setRotation(m.rotation + 90, labelWidth_, labelHeight_); });
}
void PageLayoutController::setScale(int percent) {
    edit([&](PageLayoutModel& m) { m.setScale(percent, labelWidth_, labelHeight_); });
}
void PageLayoutController::setAcross(int count) {
    // 0 becomes 1 and 20 becomes 12, so a grid set here has at least one column.
    edit([&](PageLayoutModel& m) { m.across = std::clamp(count, 1, 12); });
}
void PageLayoutController::setDown(int count) {
    edit([&](PageLayoutModel& m) { m.down = std::clamp(count, 1, 12); });
}
void PageLayoutController::setGapH(double mm) {
    if (auto v = typedLength(mm, -maximumLength)) edit([&](PageLayoutModel& m) { m.gapH = *v; });
}
void PageLayoutController::setGapV(double mm) {
    if (auto v = typedLength(mm, -maximumLength)) edit([&](PageLayoutModel& m) { m.gapV = *v; });
}
void PageLayoutController::setMarginLeft(double mm) {
    if (auto v = typedLength(mm, -maximumLength)) edit([&](PageLayoutModel& m) { m.marginLeft = *v; });
}
void PageLayoutController::setMarginTop(double mm) {
    if (auto v = typedLength(mm, -maximumLength)) edit([&](PageLayoutModel& m) { m.marginTop = *v; });
}
void PageLayoutController::setCrop(const CropInsets& crop) {
    // The four sides are collected first, so one side that is not finite rejects the whole crop
    // and not just itself.
    CropInsets held;
    for (auto [from, to] : {std::pair{crop.l, &held.l}, {crop.t, &held.t}, {crop.r, &held.r}, {crop.b, &held.b}}) {
        const auto v = typedLength(from, 0);
        if (!v) return;
        *to = *v;
    }
    edit([&](PageLayoutModel& m) { m.crop = held; });
}
void PageLayoutController::setLayoutKind(PageLayoutModel::Layout kind) {
    edit([&](PageLayoutModel& m) { m.layout = kind; });
}
void PageLayoutController::fitGrid() {
    edit([&](PageLayoutModel& m) { m.fitGrid(labelWidth_, labelHeight_); });
}

bool PageLayoutController::nudge(NudgeKey key, bool shift) {
    if (!moveLabel_) return false;
    // The target starts from the layout's margins, whatever the handler does with it. At the page
    // edge the handler still runs and the key still counts as taken.
    auto [x, y] = nudgeTarget(layout_, labelWidth_, labelHeight_, key, shift);
    moveLabel_(x, y);
    return true;
}

} // namespace brevanto::utility
