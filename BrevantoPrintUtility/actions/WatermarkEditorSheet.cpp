/*
 * Edits the draft's watermark fields from two sides: the inspector's fields and buttons, and drags
 * on the canvas. Both write through the controller, and its draftChanged signal runs sync, which
 * fills the inspector from the draft again and repaints the canvas. The preview page's size is
 * kept in the draft while its picture is held by the sheet, so the canvas can lay out a page for
 * which it has no picture. Positions are stored in page points; the canvas converts them with the
 * scale and origin computed from viewport, zoom and page size.
 */
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

#include <utility>

#include "BrevantoPrintUtility/actions/ActionsEditorController.h"
#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "BrevantoPrintUtility/actions/PageCanvasGeometry.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/actions/WatermarkEditing.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ElidedLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

namespace {

const QStringList pageSuffixes{"pdf", "png", "jpg", "jpeg", "tiff"};
const QStringList imageSuffixes{"png", "jpg", "jpeg", "tiff", "gif", "bmp", "heic", "pdf"};

// Return commits the number and stays in the sheet: "Done" is pressed, not typed.
class NumberField : public QLineEdit {
protected:
    void keyPressEvent(QKeyEvent* event) override {
        // The base class goes first, as it emits the signals that commit the text. It leaves
        // Return unaccepted, and the key would then travel up to the dialog, which presses its
        // default button.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) event->accept();
    }
};

QLineEdit* numberField(const QString& objectName, const QString& caption) {
    auto* f = new NumberField;
    f->setObjectName(objectName);
    f->setAccessibleName(caption);
    f->setAlignment(Qt::AlignRight);
    return f;
}

// A row of a card: the caption, then its field; the fields of one card
// start at one x.
QWidget* captioned(const QString& caption, QLineEdit* field) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(caption);
    // Built from the field's object name, so the field must have been named before it is passed
    // in, as numberField does.
    label->setObjectName(field->objectName() + QStringLiteral("Caption"));
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(field);
    CardGroup::markFieldLabel(label);
    field->setFixedWidth(70);
    row->addWidget(label);
    row->addWidget(field);
    row->addStretch(1);
    return w;
}

// Reads the user's locale first. In a German one "12,5" gives 12.5 at once, while "12.5" fails
// there and is read by the second attempt; "1.234" is already valid as a grouped 1234 and never
// gets that far. Text that is no number in either form, empty text included, gives nothing.
std::optional<double> userNumber(const QString& text) {
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) {
        // The C form too, for a locale with a decimal comma.
        const double c = QLocale::c().toDouble(text.trimmed(), &ok);
        if (!ok) return std::nullopt;
        return c;
    }
    return v;
}

QString millimetreText(double points) { return QLocale().toString(millimetresFromPoints(points), 'f', 1); }

} // namespace

