#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"

#include <QPointer>

#include <algorithm>

namespace brevanto::utility {

PageLayoutController::PageLayoutController(QObject* parent) : QObject(parent) {}

void PageLayoutController::setLayout(const PageLayoutModel& layout) {
    if (layout == layout_) return;
    layout_ = layout;
    Q_EMIT layoutChanged();
}

void PageLayoutController::setLabelSize(double widthMM, double heightMM) {
    if (widthMM == labelWidth_ && heightMM == labelHeight_) return;
    labelWidth_ = widthMM;
    labelHeight_ = heightMM;
    Q_EMIT labelSizeChanged();
}

void PageLayoutController::setPreview(const QImage& preview) {
    if (preview.isNull() && preview_.isNull()) return;
    preview_ = preview;
    Q_EMIT previewChanged();
}

void PageLayoutController::usePDFPageSize() {
    if (!pdfPageSize_) return;
    const PageLayoutModel before = layout_;
    edit([&](PageLayoutModel& m) { m.matchPageSize(pdfPageSize_->first, pdfPageSize_->second); });
    if (layout_.preset != before.preset || layout_.landscape != before.landscape) refitAfterPageChange();
}

void PageLayoutController::moveLabel(double x, double y) {
    if (moveLabel_) moveLabel_(x, y);
}

PageLayoutController::MoveLabel PageLayoutController::moveByMargins(PageLayoutController* controller) {
    QPointer<PageLayoutController> guard(controller);
    return [guard](double x, double y) {
        if (!guard) return;
        PageLayoutModel m = guard->layout();
        m.marginLeft = x;
        m.marginTop = y;
        guard->setLayout(m);
    };
}

template <class F>
void PageLayoutController::edit(F&& change) {
    PageLayoutModel m = layout_;
    change(m);
    setLayout(m);
}

void PageLayoutController::refitAfterPageChange() {
    if (!layout_.isSingle()) edit([&](PageLayoutModel& m) { m.fitGrid(labelWidth_, labelHeight_); });
}

void PageLayoutController::setPreset(PageLayoutModel::Preset preset) {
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
    edit([&](PageLayoutModel& m) { m.customW = mm; });
}
void PageLayoutController::setCustomHeight(double mm) {
    edit([&](PageLayoutModel& m) { m.customH = mm; });
}
void PageLayoutController::turnLeft() {
    edit([&](PageLayoutModel& m) { m.setRotation(m.rotation - 90, labelWidth_, labelHeight_); });
}
void PageLayoutController::turnRight() {
    edit([&](PageLayoutModel& m) { m.setRotation(m.rotation + 90, labelWidth_, labelHeight_); });
}
void PageLayoutController::setScale(int percent) {
    edit([&](PageLayoutModel& m) { m.setScale(percent, labelWidth_, labelHeight_); });
}
void PageLayoutController::setAcross(int count) {
    edit([&](PageLayoutModel& m) { m.across = std::clamp(count, 1, 12); });
}
void PageLayoutController::setDown(int count) {
    edit([&](PageLayoutModel& m) { m.down = std::clamp(count, 1, 12); });
}
void PageLayoutController::setGapH(double mm) {
    edit([&](PageLayoutModel& m) { m.gapH = mm; });
}
void PageLayoutController::setGapV(double mm) {
    edit([&](PageLayoutModel& m) { m.gapV = mm; });
}
void PageLayoutController::setMarginLeft(double mm) {
    edit([&](PageLayoutModel& m) { m.marginLeft = mm; });
}
void PageLayoutController::setMarginTop(double mm) {
    edit([&](PageLayoutModel& m) { m.marginTop = mm; });
}
void PageLayoutController::setCrop(const CropInsets& crop) {
    edit([&](PageLayoutModel& m) { m.crop = crop; });
}
void PageLayoutController::setLayoutKind(PageLayoutModel::Layout kind) {
    edit([&](PageLayoutModel& m) { m.layout = kind; });
}
void PageLayoutController::fitGrid() {
    edit([&](PageLayoutModel& m) { m.fitGrid(labelWidth_, labelHeight_); });
}

bool PageLayoutController::nudge(NudgeKey key, bool shift) {
    if (!moveLabel_) return false;
    auto [x, y] = nudgeTarget(layout_, labelWidth_, labelHeight_, key, shift);
    moveLabel_(x, y);
    return true;
}

} // namespace brevanto::utility
