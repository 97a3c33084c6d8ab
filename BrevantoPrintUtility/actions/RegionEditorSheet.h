#pragma once
// The region editor: a sample page, the draft's region moves in a list, a
// source drawn by dragging across the page and a destination dragged into
// place. The page underneath shows the moves before the selected region
// (all of them with none selected), rebuilt only when the page or the
// selection changes; drags never render the page. Edits go straight into
// the controller's draft; "Done" only closes the sheet.
#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "shared-model/MoveRegion.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brevanto::utility {

class ActionFileChooser;
class ActionsEditorController;
class CanvasPane;
class RegionCanvas;
class ZoomBar;

class RegionEditorSheet : public QDialog {
    Q_OBJECT
public:
    RegionEditorSheet(ActionsEditorController* controller, std::shared_ptr<ActionFileChooser> chooser,
                      QWidget* parent = nullptr);

    ActionsEditorController* controller() const { return controller_; }
    const QImage& pageImage() const { return pageImage_; }
    const QImage& backdrop() const { return backdrop_; }
    QSizeF pageSize() const { return pageSize_; }
    std::optional<std::size_t> selected() const { return selected_; }
    double zoom() const;
    // How many times the backdrop was rendered.
    int backdropRenders() const { return backdropRenders_; }
    RegionCanvas* canvas() const { return canvas_; }
    ZoomBar* zoomBar() const;
    QPushButton* loadButton() const { return load_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* removeButton() const { return remove_; }
    QList<QPushButton*> regionRows() const;

    void chooseFile();
    void loadPage(const QString& path);
    void addRegion();
    void removeRegion();
    void select(std::optional<std::size_t> index);
    // A source drag on the displayed page (points from its top-left corner).
    void dragSource(QPointF start, QPointF current);
    void endSourceDrag() { selStart_ = false; }
    void dragDestination(QPointF translation);
    void endDestinationDrag() { dstStart_.reset(); }

private:
    void refreshBackdrop();
    void rebuildRows();
    void sync();
    const model::MoveRegion* selectedRegion() const;

    ActionsEditorController* controller_;
    std::shared_ptr<ActionFileChooser> chooser_;
    QImage pageImage_;
    QImage backdrop_;
    QSizeF pageSize_{0, 0};
    std::optional<std::size_t> selected_;
    bool selStart_ = false;
    std::optional<QPointF> dstStart_;
    int backdropRenders_ = 0;

    RegionCanvas* canvas_ = nullptr;
    CanvasPane* pane_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QLabel* empty_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* remove_ = nullptr;
    std::size_t rowCount_ = 0;
    QString rowsKey_ = QStringLiteral("none");
    friend class RegionCanvas;
};

class RegionCanvas : public QWidget {
    Q_OBJECT
public:
    explicit RegionCanvas(RegionEditorSheet* sheet);
    void setViewport(QSize viewport);
    QRectF pageRect() const;
    // The selected region's destination box in canvas coordinates; empty
    // without a drawn selected region.
    QRectF destinationBox() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class Drag { none, source, destination };
    RegionEditorSheet* sheet_;
    QSize viewport_;
    Drag drag_ = Drag::none;
    bool moving_ = false;
    QPointF pressAt_;
    ScaledPage page_;
};

} // namespace brevanto::utility
