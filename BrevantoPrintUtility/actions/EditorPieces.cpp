/*
 * Builds the shared parts of the canvas editors and paints what their canvas shows before a page
 * is loaded. The zoom bar only emits signals. The canvas pane holds the zoom value, turns each
 * signal into a new zoom and hands the viewport size to a layout callback, which is where the
 * canvas gets its size. Viewport and pane resizes end in that same callback. The remaining helpers
 * assemble a sheet's frame, ask for a file, read a drop and cache a scaled page picture.
 */
#include "BrevantoPrintUtility/actions/EditorPieces.h"

#include <algorithm>

#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/actions/PageCanvasGeometry.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

// The layout reparents the control, so the group owns it from here on. The group itself has no
// parent until the caller places it.
QWidget* fieldGroup(const QString& caption, QWidget* control, const QString& objectName) {
    auto* group = new QWidget;
    group->setObjectName(objectName);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new CaptionLabel(caption);
    label->setObjectName(objectName + QStringLiteral("Caption"));
    column->addWidget(label);
    column->addWidget(control);
    // A name the caller set beforehand wins over the caption.
    if (control->accessibleName().isEmpty()) control->setAccessibleName(caption);
    label->setBuddy(control);
    return group;
}

QPushButton* labelledButton(const QString& label, const QString& objectName, QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setAccessibleName(label);
    return button;
}

QLabel* noteLabel(const QString& text, const QString& objectName) {
    auto* note = new QLabel(text);
    note->setObjectName(objectName);
    note->setAccessibleName(text);
    // QLabel otherwise guesses the format, and text that looks like markup would be rendered as
    // rich text.
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(textStyleFont(TextStyle::caption));
    setForeground(note, ViewColour::secondary);
    return note;
}

ZoomBar::ZoomBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(6);
    // Each call appends its button to the row at once, so the order of the calls below is the
    // order on screen.
    auto symbolButton = [&](const char* symbol, const QString& name, const QString& objectName) {
        auto* b = new QPushButton(this);
        b->setObjectName(objectName);
        b->setAccessibleName(name);
        b->setToolTip(plainToolTip(name));
        b->setIcon(symbolIcon(QString::fromLatin1(symbol), 14, ViewColour::text));
        row->addWidget(b);
        return b;
    };
    out_ = symbolButton("minus.magnifyingglass", localised("Zoom Out"), QStringLiteral("zoomOutButton"));
    fit_ = labelledButton(localised("Fit"), QStringLiteral("fitButton"), this);
    row->addWidget(fit_);
    in_ = symbolButton("plus.magnifyingglass", localised("Zoom In"), QStringLiteral("zoomInButton"));
    connect(out_, &QPushButton::clicked, this, &ZoomBar::zoomOut);
    connect(fit_, &QPushButton::clicked, this, &ZoomBar::fit);
    connect(in_, &QPushButton::clicked, this, &ZoomBar::zoomIn);
}

void ZoomBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.85);
    p.setPen(withOpacity(secondaryColour(palette()), 0.3));
    p.setBrush(fill);
    // Half a pixel in on every side keeps the one-pixel outline inside the widget. A radius of
    // half the height turns the ends into semicircles: a bar 41 high is drawn 40 high with radius
    // 20.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// The callback is called without a check, so it must not be empty, and whatever it refers to has
// to live as long as the pane.
CanvasPane::CanvasPane(QWidget* canvas, const QString& scrollName, std::function<void(QSize)> layout)
    : scroll_(new QScrollArea(this)), bar_(new ZoomBar(this)), layout_(std::move(layout)) {
    setObjectName(QStringLiteral("canvasPane"));
    scroll_->setObjectName(scrollName);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setBackgroundRole(QPalette::Window);
    // The scroll area takes ownership of the canvas. It is not set to resize its widget, so the
    // canvas's size is left to the layout callback.
    scroll_->setWidget(canvas);
    setMinimumWidth(200);
    // The steps and their limits come from zoomedOut and zoomedIn: from 1, one click gives 0.75 or
    // 1.25.
    connect(bar_, &ZoomBar::zoomOut, this, [this] { setZoom(zoomedOut(zoom_)); });
    connect(bar_, &ZoomBar::fit, this, [this] { setZoom(1); });
    connect(bar_, &ZoomBar::zoomIn, this, [this] { setZoom(zoomedIn(zoom_)); });
    // The canvas follows the viewport, which changes after the pane does
    // (and again when scroll bars come or go).
    scroll_->viewport()->installEventFilter(this);
}

// Takes any value as it is; only the bar's steps are limited. The zoom is stored before the layout
// runs because the callback receives just a size and has to ask the pane for the zoom.
void CanvasPane::setZoom(double zoom) {
    zoom_ = zoom;
    relayout();
}

void CanvasPane::relayout() { layout_(scroll_->viewport()->size()); }

// Only listens: the event is passed on, so the viewport still handles its own resize. A layout
// that makes a scroll bar come or go resizes the viewport and leads back here, so the callback has
// to bear being entered again.
bool CanvasPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) relayout();
    return QWidget::eventFilter(watched, event);
}