WatermarkEditorSheet::WatermarkEditorSheet(ActionsEditorController* controller,
                                           std::shared_ptr<ActionFileChooser> chooser, QWidget* parent)
    : QDialog(parent), controller_(controller), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("watermarkEditorSheet"));
    setWindowTitle(localised("Watermark"));
    fitToScreen(this, QSize(880, 600), QSize(880, 600), true);
    QSplitter* split = canvasEditorFrame(
        this, QStringLiteral("watermark"),
        new PanelHeader(QStringLiteral("drop.fill"), localised("Watermark"), localised("Stamp an image onto every page.")),
        {});
    canvas_ = new WatermarkCanvas(this);
    pane_ = new CanvasPane(canvas_, QStringLiteral("watermarkCanvasScroll"), [this](QSize s) { canvas_->setViewport(s); });
    split->addWidget(pane_);

    auto* inspectorScroll = new QScrollArea;
    inspectorScroll->setObjectName(QStringLiteral("watermarkInspector"));
    inspectorScroll->setWidgetResizable(true);
    inspectorScroll->setFrameShape(QFrame::NoFrame);
    inspectorScroll->setFixedWidth(290);
    inspectorScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* inspector = new QWidget;
    auto* cards = new QVBoxLayout(inspector);
    cards->setContentsMargins(14, 14, 14, 14);
    cards->setSpacing(14);

    auto* image = new CardGroup(localised("Image"));
    image->setObjectName(QStringLiteral("watermarkImageCard"));
    auto* imageRow = new QHBoxLayout;
    imageName_ = new ElidedLabel(QString(), Qt::ElideMiddle);
    imageName_->setObjectName(QStringLiteral("watermarkImageName"));
    imageName_->setMinimumWidth(60);
    setForeground(imageName_, ViewColour::secondary);
    imageRow->addWidget(imageName_, 1);
    imageButton_ = labelledButton(localised("Choose…"), QStringLiteral("watermarkImageButton"));
    connect(imageButton_, &QPushButton::clicked, this, &WatermarkEditorSheet::importWatermarkImage);
    imageRow->addWidget(imageButton_);
    auto* imageRowWidget = new QWidget;
    imageRowWidget->setLayout(imageRow);
    imageRow->setContentsMargins(0, 0, 0, 0);
    image->addRow(imageRowWidget);
    auto* opacityRow = new QHBoxLayout;
    opacityRow->setContentsMargins(0, 0, 0, 0);
    auto* opacityCaption = new QLabel(localised("Opacity (%)"));
    opacityCaption->setObjectName(QStringLiteral("opacityFieldCaption"));
    QLineEdit* opacity = numberField(QStringLiteral("opacityField"), localised("Opacity (%)"));
    opacity->setFixedWidth(70);
    opacityCaption->setBuddy(opacity);
    CardGroup::markFieldLabel(opacityCaption);
    opacityRow->addWidget(opacityCaption);
    opacityRow->addWidget(opacity);
    opacityRow->addStretch(1);
    auto* opacityWidget = new QWidget;
    opacityWidget->setLayout(opacityRow);
    image->addRow(opacityWidget);
    aspect_ = new CardToggleRow(localised("Preserve aspect ratio"), std::nullopt, controller_->draft().wmAspect);
    aspect_->setObjectName(QStringLiteral("preserveAspectRow"));
    aspect_->toggle()->setObjectName(QStringLiteral("preserveAspectSwitch"));
    // Switching the lock on changes no rectangle by itself; the height follows at the next change
    // of width, resize or image.
    connect(aspect_, &CardToggleRow::toggled, this, [this](bool on) { controller_->edit([&](ActionDraft& d) { d.wmAspect = on; }); });
    image->addRow(aspect_);
    // Created without text because sync writes the label, which includes the current rotation.
    rotate_ = labelledButton(QString(), QStringLiteral("rotateButton"));
    rotate_->setIcon(symbolIcon(QStringLiteral("rotate.right"), 14, ViewColour::text));
    connect(rotate_, &QPushButton::clicked, this,
            [this] { controller_->edit([](ActionDraft& d) { d.wmRotation = quarterTurned(d.wmRotation); }); });
    image->addRow(rotate_);
    cards->addWidget(image);

    auto* position = new CardGroup(localised("Position and Size"));
    position->setObjectName(QStringLiteral("watermarkPositionCard"));
    for (const auto& [caption, name] : {std::pair{localised("X (mm)"), QStringLiteral("xField")},
                                        std::pair{localised("Y (mm)"), QStringLiteral("yField")},
                                        std::pair{localised("Width (mm)"), QStringLiteral("widthField")},
                                        std::pair{localised("Height (mm)"), QStringLiteral("heightField")}})
        position->addRow(captioned(caption, numberField(name, caption)));
    cards->addWidget(position);

    auto* pageCard = new CardGroup(localised("Preview Page"));
    pageCard->setObjectName(QStringLiteral("watermarkPageCard"));
    pageButton_ = labelledButton(localised("Change PDF…"), QStringLiteral("previewPageButton"));
    connect(pageButton_, &QPushButton::clicked, this, &WatermarkEditorSheet::choosePreviewPage);
    pageCard->addRow(pageButton_);
    cards->addWidget(pageCard);
    pageNote_ = pageCard->footerLabel();
    cards->addStretch(1);
    inspectorScroll->setWidget(inspector);
    split->addWidget(inspectorScroll);
    split->setStretchFactor(0, 1);

    // The fields write when the user commits them (Return or leaving).
    auto commit = [this](const QString& name, std::function<void(ActionDraft&, double)> write) {
        // field() searches the sheet's children, so these calls must come after the inspector has
        // joined the splitter. `write` is captured by value because it runs long after the
        // constructor has returned. A text that is no number leaves the draft alone and goes to
        // sync.
        QLineEdit* f = field(name);
        onFieldCommitted(f, this, [this, f, write] {
            if (auto v = userNumber(f->text())) controller_->edit([&](ActionDraft& d) { write(d, *v); });
            else sync();
        });
    };
    commit(QStringLiteral("xField"), [](ActionDraft& d, double mm) {
        // The field shows the smallest x, so the rectangle is normalised before it moves: one at x
        // 100 with a width of −40 is shown from 60. moveLeft then keeps the width, where setLeft
        // would stretch the rectangle. An entry of 25.4 gives 72 points.
        d.wmRect = normalisedRect(d.wmRect);
        d.wmRect.moveLeft(pointsFromMillimetres(mm));
    });
    commit(QStringLiteral("yField"), [](ActionDraft& d, double mm) {
        d.wmRect = normalisedRect(d.wmRect);
        d.wmRect.moveTop(pointsFromMillimetres(mm));
    });
    commit(QStringLiteral("widthField"), [this](ActionDraft& d, double mm) {
        d.wmRect = withWidthMillimetres(d.wmRect, mm, d.wmAspect, watermarkAspect());
    });
    commit(QStringLiteral("heightField"), [](ActionDraft& d, double mm) {
        // The aspect plays no part here, since sync disables this field while the ratio is locked.
        d.wmRect = normalisedRect(d.wmRect);
        d.wmRect.setHeight(pointsFromMillimetres(mm));
    });
    commit(QStringLiteral("opacityField"), [](ActionDraft& d, double p) { d.wmOpacity = opacityFromPercent(p); });

    connect(controller_, &ActionsEditorController::draftChanged, this, &WatermarkEditorSheet::sync);
    // Fills the fields for the first time; draftChanged covers only later changes.
    sync();
}

