/*
 * Edits the draft's region moves through a list of rows and a canvas, and keeps no copy of the
 * regions: buttons and drags change the draft through the controller, whose draftChanged signal
 * runs sync to refresh rows and canvas. The selection is an index into that list; it decides which
 * region the canvas drags and which earlier moves the backdrop applies. A press on the canvas
 * picks source or destination, mouse moves hand the sheet positions measured from that press, and
 * the release ends the drag so that the next one starts afresh.
 */
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/actions/ActionsEditorController.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "BrevantoPrintUtility/actions/PageCanvasGeometry.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/actions/RegionEditing.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

namespace {

const QStringList pageSuffixes{"pdf", "png", "jpg", "jpeg", "tiff"};

// One region of the list: symbol and name on the card surface, marked when
// selected.
class RegionRow : public QPushButton {
public:
    // A row is built for one state: paintEvent draws from `shown_` and `selected_`, which nothing
    // changes later, so a new name or selection needs a new row from rebuildRows.
    RegionRow(const QString& name, bool selected) : shown_(shownName(name)), selected_(selected) {
        setObjectName(QStringLiteral("regionRow"));
        // A button's text makes the letter after "&" an Alt shortcut: the
        // name's own "&" is escaped there, and drawn (and announced) as it
        // stands.
        setText(shownMenuName(name));
        setAccessibleName(shown_);
        setCheckable(true);
        setChecked(selected);
        setFlat(true);
        setMinimumHeight(34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        paintCardSurface(p, r, palette(), selected_ ? 1 : 0, 8);
        const QColor tint = selected_ ? accentColour(palette()) : secondaryColour(palette());
        p.drawPixmap(QPointF(r.left() + 8, r.center().y() - 8),
                     symbolPixmap(QStringLiteral("rectangle.dashed"), 16, tint, devicePixelRatioF()));
        p.setPen(palette().color(QPalette::Text));
        // The name starts 32 in, past the margin and the symbol, and stops 8 short of the right
        // edge, hence the 40 taken off for eliding. A row 202 wide has an r of 200 and leaves 160
        // for the name.
        p.drawText(r.adjusted(32, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fontMetrics().elidedText(shown_, Qt::ElideRight, int(r.width()) - 40));
    }

private:
    QString shown_;
    bool selected_;
};

} // namespace

RegionEditorSheet::RegionEditorSheet(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                                     QWidget* parent)
    : QDialog(parent), controller_(controller), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("regionEditorSheet"));
    setWindowTitle(localised("Move PDF Regions"));
    fitToScreen(this, QSize(920, 640), QSize(920, 640), true);
    load_ = labelledButton(localised("Load PDF…"), QStringLiteral("loadPageButton"));
    connect(load_, &QPushButton::clicked, this, &RegionEditorSheet::chooseFile);
    QSplitter* split = canvasEditorFrame(this, QStringLiteral("region"),
                                         new PanelHeader(QStringLiteral("rectangle.dashed"), localised("Move PDF Regions"),
                                                         localised("Pick part of the page and move it somewhere else.")),
                                         {load_});

