/*
 * Paints the regions of the page layout as a row of numbered labels and presents them one by one
 * to assistive technologies. Changes of layout, label size, picture or zoom lead to refresh(),
 * which recomputes the regions, sizes the painted widget and asks for a repaint; that widget then
 * calls back into paintCells() with the exposed area. Painting and the accessible objects both
 * take positions from cellRect(), so a label is announced where it is drawn.
 */
#include "BrevantoPrintUtility/pagelayout/ExtractionPreviewStrip.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/pagelayout/PagePicture.h"

namespace brevanto::utility {

namespace {

// Pixel distances shared by cellRect(), paintCells() and the size computed in refresh(). Changing
// how one of them uses these needs the same change in the others, or labels get cut off or
// misplaced.
constexpr double itemGap = 14, padX = 18, padY = 16, numberGap = 4;

} // namespace

// The scrolled surface. It holds nothing but a pointer to the strip, which keeps the regions and
// does the drawing, and it carries no Q_OBJECT, which matters to cellsInterface().
class ExtractionPreviewStrip::Cells : public QWidget {
public:
    explicit Cells(ExtractionPreviewStrip* strip) : strip_(strip) {
        setObjectName(QStringLiteral("extractedLabels"));
        setAccessibleName(localised("Preview"));
    }
    ExtractionPreviewStrip* strip() const { return strip_; }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath back;
        back.addRoundedRect(QRectF(rect()), 10, 10);
        p.fillPath(back, withOpacity(secondaryColour(palette()), 0.07));
        strip_->paintCells(p, event->rect());
    }

private:
    ExtractionPreviewStrip* strip_;
};

namespace {

// One cut label of the strip, an image of its own to assistive
// technologies: "Extracted label 3", where it is drawn.
class CutLabelAccessible final : public QAccessibleInterface {
public:
    // rectOf returns the label's place in the coordinates of cells. It is called at every query
    // rather than stored as a rectangle, so the object stays right after a zoom or a change of
    // label size.
    CutLabelAccessible(QWidget* cells, int index, std::function<QRectF(int)> rectOf)
        : cells_(cells), index_(index), rectOf_(std::move(rectOf)) {}

    bool isValid() const override { return cells_; }
    // The label is only painted and has no QObject behind it, so Qt can't find this interface by
    // object; child() registers it under an id instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return cells_ ? cells_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(cells_.data()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return {};
        return localised("Extracted label %lld", static_cast<long long>(index_ + 1));
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!cells_) return {};
        // Rounds outwards to whole pixels so that the label is fully covered: from 18.4 to 68.4
        // becomes 18 to 69, which is 51 pixels wide.
        const QRect r = rectOf_(index_).toAlignedRect();
        return {cells_->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // visibleRegion() leaves out what the scroll area clips. A label scrolled out of view is
        // therefore offscreen but not invisible, while hiding the whole widget sets both states.
        const bool shown = cells_ && cells_->isVisible() && !cells_->visibleRegion().intersected(
                                                               rectOf_(index_).toAlignedRect()).isEmpty();
        s.invisible = !cells_ || !cells_->isVisible();
        s.offscreen = !shown;
        return s;
    }

private:
    // Turns null when the widget is destroyed, and the methods above test it because a screen
    // reader may still hold this interface then.
    QPointer<QWidget> cells_;
    int index_;
    std::function<QRectF(int)> rectOf_;
};

// The strip's painted row as a list of its cut labels.
class CutLabelsAccessible final : public QAccessibleWidget {
public:
    CutLabelsAccessible(QWidget* cells, ExtractionPreviewStrip* strip)
        : QAccessibleWidget(cells, QAccessible::List), strip_(strip) {}
    ~CutLabelsAccessible() override { forget(); }