double WatermarkEditorSheet::zoom() const { return pane_->zoom(); }

ZoomBar* WatermarkEditorSheet::zoomBar() const { return pane_->zoomBar(); }

QLineEdit* WatermarkEditorSheet::field(const QString& objectName) const { return findChild<QLineEdit*>(objectName); }

// Shows the draft without changing it: the rectangle is normalised only for display. This runs
// after each change in a drag as well, so the millimetre fields follow the mouse.
void WatermarkEditorSheet::sync() {
    const ActionDraft& d = controller_->draft();
    imageName_->setText(d.wmImage.isEmpty() ? localised("None") : d.wmImage);
    const QString imageLabel = d.wmImage.isEmpty() ? localised("Choose…") : localised("Change…");
    imageButton_->setText(imageLabel);
    imageButton_->setAccessibleName(imageLabel);
    const QString rotateLabel = localised("Rotate 90° (%lld°)", static_cast<long long>(d.wmRotation));
    rotate_->setText(rotateLabel);
    rotate_->setAccessibleName(rotateLabel);
    aspect_->setOn(d.wmAspect);
    const QRectF r = normalisedRect(d.wmRect);
    auto show = [this](const QString& name, const QString& text) {
        QLineEdit* f = field(name);
        showFieldText(f, text);
    };
    show(QStringLiteral("xField"), millimetreText(r.x()));
    show(QStringLiteral("yField"), millimetreText(r.y()));
    show(QStringLiteral("widthField"), millimetreText(r.width()));
    show(QStringLiteral("heightField"), millimetreText(r.height()));
    show(QStringLiteral("opacityField"), QLocale().toString(d.wmOpacity * 100, 'f', 0));
    field(QStringLiteral("heightField"))->setEnabled(!d.wmAspect);
    if (d.wmPageW == 0) {
        pageNote_->setText(localised("Drop or choose a PDF to preview against."));
        pageNote_->show();
    } else {
        pageNote_->hide();
    }
    canvas_->update();
}

// Keeps the last picture loaded, because each repaint and each step of a resize asks for it. The
// name alone would not do as a key: a file replaced under the same name has to be read again, so
// its modification time is compared too. An empty name gives a null picture and leaves the cache
// as it is.
QImage WatermarkEditorSheet::watermarkPicture() {
    const QString name = controller_->draft().wmImage;
    if (name.isEmpty()) return {};
    const QString path = QString::fromStdString((watermarkFolder() / name.toStdString()).string());
    const QDateTime modified = QFileInfo(path).lastModified();
    if (name != cachedName_ || modified != cachedModified_) {
        cachedName_ = name;
        cachedModified_ = modified;
        cachedPicture_ = loadWatermarkImage(name);
    }
    return cachedPicture_;
}

double WatermarkEditorSheet::watermarkAspect() { return pictureAspect(watermarkPicture()); }