    auto* sidebar = new QWidget;
    sidebar->setObjectName(QStringLiteral("regionSidebar"));
    sidebar->setFixedWidth(230);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(14, 14, 14, 14);
    side->setSpacing(10);
    auto* heading = new CaptionLabel(localised("Regions"));
    heading->setObjectName(QStringLiteral("regionsCaption"));
    side->addWidget(heading);
    auto* listScroll = new QScrollArea;
    listScroll->setObjectName(QStringLiteral("regionList"));
    listScroll->setWidgetResizable(true);
    listScroll->setFrameShape(QFrame::NoFrame);
    auto* listContent = new QWidget;
    rows_ = new QVBoxLayout(listContent);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(6);
    // The note stays in the layout for good: rebuildRows inserts the rows above it and only
    // switches its visibility. The stretch below keeps a short list at the top.
    empty_ = noteLabel(localised("No regions yet"), QStringLiteral("noRegionsLabel"));
    rows_->addWidget(empty_);
    rows_->addStretch(1);
    listScroll->setWidget(listContent);
    side->addWidget(listScroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    add_ = labelledButton(localised("Add"), QStringLiteral("addRegionButton"));
    add_->setIcon(symbolIcon(QStringLiteral("plus"), 13, ViewColour::text));
    remove_ = labelledButton(localised("Remove"), QStringLiteral("removeRegionButton"));
    remove_->setIcon(symbolIcon(QStringLiteral("minus"), 13, ViewColour::text));
    connect(add_, &QPushButton::clicked, this, &RegionEditorSheet::addRegion);
    connect(remove_, &QPushButton::clicked, this, &RegionEditorSheet::removeRegion);
    buttons->addWidget(add_, 1);
    buttons->addWidget(remove_, 1);
    side->addLayout(buttons);
    split->addWidget(sidebar);

    canvas_ = new RegionCanvas(this);
    pane_ = new CanvasPane(canvas_, QStringLiteral("regionCanvasScroll"), [this](QSize s) { canvas_->setViewport(s); });
    split->addWidget(pane_);
    split->setStretchFactor(1, 1);

    connect(controller_, &ActionsEditorController::draftChanged, this, &RegionEditorSheet::sync);
    sync();
}

double RegionEditorSheet::zoom() const { return pane_->zoom(); }

ZoomBar* RegionEditorSheet::zoomBar() const { return pane_->zoomBar(); }

QList<QPushButton*> RegionEditorSheet::regionRows() const {
    QList<QPushButton*> out;
    for (int i = 0; i < rows_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(rows_->itemAt(i)->widget())) out << b;
    return out;
}

// Null without a selection, and also when the index lies past the end of a list that has shrunk.
// The pointer leads into the draft's own vector, so it must not be used after an edit that adds or
// removes regions.
const model::MoveRegion* RegionEditorSheet::selectedRegion() const {
    const auto& regions = controller_->draft().rgnRegions;
    if (!selected_ || *selected_ >= regions.size()) return nullptr;
    return &regions[*selected_];
}

void RegionEditorSheet::rebuildRows() {
    for (QPushButton* row : regionRows()) {
        rows_->removeWidget(row);
        // Deleted later because a click on a row runs select, sync and this method while that row
        // is still emitting its signal. Taking it out of the layout first keeps regionRows from
        // returning it meanwhile.
        row->deleteLater();
    }
    const auto& regions = controller_->draft().rgnRegions;
    for (std::size_t i = 0; i < regions.size(); ++i) {
        auto* row = new RegionRow(QString::fromStdString(regions[i].name), selected_ == i);
        // The captured index stays right because a change to the ids, names or their order alters
        // the key in sync, which then builds new rows.
        connect(row, &QPushButton::clicked, this, [this, i] { select(i); });
        rows_->insertWidget(int(i), row);
    }
    rowCount_ = regions.size();
    empty_->setVisible(regions.empty());
}

// The key holds the selection, then a line with id and name for each region, so with two regions
// and the second selected it is "1" and two lines. `rowsKey_` starts as "none", which differs from
// the "-" of an empty, unselected list, so the first call builds the rows in every case.
void RegionEditorSheet::sync() {
    // Drags change only numbers: the rows stay as they are.
    QString key = selected_ ? QString::number(*selected_) : QStringLiteral("-");
    for (const auto& r : controller_->draft().rgnRegions) key += u'\n' + QString::fromStdString(r.id + r.name);
    if (key != rowsKey_) {
        rowsKey_ = key;
        rebuildRows();
    }
    remove_->setEnabled(selected_.has_value());
    canvas_->update();
}

// The selected region is left to paintEvent, which draws it live on top. A drag changes only that
// region, so the backdrop stays valid throughout. With index 2 selected, regions 0 and 1 can go
// into it. Without a page the picture is cleared and no render is counted.
void RegionEditorSheet::refreshBackdrop() {
    if (pageImage_.isNull()) {
        backdrop_ = QImage();
        return;
    }
    backdrop_ = previewRegionMoves(pageImage_, backdropRegions(controller_->draft().rgnRegions, selected_));
    ++backdropRenders_;
    canvas_->update();
}

void RegionEditorSheet::chooseFile() {
    if (!chooser_) return;
    // The path may arrive after the sheet has been destroyed; the QPointer is then null and the
    // path is ignored.
    QPointer<RegionEditorSheet> self = this;
    chooser_->choose(this, false, pageSuffixes, [self](const QString& path) {
        if (self) self->loadPage(path);
    });
}

void RegionEditorSheet::loadPage(const QString& path) {
    auto page = loadPageImage(path);
    if (!page) return;
    pageImage_ = page->image;
    pageSize_ = page->points;
    refreshBackdrop();
    pane_->relayout();
}

void RegionEditorSheet::select(std::optional<std::size_t> index) {
    const bool changed = selected_ != index;
    selected_ = index;
    // The backdrop depends on the index, so it is rendered for a new one only; a click on the
    // selected row costs no render.
    if (changed) refreshBackdrop();
    sync();
}

void RegionEditorSheet::addRegion() {
    // The size before the append is the new region's index. Its source has no size yet, so the
    // canvas shows no boxes until one is drawn.
    const std::size_t n = controller_->draft().rgnRegions.size();
    controller_->edit([&](ActionDraft& d) { d.rgnRegions.push_back(newRegion(d.rgnRegions)); });
    select(n);
}

void RegionEditorSheet::removeRegion() {
    if (!selected_ || *selected_ >= controller_->draft().rgnRegions.size()) return;
    const std::size_t index = *selected_;
    selected_.reset(); // before the draft tells the rows
    controller_->edit([&](ActionDraft& d) { d.rgnRegions.erase(d.rgnRegions.begin() + qsizetype(index)); });
    // The selection is already empty here, so select(std::nullopt) would see no change and skip
    // the render. The backdrop now draws on all the remaining regions.
    refreshBackdrop();
    sync();
}

void RegionEditorSheet::dragSource(QPointF start, QPointF current) {
    if (!selectedRegion()) return;
    const QSizeF page = canvas_->pageRect().size();
    // `selStart_` is false until a drag's first change, so the destination is put on the source's
    // corner once per drag, and endSourceDrag prepares the next. Drawing a new source therefore
    // also resets a destination placed earlier.
    const bool first = !selStart_;
    selStart_ = true;
    const std::size_t index = *selected_;
    controller_->edit([&](ActionDraft& d) { dragRegionSource(d.rgnRegions[index], start, current, page, first); });
}

void RegionEditorSheet::dragDestination(QPointF translation) {
    const model::MoveRegion* region = selectedRegion();
    if (!region) return;
    // The translation counts from the press, so it is applied to the corner as it was then. Added
    // to the current corner, successive translations of 12 and 15 points would shift it by 27
    // instead of 15.
    if (!dstStart_) dstStart_ = QPointF(region->dstX, region->dstY);
    const QSizeF page = canvas_->pageRect().size();
    const std::size_t index = *selected_;
    controller_->edit([&](ActionDraft& d) { dragRegionDestination(d.rgnRegions[index], *dstStart_, translation, page); });
}

// ---- canvas -------------------------------------------------------------

RegionCanvas::RegionCanvas(RegionEditorSheet* sheet) : sheet_(sheet) {
    setObjectName(QStringLiteral("regionCanvas"));
    setAccessibleName(localised("Move PDF Regions"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void RegionCanvas::setViewport(QSize viewport) {
    viewport_ = viewport;
    const QSizeF page = sheet_->pageSize();
    resize(PageCanvasGeometry::make(QSizeF(viewport), sheet_->zoom(), page.width(), page.height()).canvas.toSize());
    update();
}

QRectF RegionCanvas::pageRect() const {
    const QSizeF page = sheet_->pageSize();
    const auto g = PageCanvasGeometry::make(QSizeF(viewport_), sheet_->zoom(), page.width(), page.height());
    return {g.origin, g.page};
}

// The size comes from the source; only the corner is the destination's own. On a page 400 wide
// with its left edge at 20, a dstX of 0.25 and a srcW of 0.5 give a left edge of 120 and a width
// of 200. The empty box contains no point, so a press without a drawn source starts one.
QRectF RegionCanvas::destinationBox() const {
    const model::MoveRegion* r = sheet_->selectedRegion();
    if (!r || !(r->srcW > 0 && r->srcH > 0)) return {};
    const QRectF page = pageRect();
    return {page.left() + r->dstX * page.width(), page.top() + r->dstY * page.height(), r->srcW * page.width(),
            r->srcH * page.height()};
}

void RegionCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!(sheet_->pageSize().width() > 0)) {
        paintPagePlaceholder(p, QRectF(rect()), palette());
        return;
    }
    const QRectF page = pageRect();
    const QImage& picture = sheet_->backdrop().isNull() ? sheet_->pageImage() : sheet_->backdrop();
    const qreal dpr = devicePixelRatioF();
    if (picture.isNull()) {
        p.fillRect(page, Qt::white);
    } else {
        p.drawPixmap(page.topLeft(), page_.at(picture, page.size(), dpr));
    }
    p.setPen(QPen(QColor(128, 128, 128, 102), 1));
    p.drawRect(page);
    const model::MoveRegion* r = sheet_->selectedRegion();
    if (!r || !(r->srcW > 0 && r->srcH > 0)) return;
    const QRectF source(page.left() + r->srcX * page.width(), page.top() + r->srcY * page.height(),
                        r->srcW * page.width(), r->srcH * page.height());
    const QRectF destination = destinationBox();
    // The source is blanked before the moved part is drawn, so where the two overlap the moved
    // part stays visible.
    p.fillRect(source, Qt::white);
    if (!page_.last().isNull() && !picture.isNull()) {
        // The scaled page is cut in device pixels counted from its own corner, so the page's
        // offset comes off and the ratio is multiplied in. At a ratio of 2, a source 50 points
        // into the page and 100 wide is cut from pixel 100, 200 pixels wide.
        const QRectF cut((source.topLeft() - page.topLeft()) * dpr, source.size() * dpr);
        p.drawPixmap(destination, page_.last(), cut);
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPen dashed(ViewColour(ViewColour::orange).resolve(palette()), 2);
    dashed.setDashPattern({2, 2}); // 4-point dashes and gaps at width 2
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawRect(source);
    const QColor accent = accentColour(palette());
    p.setPen(QPen(accent, 2));
    p.setBrush(withOpacity(accent, 0.2));
    p.drawRect(destination);
}

void RegionCanvas::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position();
    moving_ = false;
    drag_ = Drag::none;
    if (!(sheet_->pageSize().width() > 0)) return;
    // The destination wins where it overlaps the source. Right after drawing both boxes can
    // coincide, and the next drag inside them then moves the destination instead of drawing a new
    // source. With nothing selected the drag counts as a source drag, which dragSource ignores.
    drag_ = destinationBox().contains(pressAt_) ? Drag::destination : Drag::source;
}

void RegionCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::none) return;
    const QPointF at = event->position();
    const QPointF translation = at - pressAt_;
    const double threshold = drag_ == Drag::source ? 2 : 10;
    // The threshold guards only the start, so a click with a slight tremble changes nothing. Once
    // `moving_` is set, small distances count too, and a box can be dragged back to where it
    // began.
    if (!moving_ && std::hypot(translation.x(), translation.y()) < threshold) return;
    moving_ = true;
    const QPointF origin = pageRect().topLeft();
    if (drag_ == Drag::source) sheet_->dragSource(pressAt_ - origin, at - origin);
    else sheet_->dragDestination(translation);
}

void RegionCanvas::mouseReleaseEvent(QMouseEvent*) {
    // `moving_` is set only after a press on a loaded page. A plain click opens the chooser while
    // there is no page, and otherwise changes nothing.
    if (moving_) {
        if (drag_ == Drag::source) sheet_->endSourceDrag();
        else sheet_->endDestinationDrag();
    } else if (sheet_->pageSize().width() == 0) {
        sheet_->chooseFile();
    }
    moving_ = false;
    drag_ = Drag::none;
}

void RegionCanvas::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void RegionCanvas::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    const QString file = firstDroppedFile(event->mimeData());
    if (!file.isEmpty()) sheet_->loadPage(file);
}

} // namespace brevanto::utility
