#pragma once
// The watermark editor: the image is placed on a sample page by dragging it
// and its corner handle, or through the inspector's millimetre, opacity,
// lock and quarter-turn controls. Every change goes straight into the
// controller's draft (its seven wm… fields); "Done" only closes the sheet,
// and the form's Cancel still discards it all. The sample page itself is
// never stored, only its size.
#include <QDateTime>
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

#include "BrevantoPrintUtility/actions/EditorPieces.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevanto::utility {

class ActionFileChooser;
class ActionsEditorController;
class CanvasPane;
class CardToggleRow;
class ElidedLabel;
class WatermarkCanvas;
class ZoomBar;

class WatermarkEditorSheet : public QDialog {
    Q_OBJECT
public:
    WatermarkEditorSheet(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                         QWidget* parent = nullptr);

    ActionsEditorController* controller() const { return controller_; }
    const QImage& pageImage() const { return pageImage_; }
    double zoom() const;
    WatermarkCanvas* canvas() const { return canvas_; }
    ZoomBar* zoomBar() const;
    QLineEdit* field(const QString& objectName) const;
    QPushButton* rotateButton() const { return rotate_; }
    QPushButton* imageButton() const { return imageButton_; }
    QPushButton* pageButton() const { return pageButton_; }
    CardToggleRow* aspectRow() const { return aspect_; }

    // The operations the controls run.
    void loadPreviewPage(const QString& path);
    void choosePreviewPage();
    void importWatermarkImage();
    void importChosenImage(const QString& path);
    void moveBy(QPointF translation); // displayed points since the drag began
    void endMove() { moveStart_.reset(); }
    void resizeBy(QPointF translation);
    void endResize() { sizeStart_.reset(); }

    // The watermark picture, read again only when its file changed.
    QImage watermarkPicture();
    double watermarkAspect();

private:
    void sync();

    ActionsEditorController* controller_;
    std::shared_ptr<ActionFileChooser> chooser_;
    QImage pageImage_;
    std::optional<QRectF> moveStart_;
    std::optional<QRectF> sizeStart_;
    QString cachedName_;
    QDateTime cachedModified_;
    QImage cachedPicture_;

    WatermarkCanvas* canvas_ = nullptr;
    CanvasPane* pane_ = nullptr;
    ElidedLabel* imageName_ = nullptr;
    QPushButton* imageButton_ = nullptr;
    QPushButton* rotate_ = nullptr;
    QPushButton* pageButton_ = nullptr;
    QLabel* pageNote_ = nullptr;
    CardToggleRow* aspect_ = nullptr;
    friend class WatermarkCanvas;
};

// The canvas: the page (or a white page of the recorded size, or the
// placeholder), the watermark and its resize handle.
class WatermarkCanvas : public QWidget {
    Q_OBJECT
public:
    explicit WatermarkCanvas(WatermarkEditorSheet* sheet);
    void setViewport(QSize viewport);
    // The page's scale and origin as now drawn.
    double pageScale() const;
    QPointF pageOrigin() const;
    QRectF watermarkFrame() const; // canvas coordinates, unturned
    QRectF handleFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Grip { none, move, resize };
    WatermarkEditorSheet* sheet_;
    QSize viewport_;
    Grip grip_ = Grip::none;
    QPointF pressAt_;
    bool dragging_ = false;
    ScaledPage page_;
};

} // namespace brevanto::utility