// Places the children by hand, since the bar has to lie over the scroll area instead of beside it.
void CanvasPane::resizeEvent(QResizeEvent*) {
    scroll_->setGeometry(rect());
    bar_->adjustSize();
    // A visible scroll bar pushes the zoom bar inwards by its thickness, so neither covers the
    // other. In a pane 600 wide, with a zoom bar of 120 and a scroll bar of 15, the left edge is
    // 600 - 120 - 10 - 15 = 455.
    const int right = scroll_->verticalScrollBar()->isVisible() ? scroll_->verticalScrollBar()->width() : 0;
    const int bottom = scroll_->horizontalScrollBar()->isVisible() ? scroll_->horizontalScrollBar()->height() : 0;
    bar_->move(width() - bar_->width() - 10 - right, height() - bar_->height() - 10 - bottom);
    bar_->raise();
    relayout();
}

// The sheet must not have a layout yet, as the column becomes its top-level one. The splitter
// comes back empty and belongs to the sheet.
QSplitter* canvasEditorFrame(QDialog* sheet, const QString& name, PanelHeader* panel,
                             const QList<QPushButton*>& buttons) {
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(8);
    panel->setObjectName(name + QStringLiteral("Header"));
    header->addWidget(panel, 1);
    auto* done = labelledButton(localised("Done"), name + QStringLiteral("DoneButton"));
    QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
    // The copy lets "Done" share the common minimum height while `buttons` stays without it,
    // because "Done" enters the header through the button box.
    QList<QPushButton*> row = buttons;
    row << done;
    for (QPushButton* button : row) button->setMinimumHeight(30);
    // The editor's own tools, then the sheet's button as the desktop places it.
    for (QPushButton* button : buttons) header->addWidget(button);
    header->addWidget(dialogButtonBox({{done, QDialogButtonBox::AcceptRole}}, done));
    column->addLayout(header);
    column->addWidget(new Divider);
    auto* split = new QSplitter(Qt::Horizontal);
    split->setObjectName(name + QStringLiteral("Split"));
    // Keeps a pane from being dragged down to nothing.
    split->setChildrenCollapsible(false);
    column->addWidget(split, 1);
    return split;
}

void paintPagePlaceholder(QPainter& painter, const QRectF& canvas, const QPalette& palette) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = canvas.adjusted(24, 24, -24, -24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(128, 128, 128, 26));
    painter.drawRoundedRect(panel, 12, 12);
    const QColor secondary = secondaryColour(palette);
    // Rendered for the device's pixel ratio, so the symbol stays sharp on high-density screens.
    const QPixmap symbol = symbolPixmap(QStringLiteral("doc.richtext"), 34, secondary, painter.device()->devicePixelRatioF());
    const QString text = localised("Drop a PDF here or click to choose");
    const QFont font = textStyleFont(TextStyle::body);
    const QFontMetricsF metrics(font);
    // The text wraps where a narrow pane has less room than its line.
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // A canvas 300 wide gives a panel of 252 and a text column of 228. At 72 or less nothing would
    // be left, so the width stops at 1.
    const QRectF column(panel.left() + 12, 0, std::max(1.0, panel.width() - 24), panel.height());
    const double textHeight = metrics.boundingRect(column, flags, text).height();
    // The symbol is 34 high with a gap of 8 below it, which is why the text starts at top + 42.
    // With 16 of text the block is 58 high and starts 29 above the panel's centre.
    const double height = 34 + 8 + textHeight;
    const double top = panel.center().y() - height / 2;
    painter.drawPixmap(QPointF(panel.center().x() - 17, top), symbol);
    painter.setPen(secondary);
    painter.setFont(font);
    painter.drawText(QRectF(column.left(), top + 42, column.width(), textHeight), flags, text);
    painter.restore();
}

// Returns at once; the answer arrives later through the signal. The dialog deletes itself when it
// closes, and anything `chosen` refers to must still exist by then.
void DialogActionFileChooser::choose(QWidget* parent, bool folder, const QStringList& suffixes,
                                     std::function<void(const QString& path)> chosen) {
    auto* dialog = new QFileDialog(parent);
    dialog->setObjectName(QStringLiteral("actionFileChooser"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder) dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!suffixes.isEmpty()) {
        QStringList patterns;
        // Both spellings are listed because matching can be case-sensitive: "pdf" and "png" become
        // "*.pdf *.PDF *.png *.PNG".
        for (const QString& s : suffixes) patterns << QStringLiteral("*.") + s << QStringLiteral("*.") + s.toUpper();
        dialog->setNameFilter(patterns.join(u' '));
    }
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& path) {
        if (!path.isEmpty()) chosen(path);
    });
    dialog->open();
}

// Looks at the first URL alone: when that one is not a local file the result is empty, whatever
// follows it.
QString firstDroppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return {};
    const QUrl url = mime->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// The reference is to the cached pixmap itself, so a later call with another picture or size
// changes what it shows.
const QPixmap& ScaledPage::at(const QImage& picture, QSizeF size, qreal devicePixelRatio) {
    // An image's cache key changes when its contents do, so a new picture is noticed without
    // comparing pixels.
    const qint64 key = picture.cacheKey() ^ (qint64(size.width()) << 24) ^ (qint64(size.height()) << 4);
    if (pixmap_.isNull() || key != key_) {
        // Scaled to device pixels, then tagged with the ratio so that it still draws at `size`:
        // 300 by 400 at ratio 2 is stored as 600 by 800 pixels.
        pixmap_ = QPixmap::fromImage(picture.scaled((size * devicePixelRatio).toSize(), Qt::IgnoreAspectRatio,
                                                    Qt::SmoothTransformation));
        pixmap_.setDevicePixelRatio(devicePixelRatio);
        key_ = key;
    }
    return pixmap_;
}

} // namespace brevanto::utility
