/*
 * Draws the page with its preview picture and labels, and passes mouse input on to the geometry
 * object, which holds the layout and works out hits and drags. Painting and hit testing take their
 * rectangles from that same object, so what is seen is what is hit. A press records the point, the
 * scale and the target; moves hand over the translation in millimetres, and the release ends the
 * drag. Arrow keys go to a separate handler. The scaled preview and the number texts are cached
 * between paints.
 */
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QStaticText>
#include <QToolTip>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/pagelayout/PagePicture.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

using Handle = PageDiagramGeometry::Handle;
using Hit = PageDiagramGeometry::Hit;

namespace {

QRectF toQt(const DiagramRect& r) { return {r.x, r.y, r.w, r.h}; }

} // namespace

PageDiagramWidget::PageDiagramWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pageDiagram"));
    setAccessibleName(localised("Diagram of the labels on the page"));
    setMouseTracking(false);
    // The area around the page is not painted in paintEvent, so Qt has to fill in the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Leaves a running drag and the scaled preview alone, so a drag callback may call it; paintEvent
// notices by itself when the page's drawn size or turn has changed.
void PageDiagramWidget::setInput(const PageDiagramGeometry::Input& input) {
    geometry_.input = input;
    update();
}

void PageDiagramWidget::setCallbacks(PageDiagramGeometry::Callbacks callbacks) {
    geometry_.callbacks = std::move(callbacks);
    update();
}

void PageDiagramWidget::setPreview(const QImage& preview) {
    preview_ = preview;
    // The check in paintEvent compares only size and turn, so a new picture of the same shape
    // would otherwise keep showing the old one.
    scaledPreview_ = {};
    update();
}

void PageDiagramWidget::setKeyHandler(std::function<bool(NudgeKey, bool)> handler) {
    keyHandler_ = std::move(handler);
    // Without a handler the widget takes no focus, neither by click nor by Tab.
    setFocusPolicy(keyHandler_ ? Qt::StrongFocus : Qt::NoFocus);
}

double PageDiagramWidget::drawingScale() const {
    return PageDiagramGeometry::drawingScale(width(), height(), geometry_.input.pageW, geometry_.input.pageH);
}

QRectF PageDiagramWidget::pageRect() const { return toQt(geometry_.pageRect(width(), height())); }

QRectF PageDiagramWidget::labelRect(int i) const {
    const double s = drawingScale();
    const QRectF page = pageRect();
    auto [x, y] = geometry_.labelOrigin(i);
    return {page.x() + x * s, page.y() + y * s, geometry_.input.labelW * s, geometry_.input.labelH * s};
}

QRectF PageDiagramWidget::handleRect(Handle h) const {
    // The geometry measures handles from label 0's corner; the shift brings them into widget
    // coordinates.
    return toQt(geometry_.handleRect(h, drawingScale())).translated(labelRect(0).topLeft());
}

void PageDiagramWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const double s = drawingScale();
    const QRectF page = pageRect();
    const QRectF exposed = QRectF(event->rect()).intersected(page);
    if (exposed.isEmpty()) return;
    // The clip lies within the page, so a label that runs over the edge is cut off there.
    p.setClipRect(exposed);
    p.fillRect(page, Qt::white);
    if (!preview_.isNull()) {
        const QSize size = page.size().toSize();
        const bool turned = pagePictureTurned(preview_, geometry_.input.pageW, geometry_.input.pageH);
        // Scaling the picture is done once per size and turn, not on each repaint during a drag.
        if (scaledPreview_.isNull() || scaledFor_ != QSizeF(size) || scaledTurned_ != turned) {
            // At least one pixel each way, because an image without area is null and cannot be
            // painted on.
            scaledPreview_ = QImage(size.expandedTo({1, 1}), QImage::Format_ARGB32_Premultiplied);
            scaledPreview_.fill(Qt::white);
            QPainter sp(&scaledPreview_);
            drawPagePicture(sp, preview_, geometry_.input.pageW, geometry_.input.pageH,
                            QRectF(QPointF(0, 0), QSizeF(size)));
            sp.end();
            scaledFor_ = QSizeF(size);
            scaledTurned_ = turned;
        }
        p.drawImage(page.topLeft(), scaledPreview_);
    }
    p.setFont(numberFont());
    const int count = geometry_.labelCount();
    // Ascending order puts later labels on top, which is why hitTest walks them from the last to
    // the first.
    for (int i = 0; i < count; ++i) {
        const QRectF box = labelRect(i);
        // The badge of a gap handle hangs below its box.
        if (!box.adjusted(-2, -2, 2, 30).intersects(exposed)) continue;
        drawLabel(p, i, s, box);
    }
}

