#pragma once
// Small widgets the print-action editors share: a field group (a caption
// over its control), the frame, canvas pane and zoom bar of the two canvas
// editors, their empty-canvas placeholder, and the open panel they ask
// files of.
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QDialog;
class QLabel;
class QMimeData;
class QScrollArea;
class QPainter;
class QSplitter;

namespace brevanto::utility {

class PanelHeader;

// The control's accessible name becomes the caption, which is its buddy.
QWidget* fieldGroup(const QString& caption, QWidget* control, const QString& objectName);
// A push button whose accessible name is its visible label.
QPushButton* labelledButton(const QString& label, const QString& objectName, QWidget* parent = nullptr);
// A caption-sized note in the secondary colour, wrapping.
QLabel* noteLabel(const QString& text, const QString& objectName);

// The zoom bar: zoom out, "Fit", zoom in, on a translucent capsule.
class ZoomBar : public QWidget {
    Q_OBJECT
public:
    explicit ZoomBar(QWidget* parent = nullptr);
    QPushButton* zoomOutButton() const { return out_; }
    QPushButton* fitButton() const { return fit_; }
    QPushButton* zoomInButton() const { return in_; }

Q_SIGNALS:
    void zoomOut();
    void fit();
    void zoomIn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* out_;
    QPushButton* fit_;
    QPushButton* in_;
};

// A canvas pane: the canvas in a scroll view filling it, the zoom bar
// floating at its bottom-right corner, and the zoom the bar sets (1 fits
// the page). `layout` gets the scroll view's viewport size whenever that
// size or the zoom changes.
class CanvasPane : public QWidget {
    Q_OBJECT
public:
    CanvasPane(QWidget* canvas, const QString& scrollName, std::function<void(QSize)> layout);
    QScrollArea* scroll() const { return scroll_; }
    ZoomBar* zoomBar() const { return bar_; }
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    // Lays the canvas out again, as after a new page.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* scroll_;
    ZoomBar* bar_;
    std::function<void(QSize)> layout_;
    double zoom_ = 1;
};

// A page picture scaled to the size it is drawn at, kept until the picture or
// that size changes, so a drag frame only copies from it.
class ScaledPage {
public:
    const QPixmap& at(const QImage& picture, QSizeF size, qreal devicePixelRatio);
    // What the last call returned; null before one.
    const QPixmap& last() const { return pixmap_; }

private:
    QPixmap pixmap_;
    qint64 key_ = 0;
};

// Lays out the frame of a canvas editor sheet: across the top the panel,
// the sheet's own buttons and "Done" (the default button; it accepts the
// sheet), a line under them, and the returned splitter filling the rest,
// for the sheet's canvas pane and side panel. Object names start with
// `name`: <name>Header, <name>DoneButton, <name>Split.
QSplitter* canvasEditorFrame(QDialog* sheet, const QString& name, PanelHeader* panel,
                             const QList<QPushButton*>& buttons);

// "Drop a PDF here or click to choose" on a grey rounded panel inset 24.
void paintPagePlaceholder(QPainter& painter, const QRectF& canvas, const QPalette& palette);

// The modal open panel for one file or one folder, shown with open().
class ActionFileChooser {
public:
    virtual ~ActionFileChooser() = default;
    // `suffixes` limits the files offered (lower case, without the dot);
    // `chosen` runs only when the user confirms.
    virtual void choose(QWidget* parent, bool folder, const QStringList& suffixes,
                        std::function<void(const QString& path)> chosen) = 0;
};

class DialogActionFileChooser final : public ActionFileChooser {
public:
    void choose(QWidget* parent, bool folder, const QStringList& suffixes,
                std::function<void(const QString& path)> chosen) override;
};

// The first local file of a drop, if any came.
QString firstDroppedFile(const QMimeData* mime);

} // namespace brevanto::utility
