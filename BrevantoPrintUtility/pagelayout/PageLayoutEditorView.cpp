/*
 * Builds the layout editor's controls once and keeps them in step with a shared controller. An
 * edit in a field, button or diagram drag goes to the controller, whose change signal brings
 * control back to `refresh`, and that rewrites the controls from the stored layout. The view
 * itself holds only what isn't part of the layout: the zoom, whether the details are open and
 * whether the page size is being set by hand. `refresh` touches widgets from all the build
 * methods, so these must have run before it is first called.
 */
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PlainLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionPreviewStrip.h"
#include "BrevantoPrintUtility/pagelayout/InspectorWidgets.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"

namespace brevanto::utility {

using Preset = PageLayoutModel::Preset;

namespace {

constexpr int diagramAreaHeight = 400;
// Twice this padding is the 48 points that `diagramFrameSide` takes off, so at zoom 1 the frame
// fills the area exactly. Change the two together.
constexpr int diagramPadding = 24;

QLabel* secondaryNote(const QString& text) {
    QLabel* label = plainLabel(text, TextStyle::caption);
    label->setWordWrap(true);
    setForeground(label, ViewColour::secondary);
    return label;
}

// The button shows no text, so the name is given both to assistive technologies and as the
// tooltip.
QToolButton* symbolButton(const QString& objectName, const QString& symbol, const QString& accessibleName) {
    auto* b = new QToolButton;
    b->setObjectName(objectName);
    b->setIcon(symbolIcon(symbol, 14, ViewColour::text));
    b->setAutoRaise(true);
    b->setAccessibleName(accessibleName);
    b->setToolTip(plainToolTip(accessibleName));
    return b;
}

// A stepper: a spin box showing only its arrows; the value shows beside it.
QSpinBox* stepper(const QString& objectName, const QString& accessibleName, int lo, int hi, int step) {
    auto* s = new QSpinBox;
    s->setObjectName(objectName);
    s->setAccessibleName(accessibleName);
    s->setRange(lo, hi);
    s->setSingleStep(step);
    // Narrow enough to leave no room for the number, which the label or field beside it shows.
    s->setFixedWidth(22);
    // With tracking off, typing 12 reports 12 once when the entry is finished, and not 1 first.
    s->setKeyboardTracking(false);
    return s;
}

QPushButton* smallButton(const QString& objectName, const QString& text) {
    auto* b = new QPushButton(text);
    b->setObjectName(objectName);
    b->setAccessibleName(text);
    QFont f = b->font();
    // Relative to the button's own font, so it follows the platform style: 13 points become 11.7.
    f.setPointSizeF(f.pointSizeF() * 0.9);
    b->setFont(f);
    return b;
}

// The order in the column is relied on elsewhere: the caption is item 0 and the grid item 1, and
// the build methods fetch the grid with `itemAt(1)`. Anything added must come after these two.
QWidget* section(const QString& caption, QGridLayout*& grid, QVBoxLayout*& column) {
    auto* w = new QWidget;
    column = new QVBoxLayout(w);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new CaptionLabel(caption));
    grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    // Equal stretch lets the two columns of cells share the spare width evenly.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    return w;
}

// A capsule or rounded panel behind an overlay.
class OverlayPanel : public QWidget {
public:
    OverlayPanel(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A negative radius asks for a capsule: half the current height, so a panel 30 points high
        // gets a radius of 15. It is worked out at each paint and so follows a resize.
        const qreal r = radius_ < 0 ? height() / 2.0 : radius_;
        path.addRoundedRect(QRectF(rect()), r, r);
        // The window colour is read from the palette at paint time, and at 0.85 what lies under
        // the panel still shows faintly.
        p.fillPath(path, withOpacity(palette().color(QPalette::Window), 0.85));
    }

private:
    qreal radius_;
};

} // namespace