void PageDiagramWidget::drawLabel(QPainter& p, int i, double s, const QRectF& box) {
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor tint = geometry_.labelFits(i) ? accent : QColor(Qt::red);
    QColor fill = tint;
    // Mostly transparent, so the preview stays readable under the label.
    fill.setAlphaF(0.18);
    // Boxes and masks are axis-aligned: drawn without antialiasing, which
    // keeps a frame of 144 labels cheap.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(box, fill);
    const CropInsets c = geometry_.clampedCrop();
    const double lw = geometry_.input.labelW, lh = geometry_.input.labelH;
    // Opaque white strips hide the cropped parts, tint and preview alike. With width 100, right
    // inset 5 and scale 2, the strip starts 190 points in and is 10 wide. They overlap in the
    // corners, which does not show.
    if (c.l > 0) p.fillRect(QRectF(box.x(), box.y(), c.l * s, lh * s), Qt::white);
    if (c.r > 0) p.fillRect(QRectF(box.x() + (lw - c.r) * s, box.y(), c.r * s, lh * s), Qt::white);
    if (c.t > 0) p.fillRect(QRectF(box.x(), box.y(), lw * s, c.t * s), Qt::white);
    if (c.b > 0) p.fillRect(QRectF(box.x(), box.y() + (lh - c.b) * s, lw * s, c.b * s), Qt::white);
    p.setPen(QPen(tint, 1));
    p.setBrush(Qt::NoBrush);
    // Drawn after the strips, so the outline of the full footprint stays visible around a cropped
    // label.
    p.drawRect(box);
    if (!c.isZero()) {
        QPen dashed(tint, 1);
        dashed.setDashPattern({3, 2});
        p.setPen(dashed);
        // The dashed frame marks what remains after the crop.
        p.drawRect(QRectF(box.x() + c.l * s, box.y() + c.t * s, (lw - c.l - c.r) * s, (lh - c.t - c.b) * s));
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(tint);
    const QStaticText& number = numberText(i + 1);
    const QSizeF size = number.size();
    // Static text is placed by its top-left corner, so half its size is taken off the centre.
    p.drawStaticText(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), number);

    const auto role = geometry_.gapRole(i);
    if (role != PageDiagramGeometry::GapRole::none) {
        const QString symbol = role == PageDiagramGeometry::GapRole::column ? QStringLiteral("arrow.left.and.right")
                                                                            : QStringLiteral("arrow.up.and.down");
        const double d = 22;
        // A circle of 22 points, centred, ending 4 above the label's bottom edge: a bottom at 200
        // puts it from 174 to 196. The inset of 4 on each side leaves 14 for the symbol.
        const QRectF badge(box.center().x() - d / 2, box.bottom() - d - 4, d, d);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 215));
        p.drawEllipse(badge);
        p.drawPixmap(badge.adjusted(4, 4, -4, -4).topLeft(), symbolPixmap(symbol, d - 8, accent, devicePixelRatioF()));
    }
    if (i == 0 && geometry_.showsCropHandles()) {
        // hitTest goes through this same list backwards, so the handle drawn on top gets the
        // press.
        for (Handle h : PageDiagramGeometry::allHandles) {
            const QRectF r = toQt(geometry_.handleRect(h, s)).translated(box.topLeft());
            const bool corner = h == Handle::topLeft || h == Handle::topRight || h == Handle::bottomLeft ||
                                h == Handle::bottomRight;
            const double radius = corner ? 3 : 4;
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(accent);
            p.drawRoundedRect(r, radius, radius);
        }
    }
}