void WatermarkEditorSheet::loadPreviewPage(const QString& path) {
    auto page = loadPageImage(path);
    // An unreadable file leaves the current page, its size and the placement untouched.
    if (!page) return;
    pageImage_ = page->image;
    const double aspect = watermarkAspect();
    // Page size and placement go into one edit, so no listener sees the new page with an unplaced
    // rectangle. The size is set first because placementOnPage is given the new values. A
    // rectangle of at least 1 point each way keeps its place even on a page of another size.
    controller_->edit([&](ActionDraft& d) {
        d.wmPageW = page->points.width();
        d.wmPageH = page->points.height();
        d.wmRect = placementOnPage(d.wmRect, d.wmPageW, d.wmPageH, aspect);
    });
    // The canvas takes the page size from the draft, so the layout has to follow the edit.
    pane_->relayout();
}

void WatermarkEditorSheet::choosePreviewPage() {
    if (!chooser_) return;
    // Guards against an answer that comes after the sheet is gone.
    QPointer<WatermarkEditorSheet> self = this;
    chooser_->choose(this, false, pageSuffixes, [self](const QString& path) {
        if (self) self->loadPreviewPage(path);
    });
}

void WatermarkEditorSheet::importWatermarkImage() {
    if (!chooser_) return;
    QPointer<WatermarkEditorSheet> self = this;
    chooser_->choose(this, false, imageSuffixes, [self](const QString& path) {
        if (self) self->importChosenImage(path);
    });
}

void WatermarkEditorSheet::importChosenImage(const QString& path) {
    auto name = importWatermark(path);
    if (!name) return;
    // The name needs an edit of its own before the aspect is read, because watermarkAspect loads
    // the picture the draft names; in one edit the old picture's ratio would be used. The width
    // then stays and the height follows: 180 wide with a picture of 400 by 200 becomes 90 high. A
    // rectangle without width is left for placementOnPage to replace.
    controller_->edit([&](ActionDraft& d) { d.wmImage = *name; });
    const double aspect = watermarkAspect();
    controller_->edit([&](ActionDraft& d) {
        d.wmRect = normalisedRect(d.wmRect);
        if (d.wmAspect && d.wmRect.width() > 0) d.wmRect.setHeight(d.wmRect.width() / aspect);
    });
}

void WatermarkEditorSheet::moveBy(QPointF translation) {
    // The start rectangle is held for the whole drag because each translation counts from the
    // press; applied to the current rectangle, the distances would add up. At scale 0.5, 50
    // displayed points move the watermark by 100 page points.
    if (!moveStart_) moveStart_ = controller_->draft().wmRect;
    const QRectF moved = movedWatermark(*moveStart_, translation, canvas_->pageScale());
    controller_->edit([&](ActionDraft& d) { d.wmRect = moved; });
}

void WatermarkEditorSheet::resizeBy(QPointF translation) {
    // Kept apart from `moveStart_`, but for the same reason: width and height are worked out from
    // the size at the start, so a drag past the 10-point minimum and back restores it.
    if (!sizeStart_) sizeStart_ = controller_->draft().wmRect;
    const QRectF sized = resizedWatermark(*sizeStart_, translation, canvas_->pageScale(), controller_->draft().wmAspect,
                                          watermarkAspect());
    controller_->edit([&](ActionDraft& d) { d.wmRect = sized; });
}

// ---- canvas -------------------------------------------------------------