    // Counted from the strip's current regions, so it can differ from ids_ until child() next
    // brings the list into line.
    int childCount() const override { return strip_ ? static_cast<int>(strip_->regions().size()) : 0; }
    // Labels are made on first request and remembered by id, with 0 for one not made yet. The list
    // is discarded only when the count differs; if regions merely move, the old objects still
    // serve, since they ask for their rectangle each time.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (ids_.size() != static_cast<std::size_t>(childCount())) {
            // The regions changed since: the labels are made anew.
            forget();
            ids_.assign(static_cast<std::size_t>(childCount()), 0);
        }
        QAccessible::Id& id = ids_[static_cast<std::size_t>(index)];
        if (id == 0) {
            QPointer<ExtractionPreviewStrip> strip = strip_;
            // Registering passes the new object to Qt's accessibility cache, which owns it from
            // then on. It has to be removed by its id, as forget() does, and not with delete.
            id = QAccessible::registerAccessibleInterface(new CutLabelAccessible(
                widget(), index, [strip](int i) { return strip ? strip->cellRect(i) : QRectF(); }));
        }
        return QAccessible::accessibleInterface(id);
    }
    // Searches only the labels already made; one that was never requested can't be passed in. An
    // unknown interface gives -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < ids_.size(); ++i)
            if (ids_[i] != 0 && QAccessible::accessibleInterface(ids_[i]) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        if (!strip_) return nullptr;
        // The point arrives in screen coordinates and cellRect() works in those of the widget. A
        // point in a gap, in the padding or on a number belongs to no label and gives null.
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (strip_->cellRect(i).contains(at)) return child(i);
        return nullptr;
    }

private:
    // Deletes the registered labels and empties the list, so the next child() call sees a
    // different count and starts afresh. The destructor needs it too, or the labels would stay in
    // Qt's cache after their list is gone.
    void forget() const {
        for (QAccessible::Id id : ids_)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

    QPointer<ExtractionPreviewStrip> strip_;
    // Mutable because child() is const in Qt's interface but fills this list as it is asked.
    mutable std::vector<QAccessible::Id> ids_;
};

} // namespace

QAccessibleInterface* ExtractionPreviewStrip::cellsInterface(const QString& className, QObject* object) {
    // As Cells has no Q_OBJECT, Qt reports its class as plain QWidget, and that is the name to
    // test for. Other widgets arrive under the same name, so the cast picks out Cells; null leaves
    // the rest to Qt's other factories.
    if (className != QLatin1String("QWidget")) return nullptr;
    auto* cells = dynamic_cast<Cells*>(object);
    return cells ? new CutLabelsAccessible(cells, cells->strip()) : nullptr;
}