QFont PageDiagramWidget::numberFont() const {
    QFont number = font();
    // A font set in pixels reports a point size of -1, which ends up at the minimum of 6 here; 10
    // points become 8.
    number.setPointSizeF(std::max(6.0, number.pointSizeF() * 0.8));
    number.setBold(true);
    return number;
}

// The result refers into the cache, and a call after a font change clears it, so use it before
// asking for the next number.
const QStaticText& PageDiagramWidget::numberText(int n) {
    const QFont f = numberFont();
    if (f != numbersFont_) numbers_.clear(), numbersFont_ = f;
    auto it = numbers_.find(n);
    if (it == numbers_.end()) {
        QStaticText text(QString::number(n));
        text.setTextFormat(Qt::PlainText);
        // Lays the text out ahead of drawing. It must be the font that paintEvent sets on the
        // painter, or the layout would be done again.
        text.prepare(QTransform(), f);
        it = numbers_.insert(n, text);
    }
    return *it;
}

void PageDiagramWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (keyHandler_) setFocus(Qt::MouseFocusReason);
    // Frozen for the whole drag, so a layout change on the way does not alter how points become
    // millimetres.
    pressScale_ = drawingScale();
    pressPoint_ = event->position();
    const QRectF page = pageRect();
    pressed_ = geometry_.hitTest(pressPoint_.x(), pressPoint_.y(), {page.x(), page.y(), page.width(), page.height()},
                                 pressScale_);
    // The first contact is already a change of the drag.
    if (pressed_.kind == Hit::Kind::label)
        geometry_.dragLabelChanged(pressed_.label, 0, 0);
    else if (pressed_.kind == Hit::Kind::handle)
        geometry_.dragCropChanged(pressed_.handle, 0, 0);
    event->accept();
}

void PageDiagramWidget::mouseMoveEvent(QMouseEvent* event) {
    // Ignores moves whose press hit nothing that drags.
    if (pressed_.kind == Hit::Kind::none || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF t = event->position() - pressPoint_;
    // Falls back to 1 when the widget had no area at the press, which avoids dividing by zero. At
    // scale 1.5, a move of 30 points is 20 mm.
    const double s = pressScale_ > 0 ? pressScale_ : 1;
    if (pressed_.kind == Hit::Kind::label)
        geometry_.dragLabelChanged(pressed_.label, t.x() / s, t.y() / s);
    else
        geometry_.dragCropChanged(pressed_.handle, t.x() / s, t.y() / s);
}

void PageDiagramWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (pressed_.kind == Hit::Kind::label) geometry_.dragLabelEnded();
    if (pressed_.kind == Hit::Kind::handle) geometry_.dragCropEnded();
    // Forgets the target, so later moves do nothing until the next press.
    pressed_ = {};
}

void PageDiagramWidget::keyPressEvent(QKeyEvent* event) {
    std::optional<NudgeKey> key;
    switch (event->key()) {
    case Qt::Key_Left: key = NudgeKey::left; break;
    case Qt::Key_Right: key = NudgeKey::right; break;
    case Qt::Key_Up: key = NudgeKey::up; break;
    case Qt::Key_Down: key = NudgeKey::down; break;
    default: break;
    }
    // The handler gets the direction and whether Shift is held, and returns whether it used the
    // key. An unused arrow is ignored below, so the parent widget can have it.
    if (key && keyHandler_ && keyHandler_(*key, event->modifiers() & Qt::ShiftModifier)) {
        event->accept();
        return;
    }
    event->ignore();
    QWidget::keyPressEvent(event);
}

bool PageDiagramWidget::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QRectF page = pageRect();
        // Uses the current scale, not the one saved at the press, since a tooltip can be asked for
        // without a drag.
        const Hit hit = geometry_.hitTest(help->pos().x(), help->pos().y(),
                                          {page.x(), page.y(), page.width(), page.height()}, drawingScale());
        if (hit.kind == Hit::Kind::handle)
            QToolTip::showText(help->globalPos(), localised("Drag to crop the label").toHtmlEscaped(), this);
        else
            QToolTip::hideText();
        // Handled here in both cases, so QWidget does not show a tooltip of its own for the rest
        // of the diagram.
        return true;
    }
    return QWidget::event(event);
}

} // namespace brevanto::utility