WatermarkCanvas::WatermarkCanvas(WatermarkEditorSheet* sheet) : sheet_(sheet) {
    setObjectName(QStringLiteral("watermarkCanvas"));
    setAccessibleName(localised("Watermark"));
    setAcceptDrops(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
}

void WatermarkCanvas::setViewport(QSize viewport) {
    // Stored because pageScale and pageOrigin compute the geometry again from it, with the zoom
    // and page size of that moment. Drawing, hit testing and drags thus agree without a cached
    // scale that could go stale.
    viewport_ = viewport;
    const ActionDraft& d = sheet_->controller()->draft();
    const auto g = PageCanvasGeometry::make(QSizeF(viewport), sheet_->zoom(), d.wmPageW, d.wmPageH);
    resize(g.canvas.toSize());
    update();
}

double WatermarkCanvas::pageScale() const {
    const ActionDraft& d = sheet_->controller()->draft();
    return PageCanvasGeometry::make(QSizeF(viewport_), sheet_->zoom(), d.wmPageW, d.wmPageH).scale;
}

QPointF WatermarkCanvas::pageOrigin() const {
    const ActionDraft& d = sheet_->controller()->draft();
    return PageCanvasGeometry::make(QSizeF(viewport_), sheet_->zoom(), d.wmPageW, d.wmPageH).origin;
}

// The watermark in canvas coordinates, at least 1 wide and high so that a tiny one can still be
// seen. With the origin at (20, 20) and scale 0.5, a rectangle at (100, 100) of 200 by 100 becomes
// (70, 70) of 100 by 50.
QRectF WatermarkCanvas::watermarkFrame() const {
    const QRectF r = normalisedRect(sheet_->controller()->draft().wmRect);
    const double s = pageScale();
    const QPointF o = pageOrigin();
    return {o.x() + r.x() * s, o.y() + r.y() * s, std::max(r.width() * s, 1.0), std::max(r.height() * s, 1.0)};
}

QRectF WatermarkCanvas::handleFrame() const {
    const QRectF r = normalisedRect(sheet_->controller()->draft().wmRect);
    const double s = pageScale();
    const QPointF o = pageOrigin();
    // A square of 12 centred on the bottom right corner: for a corner at (170, 120) it starts at
    // (164, 114). Its size does not depend on the zoom, so it stays easy to grab.
    return {o.x() + (r.x() + r.width()) * s - 6, o.y() + (r.y() + r.height()) * s - 6, 12, 12};
}

void WatermarkCanvas::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const ActionDraft& d = sheet_->controller()->draft();
    if (!(d.wmPageW > 0)) {
        paintPagePlaceholder(p, QRectF(rect()), palette());
        return;
    }
    const double s = pageScale();
    const QRectF page(pageOrigin(), QSizeF(d.wmPageW * s, d.wmPageH * s));
    const QImage& picture = sheet_->pageImage();
    // The draft can hold a page size before this sheet has loaded a picture; white then stands for
    // the page.
    if (picture.isNull()) {
        p.fillRect(page, Qt::white);
    } else {
        p.drawPixmap(page.topLeft(), page_.at(picture, page.size(), devicePixelRatioF()));
    }
    p.setPen(QPen(QColor(128, 128, 128, 102), 1));
    p.drawRect(page);
    const QImage mark = sheet_->watermarkPicture();
    if (mark.isNull()) return;
    const QRectF frame = watermarkFrame();
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(d.wmOpacity);
    // The rotation turns about the painter's origin, so that is moved to the frame's centre and
    // the picture drawn around it. save and restore keep opacity and rotation away from the
    // outline.
    p.translate(frame.center());
    p.rotate(double(d.wmRotation));
    p.drawImage(QRectF(-frame.width() / 2, -frame.height() / 2, frame.width(), frame.height()), mark);
    p.restore();
    p.setPen(QPen(accentColour(palette()), 1));
    // The outline and handle stay unrotated, like the areas mousePressEvent tests. At 90° a wide
    // picture therefore reaches beyond its outline, yet is still grabbed by the outline.
    p.drawRect(frame);
    p.fillRect(handleFrame(), accentColour(palette()));
}

void WatermarkCanvas::mousePressEvent(QMouseEvent* event) {
    pressAt_ = event->position();
    dragging_ = false;
    grip_ = Grip::none;
    if (sheet_->watermarkPicture().isNull() || !(sheet_->controller()->draft().wmPageW > 0)) return;
    // The handle is tested first because a quarter of it lies inside the frame, where a press
    // would otherwise start a move.
    if (handleFrame().contains(pressAt_)) grip_ = Grip::resize;
    else if (watermarkFrame().contains(pressAt_)) grip_ = Grip::move;
}

void WatermarkCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (grip_ == Grip::none) return;
    const QPointF translation = event->position() - pressAt_;
    // Ten points are needed to start, so a click does not nudge the watermark: (6, 8) is exactly
    // 10 and starts the drag, (6, 7) does not. After that each movement counts, however small.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < 10) return;
    dragging_ = true;
    if (grip_ == Grip::move) sheet_->moveBy(translation);
    else sheet_->resizeBy(translation);
}

void WatermarkCanvas::mouseReleaseEvent(QMouseEvent*) {
    // A drag only ends here, as its changes are already in the draft. A plain click opens the page
    // chooser while the draft has no page.
    if (dragging_) {
        if (grip_ == Grip::move) sheet_->endMove();
        else sheet_->endResize();
    } else if (sheet_->controller()->draft().wmPageW == 0) {
        sheet_->choosePreviewPage();
    }
    dragging_ = false;
    grip_ = Grip::none;
}

void WatermarkCanvas::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends the drop only to a widget that accepted the enter event, so dropEvent depends on
    // this.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void WatermarkCanvas::dropEvent(QDropEvent* event) {
    const QString file = firstDroppedFile(event->mimeData());
    if (!event->mimeData()->hasUrls()) return;
    event->acceptProposedAction();
    if (!file.isEmpty()) sheet_->loadPreviewPage(file);
}

} // namespace brevanto::utility