ExtractionPreviewStrip::ExtractionPreviewStrip(PageLayoutController* layout, QWidget* parent)
    : QWidget(parent), layout_(layout) {
    setObjectName(QStringLiteral("extractionPreviewStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new CaptionLabel(localised("Preview")), 0, Qt::AlignVCenter);
    header->addStretch(1);
    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("previewLabelCount"));
    count_->setTextFormat(Qt::PlainText);
    count_->setFont(textStyleFont(TextStyle::caption));
    setForeground(count_, ViewColour::secondary);
    header->addWidget(count_, 0, Qt::AlignVCenter);
    auto* zoom = new QWidget;
    zoom->setObjectName(QStringLiteral("previewSize"));
    zoom->setAccessibleName(localised("Preview size"));
    auto* zoomRow = new QHBoxLayout(zoom);
    zoomRow->setContentsMargins(0, 0, 0, 0);
    zoomRow->setSpacing(4);
    zoomRow->addWidget(new SymbolLabel(QStringLiteral("minus.magnifyingglass"), 12, ViewColour::secondary));
    slider_ = new QSlider(Qt::Horizontal);
    slider_->setObjectName(QStringLiteral("previewSizeSlider"));
    slider_->setAccessibleName(localised("Preview size"));
    // The slider counts in whole percent because QSlider holds integers; a value of 150 stands for
    // a zoom of 1.5.
    slider_->setRange(50, 200);
    slider_->setValue(100);
    slider_->setFixedWidth(90);
    zoomRow->addWidget(slider_);
    zoomRow->addWidget(new SymbolLabel(QStringLiteral("plus.magnifyingglass"), 12, ViewColour::secondary));
    header->addWidget(zoom, 0, Qt::AlignVCenter);
    column->addLayout(header);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("previewScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // refresh() sets the size of the cells itself. If the scroll area resized them to its
    // viewport, a long row would be squeezed and never scroll.
    scroll_->setWidgetResizable(false);
    // Factories are global to the process, so the static makes the installation happen once,
    // however many strips are created.
    static const bool exposed = [] {
        QAccessible::installFactory(&ExtractionPreviewStrip::cellsInterface);
        return true;
    }();
    (void)exposed;
    cells_ = new Cells(this);
    scroll_->setWidget(cells_);
    column->addWidget(scroll_);

    dropHint_ = new QLabel(localised("Drop a PDF above to see the labels cut from it."));
    dropHint_->setObjectName(QStringLiteral("previewDropHint"));
    dropHint_->setTextFormat(Qt::PlainText);
    dropHint_->setWordWrap(true); // in a narrow sheet a line of its own would widen it
    dropHint_->setFont(textStyleFont(TextStyle::caption));
    setForeground(dropHint_, ViewColour::secondary);
    column->addWidget(dropHint_);

    // Connected after the widgets exist. The setValue(100) above thus can't reach setZoom(), whose
    // refresh() needs the cells and the drop hint.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) { setZoom(v / 100.0); });
    connect(layout_, &PageLayoutController::layoutChanged, this, &ExtractionPreviewStrip::refresh);
    connect(layout_, &PageLayoutController::labelSizeChanged, this, &ExtractionPreviewStrip::refresh);
    connect(layout_, &PageLayoutController::previewChanged, this, &ExtractionPreviewStrip::refresh);
    refresh();
}

void ExtractionPreviewStrip::setZoom(double zoom) {
    zoom = std::clamp(zoom, strip::minSize, strip::maxSize);
    // Ends the loop between slider and zoom, as setting the slider calls this method again. From
    // code, setZoom(1.234) moves a slider standing elsewhere to 123, which calls back with 1.23,
    // and that whole percent is what remains in size_.
    if (zoom == size_) return;
    size_ = zoom;
    const int v = static_cast<int>(std::lround(zoom * 100));
    if (slider_->value() != v) slider_->setValue(v);
    refresh();
}

// Both sides are multiplied by the same number of pixels per millimetre, so the label keeps its
// proportions at every zoom.
QSizeF ExtractionPreviewStrip::cellSize() const {
    const double lw = layout_->labelWidthMM(), lh = layout_->labelHeightMM();
    const double f = strip::cellScale(lw, lh, size_);
    return {lw * f, lh * f};
}

// With cells 100 pixels wide, the label at index 2 starts at 18 + 2 × 114 = 246.
QRectF ExtractionPreviewStrip::cellRect(int i) const {
    const QSizeF cell = cellSize();
    return {padX + i * (cell.width() + itemGap), padY, cell.width(), cell.height()};
}

void ExtractionPreviewStrip::refresh() {
    regions_ = strip::regions(layout_->layout(), layout_->labelWidthMM(), layout_->labelHeightMM());
    count_->setText(QString::fromStdString(labelCountText(static_cast<long long>(regions_.size()))));
    dropHint_->setVisible(!layout_->hasPreview());
    const QSizeF cell = cellSize();
    const int n = static_cast<int>(regions_.size());
    const double numberHeight = QFontMetricsF(textStyleFont(TextStyle::caption2)).height();
    // Three cells of 100 pixels give 36 + 300 + 28 = 364. With no regions, max() keeps the gap
    // term at 0 where it would be -14.
    const double w = 2 * padX + n * cell.width() + std::max(0, n - 1) * itemGap;
    const double h = 2 * padY + cell.height() + numberGap + numberHeight;
    // At least as wide as the viewport, so that the rounded background fills the strip even when
    // there are few labels.
    cells_->resize(std::max(static_cast<int>(std::ceil(w)), scroll_->viewport()->width()),
                   static_cast<int>(std::ceil(h)));
    // Room for the horizontal scroll bar is always included, so its appearance neither covers the
    // numbers nor changes the strip's height.
    scroll_->setFixedHeight(cells_->height() + scroll_->horizontalScrollBar()->sizeHint().height());
    // Needed besides the resize: a new picture or moved regions can leave the size as it was, and
    // then nothing else would cause a repaint.
    cells_->update();
    // The cut labels a screen reader lists may have come or gone.
    QAccessibleEvent reordered(cells_, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&reordered);
}

void ExtractionPreviewStrip::paintCells(QPainter& p, const QRect& exposed) {
    const PageLayoutModel& m = layout_->layout();
    const double lw = layout_->labelWidthMM(), lh = layout_->labelHeightMM();
    const double f = strip::cellScale(lw, lh, size_);
    const QSizeF cell = cellSize();
    const QImage& picture = layout_->preview();
    const QColor secondary = secondaryColour(palette());
    p.setFont(textStyleFont(TextStyle::caption2));
    // Counts the labels drawn in this pass alone, not the total over several paints.
    painted_ = 0;
    // Only the items the exposed area shows: the first from its left edge.
    const double pitch = cell.width() + itemGap;
    const int n = static_cast<int>(regions_.size());
    // With cells of 100 pixels the pitch is 114, so an exposed area starting at 250 begins with
    // index 2, since 232 / 114 is just over 2. Inside the left padding the quotient is negative,
    // and max() brings it back to 0.
    const int first = std::max(0, static_cast<int>(std::floor((exposed.left() - padX) / pitch)));
    for (int i = first; i < n; ++i) {
        const QRectF box = cellRect(i);
        // Boxes run from left to right, so once one lies past the exposed area all later ones do
        // too.
        if (box.left() > exposed.right()) break;
        const auto& r = regions_[static_cast<std::size_t>(i)];
        ++painted_;
        // The shadow, then the label: white, the page picture placed by the
        // region, clipped to the label and outlined.
        p.fillRect(box.translated(0, 1).adjusted(-1, 0, 1, 1), withOpacity(Qt::black, 0.12));
        p.fillRect(box, Qt::white);
        if (!picture.isNull()) {
            // k is the region's scale as a factor, and mk turns hundredths of a millimetre on the
            // page into pixels. With f = 4 and a scale of 50, k is 0.5 and mk is 0.02, so a crop
            // of 1000, or 10 mm, takes away 20 pixels.
            const double k = static_cast<double>(r.scale) / 100, mk = f * k / 100;
            const QRectF page(0, 0, m.pageWidth() * f * k, m.pageHeight() * f * k);
            // A negative crop counts as 0, so the kept area never grows beyond the page.
            auto inset = [&](std::int64_t v) { return std::max<double>(0, static_cast<double>(v) * mk); };
            const QRectF kept = page.adjusted(inset(r.cropLeft), inset(r.cropTop), -inset(r.cropRight),
                                              -inset(r.cropBottom));
            p.save();
            // This clip is set before the painter is moved, so it stays fixed to the label. The
            // second one, set after the rotation, turns with the page, and intersecting them
            // leaves only uncropped page inside the label.
            p.setClipRect(box);
            // The offset is measured on the label, so it is scaled by f alone and not by the
            // region's scale. Moving before rotating makes the page turn about that offset point;
            // the other order would swing the offset round as well.
            p.translate(box.topLeft() + QPointF(static_cast<double>(r.offsetX) / 100 * f,
                                                static_cast<double>(r.offsetY) / 100 * f));
            p.rotate(static_cast<double>(r.rotation));
            p.setClipRect(kept, Qt::IntersectClip);
            drawPagePicture(p, picture, m.pageWidth(), m.pageHeight(), page);
            // Drops the clip, shift and rotation, because the outline and the number below are
            // placed in the strip's own coordinates, and the number lies outside the label.
            p.restore();
        }
        p.setPen(QPen(withOpacity(secondary, 0.4), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        p.setPen(secondary);
        // The box is taller than the text needs, but top alignment keeps the number right under
        // the label. Counting from 1 matches the accessible name of the same label.
        p.drawText(QRectF(box.left(), box.bottom() + numberGap, box.width(), 40), Qt::AlignHCenter | Qt::AlignTop,
                   QString::number(i + 1));
    }
}

} // namespace brevanto::utility