// The controller is borrowed, not owned. It is used during construction and by later callbacks, so
// it can't be null and has to outlive the view's use of it.
PageLayoutEditorView::PageLayoutEditorView(PageLayoutController* layout, QWidget* parent)
    : QWidget(parent), layout_(layout) {
    setObjectName(QStringLiteral("pageLayoutEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* settings = new QVBoxLayout;
    settings->setSpacing(14);
    QGridLayout* grid = nullptr;
    QVBoxLayout* sectionColumn = nullptr;
    QWidget* page = section(localised("Page"), grid, sectionColumn);
    page->setObjectName(QStringLiteral("pageSection"));
    // `section` has to come first, as the build method looks up the grid that it put into the
    // widget's layout.
    buildPageSection(page);
    settings->addWidget(page);
    QWidget* label = section(localised("Label"), grid, sectionColumn);
    label->setObjectName(QStringLiteral("labelSection"));
    buildLabelSection(label);
    settings->addWidget(label);
    // Kept as a member, unlike the label section, because `refresh` hides it while the layout has
    // a single label.
    gridSection_ = section(localised("Grid"), grid, sectionColumn);
    gridSection_->setObjectName(QStringLiteral("gridSection"));
    buildGridSection(gridSection_);
    settings->addWidget(gridSection_);
    column->addLayout(settings);

    auto* diagramBlock = new QVBoxLayout;
    diagramBlock->setSpacing(8);
    diagramBlock->addWidget(buildDiagramArea());
    summary_ = plainLabel({}, TextStyle::caption);
    summary_->setObjectName(QStringLiteral("layoutSummary"));
    summary_->setAlignment(Qt::AlignHCenter);
    setForeground(summary_, ViewColour::secondary);
    diagramBlock->addWidget(summary_);
    // The row has no member of its own; `refresh` shows or hides it as the parent of `warning_`.
    // Wrapping the text in another widget would leave the triangle visible by itself.
    auto* warningRow = new QWidget;
    warningRow->setObjectName(QStringLiteral("fitWarning"));
    auto* warningLayout = new QHBoxLayout(warningRow);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->setSpacing(4);
    warningLayout->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, ViewColour::orange));
    warning_ = plainLabel(localised("The labels don\u2019t fit on the page. Reduce the number, margins or gaps."),
                     TextStyle::caption);
    warning_->setWordWrap(true);
    setForeground(warning_, ViewColour::orange);
    warningLayout->addWidget(warning_, 1);
    diagramBlock->addWidget(warningRow);
    column->addLayout(diagramBlock);

    column->addWidget(buildDetails());
    // The strip is given the controller itself, so `refresh` passes it nothing.
    strip_ = new ExtractionPreviewStrip(layout_);
    column->addWidget(strip_);

    wireDiagram();
    // Connected only after the widgets exist, since `refresh` uses them without null checks.
    connect(layout_, &PageLayoutController::layoutChanged, this, &PageLayoutEditorView::refresh);
    connect(layout_, &PageLayoutController::labelSizeChanged, this, &PageLayoutEditorView::refresh);
    connect(layout_, &PageLayoutController::previewChanged, this, [this] {
        // The picture is handed over here and not in `refresh`, which runs on each layout change.
        // The refresh is still needed, as having a preview decides between the PDF card and the
        // page controls.
        diagram_->setPreview(layout_->preview());
        refresh();
    });
    // The signal reports later changes only, so a preview the controller already holds is passed
    // on by hand.
    diagram_->setPreview(layout_->preview());
    // The first refresh fills the empty labels and fields and also gives the diagram its drag
    // callbacks.
    refresh();
}

void PageLayoutEditorView::buildPageSection(QWidget* sectionWidget) {
    auto* column = static_cast<QVBoxLayout*>(sectionWidget->layout());
    auto* grid = static_cast<QGridLayout*>(column->itemAt(1)->layout());
    // Taking the grid out doesn't delete it. It must have no parent before it is added below,
    // because Qt refuses a layout that already has one.
    column->removeItem(grid);
    grid->setParent(nullptr); // it moves into the page controls below

    // The card that reports the page size a PDF gave.
    pdfCard_ = new SecondaryFillPanel(8, 0.10);
    pdfCard_->setObjectName(QStringLiteral("pdfPageCard"));
    auto* card = new QHBoxLayout(pdfCard_);
    card->setContentsMargins(10, 8, 10, 8);
    card->setSpacing(10);
    card->addWidget(new SymbolLabel(QStringLiteral("doc.richtext"), 18), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(plainLabel(localised("Page size from your PDF"), TextStyle::callout, QFont::Medium));
    pdfLine_ = plainLabel({}, TextStyle::caption);
    pdfLine_->setObjectName(QStringLiteral("pdfPageLine"));
    setForeground(pdfLine_, ViewColour::secondary);
    texts->addWidget(pdfLine_);
    card->addLayout(texts, 1);
    QPushButton* change = smallButton(QStringLiteral("changePageButton"), localised("Change"));
    change->setToolTip(plainToolTip(localised("Set the page size by hand instead of from the PDF")));
    // Only swaps the card for the controls; the layout keeps the PDF's size until something is
    // changed there.
    connect(change, &QPushButton::clicked, this, [this] { setChangingPage(true); });
    card->addWidget(change, 0, Qt::AlignVCenter);
    column->addWidget(pdfCard_);

    // One parent for the picker, the fields and the button below, so a single `setVisible` swaps
    // them with the card.
    pageControls_ = new QWidget;
    auto* controls = new QVBoxLayout(pageControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    controls->addLayout(grid);
    preset_ = new QComboBox;
    preset_->setObjectName(QStringLiteral("pageSizePicker"));
    preset_->setAccessibleName(localised("Page size"));
    // The enum value travels as item data, so `refresh` can find the entry by value and the list
    // order can change freely.
    for (Preset p : PageLayoutModel::allPresets)
        preset_->addItem(QString::fromStdString(PageLayoutModel::title(p)), static_cast<int>(p));
    // `activated` fires on a user's choice only. The index that `refresh` sets therefore doesn't
    // come back as an edit.
    connect(preset_, &QComboBox::activated, this,
            [this](int i) { layout_->setPreset(static_cast<Preset>(preset_->itemData(i).toInt())); });
    grid->addWidget(new InspectorCell(QStringLiteral("doc"), localised("Size"), localised("Page size"), preset_), 0, 0);

    auto* wayUp = new QWidget;
    wayUp->setObjectName(QStringLiteral("orientationPicker"));
    wayUp->setAccessibleName(localised("Orientation"));
    auto* segments = new QHBoxLayout(wayUp);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    portrait_ = symbolButton(QStringLiteral("portraitButton"), QStringLiteral("rectangle.portrait"), localised("Portrait"));
    landscape_ = symbolButton(QStringLiteral("landscapeButton"), QStringLiteral("rectangle"), localised("Landscape"));
    auto* group = new QButtonGroup(wayUp);
    for (QToolButton* b : {portrait_, landscape_}) {
        b->setCheckable(true);
        // One choice: radio buttons to assistive technologies (a checkable
        // button is a check box to them unless it is auto-exclusive).
        b->setAutoExclusive(true);
        b->setFixedWidth(35);
        group->addButton(b);
        segments->addWidget(b);
    }
    // `clicked` isn't emitted by `setChecked`, so `refresh` can set both buttons without writing
    // to the controller.
    connect(portrait_, &QToolButton::clicked, this, [this] { layout_->setLandscape(false); });
    connect(landscape_, &QToolButton::clicked, this, [this] { layout_->setLandscape(true); });
    grid->addWidget(new InspectorCell(QStringLiteral("rectangle.portrait.rotate"), localised("Way up"),
                                      localised("Portrait or landscape page"), wayUp),
                    0, 1);

    customW_ = new InspectorDecimal(QStringLiteral("mm"));
    customW_->edit()->setObjectName(QStringLiteral("customWidthField"));
    customW_->edit()->setAccessibleName(localised("Width"));
    // The controller may store something other than what was typed: 0 becomes 0.1, and the refresh
    // that follows a change gives the field the stored value.
    connect(customW_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setCustomWidth);
    // The cell is kept as well as the field, so that `refresh` can hide icon, title and field
    // together when the preset isn't custom.
    widthCell_ = new InspectorCell(QStringLiteral("ruler"), localised("Width"), localised("Page width"), customW_);
    grid->addWidget(widthCell_, 1, 0);
    customH_ = new InspectorDecimal(QStringLiteral("mm"));
    customH_->edit()->setObjectName(QStringLiteral("customHeightField"));
    customH_->edit()->setAccessibleName(localised("Height"));
    connect(customH_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setCustomHeight);
    heightCell_ = new InspectorCell(QStringLiteral("ruler"), localised("Height"), localised("Page height"), customH_);
    grid->addWidget(heightCell_, 1, 1);

    usePDFSize_ = smallButton(QStringLiteral("usePDFPageSizeButton"), localised("Use the PDF\u2019s Page Size"));
    usePDFSize_->setToolTip(plainToolTip(localised("Go back to the page size read from the PDF")));
    connect(usePDFSize_, &QPushButton::clicked, this, [this] {
        // The size is put back first, then the card is brought back. The second call refreshes
        // even when the size was already the PDF's and the controller sent no signal.
        layout_->usePDFPageSize();
        setChangingPage(false);
    });
    controls->addWidget(usePDFSize_, 0, Qt::AlignLeft);
    column->addWidget(pageControls_);
}

void PageLayoutEditorView::buildLabelSection(QWidget* sectionWidget) {
    // Item 1 is the grid that `section` placed under the caption; here it stays where it is.
    auto* grid = static_cast<QGridLayout*>(static_cast<QVBoxLayout*>(sectionWidget->layout())->itemAt(1)->layout());
    auto* turn = new QWidget;
    auto* turnRow = new QHBoxLayout(turn);
    turnRow->setContentsMargins(0, 0, 0, 0);
    turnRow->setSpacing(2);
    QToolButton* left = symbolButton(QStringLiteral("turnLeftButton"), QStringLiteral("rotate.left"),
                                     localised("Turn the label a quarter turn left"));
    QToolButton* right = symbolButton(QStringLiteral("turnRightButton"), QStringLiteral("rotate.right"),
                                      localised("Turn the label a quarter turn right"));
    connect(left, &QToolButton::clicked, layout_, &PageLayoutController::turnLeft);
    connect(right, &QToolButton::clicked, layout_, &PageLayoutController::turnRight);
    rotation_ = plainLabel({}, TextStyle::body);
    rotation_->setObjectName(QStringLiteral("rotationValue"));
    // Digits of equal width and a minimum width keep the row steady as the text goes from 0° to
    // 270°.
    rotation_->setFont(withMonospacedDigits(rotation_->font()));
    rotation_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rotation_->setMinimumWidth(34);
    turnRow->addWidget(left);
    turnRow->addWidget(right);
    turnRow->addWidget(rotation_);
    grid->addWidget(new InspectorCell(QStringLiteral("rotate.right"), localised("Turn"),
                                      localised("Turns the label so it fits on the page the other way round."), turn),
                    0, 0);

    auto* scale = new QWidget;
    auto* scaleRow = new QHBoxLayout(scale);
    scaleRow->setContentsMargins(0, 0, 0, 0);
    scaleRow->setSpacing(2);
    scale_ = new InspectorNumber(QStringLiteral("%"));
    scale_->edit()->setObjectName(QStringLiteral("scaleField"));
    scale_->edit()->setAccessibleName(localised("Scale"));
    connect(scale_, &InspectorNumber::valueEdited, this, [this](qint64 v) {
        // Clamped while still 64 bits wide, then narrowed: 5000000000 gives 400, where narrowing
        // first would give an unrelated number.
        layout_->setScale(static_cast<int>(std::clamp<qint64>(v, 10, 400)));
    });
    // The range has to match the clamp of the field above, as both edit the same scale and
    // `refresh` writes one value to both.
    scaleStepper_ = stepper(QStringLiteral("scaleStepper"), localised("Scale"), 10, 400, 5);
    // `valueChanged` also fires when code sets the value, which is why `refresh` blocks the
    // stepper's signals.
    connect(scaleStepper_, &QSpinBox::valueChanged, layout_, &PageLayoutController::setScale);
    scaleRow->addWidget(scale_);
    scaleRow->addWidget(scaleStepper_);
    grid->addWidget(new InspectorCell(QStringLiteral("arrow.up.left.and.arrow.down.right"), localised("Scale"),
                                      localised("Makes the PDF bigger or smaller before it is cut to the label."),
                                      scale),
                    0, 1);
}

void PageLayoutEditorView::buildGridSection(QWidget* sectionWidget) {
    auto* grid = static_cast<QGridLayout*>(static_cast<QVBoxLayout*>(sectionWidget->layout())->itemAt(1)->layout());
    // Builds one count row. The label and the stepper are passed as references to the members, so
    // the call fills those in for `refresh`, and the member pointer says which controller setter
    // the arrows drive.
    auto count = [this](const QString& name, QLabel*& value, QSpinBox*& step, void (PageLayoutController::*set)(int)) {
        auto* w = new QWidget;
        auto* row = new QHBoxLayout(w);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        value = plainLabel({}, TextStyle::body);
        value->setObjectName(name + QStringLiteral("Value"));
        value->setFont(withMonospacedDigits(value->font()));
        // The range equals the limits the controller applies to a count. The accessible name is
        // left empty here and set by the caller, once the stepper exists.
        step = stepper(name + QStringLiteral("Stepper"), {}, 1, 12, 1);
        connect(step, &QSpinBox::valueChanged, layout_, set);
        row->addWidget(value);
        row->addWidget(step);
        return w;
    };
    QWidget* across = count(QStringLiteral("across"), acrossValue_, acrossStepper_, &PageLayoutController::setAcross);
    acrossStepper_->setAccessibleName(localised("Across"));
    grid->addWidget(new InspectorCell(QStringLiteral("rectangle.split.2x1"), localised("Across"),
                                      localised("How many labels there are across the page."), across),
                    0, 0);
    gapH_ = new InspectorDecimal(QStringLiteral("mm"));
    gapH_->edit()->setObjectName(QStringLiteral("columnGapField"));
    gapH_->edit()->setAccessibleName(localised("Column gap"));
    // Gaps may be negative: the controller holds them between minus and plus ten metres and
    // doesn't raise them to 0.
    connect(gapH_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setGapH);
    gapHCell_ = new InspectorCell(QStringLiteral("arrow.left.and.right"), localised("Column gap"),
                                  localised("Gap between columns"), gapH_);
    grid->addWidget(gapHCell_, 0, 1);
    // Rows mirror the columns above: the count on the left, its gap on the right.
    QWidget* down = count(QStringLiteral("down"), downValue_, downStepper_, &PageLayoutController::setDown);
    downStepper_->setAccessibleName(localised("Down"));
    grid->addWidget(new InspectorCell(QStringLiteral("rectangle.split.1x2"), localised("Down"),
                                      localised("How many labels there are down the page."), down),
                    1, 0);
    gapV_ = new InspectorDecimal(QStringLiteral("mm"));
    gapV_->edit()->setObjectName(QStringLiteral("rowGapField"));
    gapV_->edit()->setAccessibleName(localised("Row gap"));
    connect(gapV_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setGapV);
    gapVCell_ = new InspectorCell(QStringLiteral("arrow.up.and.down"), localised("Row gap"),
                                  localised("Gap between rows"), gapV_);
    grid->addWidget(gapVCell_, 1, 1);
}

QWidget* PageLayoutEditorView::buildDiagramArea() {
    diagramArea_ = new SecondaryFillPanel(10, 0.07);
    diagramArea_->setObjectName(QStringLiteral("diagramArea"));
    // Only the width follows the window. The fixed height gives `layoutDiagram` a constant 400 to
    // work from.
    diagramArea_->setFixedHeight(diagramAreaHeight);
    diagramArea_->setToolTip(
        plainToolTip(localised("Click the page, then use the arrow keys to nudge. Hold Shift to move further.")));
    auto* areaLayout = new QVBoxLayout(diagramArea_);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    diagramScroll_ = new QScrollArea;
    diagramScroll_->setObjectName(QStringLiteral("diagramScroll"));
    diagramScroll_->setFrameShape(QFrame::NoFrame);
    // `layoutDiagram` sizes the frame by hand. If the scroll area resized it to the viewport,
    // zooming in would leave nothing to scroll.
    diagramScroll_->setWidgetResizable(false);
    // Viewport and frame paint no background, so the rounded fill of the panel behind them stays
    // visible.
    diagramScroll_->viewport()->setAutoFillBackground(false);
    diagramFrame_ = new QWidget;
    diagramFrame_->setAutoFillBackground(false);
    diagram_ = new PageDiagramWidget(diagramFrame_);
    diagramScroll_->setWidget(diagramFrame_);
    areaLayout->addWidget(diagramScroll_);

    // A child of the area but not in its layout, so it floats over the scrolling diagram and stays
    // put while that scrolls. `layoutDiagram` places it; the radius of -1 makes it a capsule.
    zoomControls_ = new OverlayPanel(-1, diagramArea_);
    zoomControls_->setObjectName(QStringLiteral("zoomControls"));
    zoomControls_->setAccessibleName(localised("Zoom"));
    auto* zoomRow = new QHBoxLayout(zoomControls_);
    zoomRow->setContentsMargins(10, 5, 10, 5);
    zoomRow->setSpacing(6);
    zoomRow->addWidget(new SymbolLabel(QStringLiteral("minus.magnifyingglass"), 12, ViewColour::secondary));
    zoomSlider_ = new QSlider(Qt::Horizontal);
    zoomSlider_->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider_->setAccessibleName(localised("Zoom"));
    // Hundredths of the zoom, matching the 1 to 5 that `setZoom` allows. Set before connecting, so
    // the slider's move from 0 to 100 isn't reported as a zoom.
    zoomSlider_->setRange(100, 500);
    zoomSlider_->setFixedWidth(110);
    connect(zoomSlider_, &QSlider::valueChanged, this, [this](int v) { setZoom(v / 100.0); });
    zoomRow->addWidget(zoomSlider_);
    zoomRow->addWidget(new SymbolLabel(QStringLiteral("plus.magnifyingglass"), 12, ViewColour::secondary));
    fit_ = smallButton(QStringLiteral("fitButton"), localised("Fit"));
    connect(fit_, &QPushButton::clicked, this, [this] { setZoom(1); });
    zoomRow->addWidget(fit_);

    dragHint_ = new QLabel(diagramArea_);
    dragHint_->setObjectName(QStringLiteral("dragHint"));
    dragHint_->setTextFormat(Qt::PlainText);
    dragHint_->setFont(textStyleFont(TextStyle::caption));
    dragHint_->setWordWrap(true);
    dragHint_->setMaximumWidth(300);
    dragHint_->setContentsMargins(10, 5, 10, 5);
    // The hint lies over the diagram's corner; letting the mouse through means a drag can start
    // underneath it.
    dragHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragHint_->setAutoFillBackground(true);
    return diagramArea_;
}

QWidget* PageLayoutEditorView::buildDetails() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* disclosure = new QToolButton;
    disclosure->setObjectName(QStringLiteral("positionAndOptionsToggle"));
    disclosure->setText(localised("Position and options"));
    disclosure->setAccessibleName(disclosure->text());
    disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    disclosure->setAutoRaise(true);
    disclosure->setFont(textStyleFont(TextStyle::body, QFont::Medium));
    disclosure->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The button isn't checkable: `showDetails_` holds the state and each click asks for its
    // opposite.
    connect(disclosure, &QToolButton::clicked, this, [this] { setDetailsShown(!showDetails_); });
    disclosure_ = disclosure;
    column->addWidget(disclosure);

    auto* columns = new SideBySide;
    // The same widget under two pointers: the local one gives access to the row, the member is
    // used to show and hide it.
    details_ = columns;
    details_->setObjectName(QStringLiteral("positionAndOptions"));
    QBoxLayout* row = columns->row();
    row->setContentsMargins(18, 0, 0, 0);
    row->setSpacing(32);
    auto field = [](const QString& name, const QString& accessible) {
        auto* f = new InspectorDecimal(QStringLiteral("mm"), 64);
        f->edit()->setObjectName(name);
        f->edit()->setAccessibleName(accessible);
        return f;
    };

    auto* position = new QVBoxLayout;
    position->setSpacing(8);
    // Caption, titles and the accessible names of the margin fields start empty, because `refresh`
    // words them differently for one label and for a grid.
    positionCaption_ = new CaptionLabel;
    position->addWidget(positionCaption_);
    auto* positionGrid = new QGridLayout;
    positionGrid->setHorizontalSpacing(10);
    positionGrid->setVerticalSpacing(8);
    leftTitle_ = plainLabel({}, TextStyle::body);
    topTitle_ = plainLabel({}, TextStyle::body);
    marginLeft_ = field(QStringLiteral("marginLeftField"), {});
    marginTop_ = field(QStringLiteral("marginTopField"), {});
    // The buddy ties the title to the edit inside the field, which is the part that takes the
    // focus.
    leftTitle_->setBuddy(marginLeft_->edit());
    topTitle_->setBuddy(marginTop_->edit());
    connect(marginLeft_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setMarginLeft);
    connect(marginTop_, &InspectorDecimal::valueEdited, layout_, &PageLayoutController::setMarginTop);
    positionGrid->addWidget(leftTitle_, 0, 0);
    positionGrid->addWidget(marginLeft_, 0, 1);
    positionGrid->addWidget(topTitle_, 1, 0);
    positionGrid->addWidget(marginTop_, 1, 1);
    position->addLayout(positionGrid);
    positionNote_ = secondaryNote(localised("Where the label\u2019s top-left corner sits on the page."));
    position->addWidget(positionNote_);
    position->addStretch(1);
    row->addLayout(position);

    auto* cropColumn = new QVBoxLayout;
    cropColumn->setSpacing(8);
    cropColumn->addWidget(new CaptionLabel(localised("Crop")));
    auto* cropGrid = new QGridLayout;
    cropGrid->setHorizontalSpacing(10);
    cropGrid->setVerticalSpacing(8);
    // Left, top, right, bottom: `titles`, `names`, `crop_`, the choice of side in the handler
    // below and the crop lines in `refresh` all share this order.
    const QString titles[4] = {localised("Crop left"), localised("Crop top"), localised("Crop right"),
                               localised("Crop bottom")};
    const QString names[4] = {QStringLiteral("cropLeftField"), QStringLiteral("cropTopField"),
                              QStringLiteral("cropRightField"), QStringLiteral("cropBottomField")};
    for (int i = 0; i < 4; ++i) {
        QLabel* title = plainLabel(titles[i], TextStyle::body);
        crop_[i] = field(names[i], titles[i]);
        title->setBuddy(crop_[i]->edit());
        cropGrid->addWidget(title, i, 0);
        cropGrid->addWidget(crop_[i], i, 1);
        connect(crop_[i], &InspectorDecimal::valueEdited, this, [this, i](double v) {
            // The crop is read when the edit arrives, not when the field is built, so the other
            // three sides keep their present values. With i = 2 and v = 3, a crop of 1, 2, 0, 4
            // becomes 1, 2, 3, 4.
            CropInsets c = layout_->layout().crop;
            (i == 0 ? c.l : i == 1 ? c.t : i == 2 ? c.r : c.b) = v;
            layout_->setCrop(c);
        });
    }
    cropColumn->addLayout(cropGrid);
    QLabel* cropNote = secondaryNote(localised("Drag the handles on the label to crop it. The cropped margins print blank."));
    cropNote->setMaximumWidth(220);
    cropColumn->addWidget(cropNote);
    resetCrop_ = smallButton(QStringLiteral("resetCropButton"), localised("Reset Crop"));
    connect(resetCrop_, &QPushButton::clicked, layout_, &PageLayoutController::resetCrop);
    cropColumn->addWidget(resetCrop_, 0, Qt::AlignLeft);
    row->addLayout(cropColumn);
    row->addStretch(1);
    column->addWidget(details_);
    details_->setVisible(false);
    return block;
}

void PageLayoutEditorView::wireDiagram() {
    // Set once, because the controller is asked at each key whether the label can be moved. The
    // drag callbacks depend on the layout and are set in `refresh` instead.
    diagram_->setKeyHandler([this](NudgeKey key, bool shift) { return layout_->nudge(key, shift); });
}

void PageLayoutEditorView::setZoom(double zoom) {
    // Clamped before the comparison, so a request beyond the limit changes nothing once the limit
    // is reached.
    zoom = std::clamp(zoom, 1.0, 5.0);
    if (zoom == zoom_) return;
    // Stored before the slider is touched: moving it calls this method again, and that inner call
    // then finds the same zoom and returns.
    zoom_ = zoom;
    // Rounded because 1.15 * 100 comes out just under 115 in floating point; cutting it off would
    // give 114 and pull the slider back a step.
    const int v = static_cast<int>(std::lround(zoom * 100));
    if (zoomSlider_->value() != v) zoomSlider_->setValue(v);
    fit_->setEnabled(zoom_ != 1);
    layoutDiagram();
}

// Applies a given state and doesn't toggle, so `refresh` can call it repeatedly to redraw the
// arrow with the current palette.
void PageLayoutEditorView::setDetailsShown(bool shown) {
    showDetails_ = shown;
    details_->setVisible(shown);
    QPixmap chevron = symbolPixmap(QStringLiteral("chevron.right"), 12, secondaryColour(palette()), 2)
                          .transformed(QTransform().rotate(shown ? 90 : 0));
    // Set after the rotation, on the pixmap that becomes the icon, so that its pixels count as two
    // per point.
    chevron.setDevicePixelRatio(2);
    disclosure_->setIcon(QIcon(chevron));
    disclosure_->setAccessibleDescription(shown ? localised("Expanded") : localised("Collapsed"));
}

void PageLayoutEditorView::setChangingPage(bool changing) {
    changePage_ = changing;
    // Whether the page is being changed isn't known to the controller, so no signal follows and
    // the refresh is made here.
    refresh();
}

void PageLayoutEditorView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The diagram's frame and the two overlays aren't managed by a layout, so they need placing
    // again at each new size.
    layoutDiagram();
}

void PageLayoutEditorView::layoutDiagram() {
    const QSize available = diagramArea_->size();
    // At zoom 1 a height of 400 gives a side of 352, and the padding brings the frame back to 400.
    // At zoom 2 the side is 752 and the frame 800, so the area scrolls.
    const int w = static_cast<int>(diagramFrameSide(available.width(), zoom_));
    const int h = static_cast<int>(diagramFrameSide(available.height(), zoom_));
    diagramFrame_->resize(w + 2 * diagramPadding, h + 2 * diagramPadding);
    diagram_->setGeometry(diagramPadding, diagramPadding, w, h);
    // Sized before it is moved, since its own width and height set the distance from the bottom
    // right corner.
    zoomControls_->adjustSize();
    zoomControls_->move(available.width() - zoomControls_->width() - 8,
                        available.height() - zoomControls_->height() - 8);
    zoomControls_->raise();
    dragHint_->adjustSize();
    dragHint_->move(8, 8);
    dragHint_->raise();
}

void PageLayoutEditorView::refresh() {
    // A reference into the controller, not a copy. A write to the controller during this method
    // would change `m` halfway, one more reason for the blocked signals below.
    const PageLayoutModel& m = layout_->layout();
    const bool several = !m.isSingle();

    // Page: the PDF card, or the controls that set the size by hand.
    const bool card = layout_->hasPreview() && !changePage_;
    // Card and controls are exact opposites, so one of them is shown. Without a preview it is the
    // controls, whatever `changePage_` says.
    pdfCard_->setVisible(card);
    pageControls_->setVisible(!card);
    // Filled even while the card is hidden, so the text is current when the card comes back.
    pdfLine_->setText(QString::fromStdString(pdfPageLine(m)));
    preset_->setCurrentIndex(preset_->findData(static_cast<int>(m.preset)));
    portrait_->setChecked(!m.landscape);
    landscape_->setChecked(m.landscape);
    widthCell_->setVisible(m.preset == Preset::custom);
    heightCell_->setVisible(m.preset == Preset::custom);
    customW_->setValue(m.customW);
    customH_->setValue(m.customH);
    // Without a preview there is no PDF page to go back to, so the button goes too.
    usePDFSize_->setVisible(layout_->hasPreview());

    rotation_->setText(QString::number(m.rotation) + QStringLiteral("\u00b0"));
    scale_->setValue(m.scale);
    {
        // Without the blocker a scale outside 10 to 400 would be clamped by the box, reported as
        // an edit and written back into the layout just by showing it.
        const QSignalBlocker block(scaleStepper_);
        scaleStepper_->setValue(m.scale);
    }

    gridSection_->setVisible(several);
    acrossValue_->setText(QString::number(m.across));
    downValue_->setText(QString::number(m.down));
    for (auto [stepperBox, value] : {std::pair{acrossStepper_, m.across}, std::pair{downStepper_, m.down}}) {
        // Same reason as for the scale: a count outside 1 to 12 must not be rewritten by being
        // displayed.
        const QSignalBlocker block(stepperBox);
        stepperBox->setValue(value);
    }
    gapH_->setValue(m.gapH);
    gapV_->setValue(m.gapV);
    // With one column there is nothing for the gap to separate; the value stays in the layout for
    // when a second column is added.
    gapHCell_->setEnabled(m.across >= 2);
    gapVCell_->setEnabled(m.down >= 2);

    // The diagram of the layout.
    const auto footprint = layout_->labelFootprint();
    // The values are matched by position, so their order must follow the fields of `Input`.
    // Footprint, columns and rows come from the model's own functions and not from the raw label
    // size and counts.
    diagram_->setInput({m.pageWidth(), m.pageHeight(), footprint.width, footprint.height, m.columns(), m.rows(),
                        m.marginLeft, m.marginTop, m.gapH, m.gapV, m.crop});
    // Replaced only when they change: refresh runs inside a drag's callback.
    if (!diagramWired_ || wiredMove_ != layout_->canMoveLabel() || wiredGaps_ != several) {
        // What the callbacks were built for is remembered, so the next refresh replaces them only
        // if the move handler came or went, or the layout changed between one label and several.
        diagramWired_ = true;
        wiredMove_ = layout_->canMoveLabel();
        wiredGaps_ = several;
        // Starts empty, and a callback left unset means that kind of drag isn't offered: no move
        // without a handler, no gap drags for a single label. Cropping is always wired.
        PageDiagramGeometry::Callbacks callbacks;
        if (wiredMove_) callbacks.onMove = [this](double x, double y) { layout_->moveLabel(x, y); };
        callbacks.onCrop = [this](CropInsets c) { layout_->setCrop(c); };
        if (several) {
            callbacks.onGapH = [this](double g) { layout_->setGapH(g); };
            callbacks.onGapV = [this](double g) { layout_->setGapV(g); };
        }
        // Focus is what makes the arrow keys work after a click, as the key handler runs only
        // while the diagram has it.
        callbacks.onTouch = [this] { diagram_->setFocus(Qt::MouseFocusReason); };
        diagram_->setCallbacks(std::move(callbacks));
    }
    dragHint_->setVisible(layout_->canMoveLabel());
    // The text is chosen here, before `layoutDiagram` at the end fits the hint's size to it.
    dragHint_->setText(several
                           ? localised("Drag the grid to move it. Drag the second label across or down to set the gaps.")
                           : localised("Drag the label, or use the arrow keys, to position it"));
    fit_->setEnabled(zoom_ != 1);

    summary_->setText(QString::fromStdString(m.layoutSummary()));
    // The parent is the warning row, so the triangle and the text appear together.
    warning_->parentWidget()->setVisible(!layout_->labelsFit());

    positionCaption_->setCaption(several ? localised("Grid") : localised("Position"));
    leftTitle_->setText(several ? localised("Left margin") : localised("From the left edge"));
    topTitle_->setText(several ? localised("Top margin") : localised("From the top edge"));
    // Taken from the titles just set, so what is read aloud matches what is shown.
    marginLeft_->edit()->setAccessibleName(leftTitle_->text());
    marginTop_->edit()->setAccessibleName(topTitle_->text());
    positionNote_->setVisible(!several);
    marginLeft_->setValue(m.marginLeft);
    marginTop_->setValue(m.marginTop);
    crop_[0]->setValue(m.crop.l);
    crop_[1]->setValue(m.crop.t);
    crop_[2]->setValue(m.crop.r);
    crop_[3]->setValue(m.crop.b);
    // Nothing to reset while the crop is zero on all sides.
    resetCrop_->setEnabled(!m.crop.isZero());
    setDetailsShown(showDetails_);
    // Last, because the hint's new text and visibility must be settled before it is sized and
    // raised over the diagram.
    layoutDiagram();
}

} // namespace brevanto::utility
