#pragma once
// Under the layout editor: every label the current layout cuts from the PDF
// page, each drawn from its region of the group the layout makes, so the
// user sees the result before saving. The cut labels are painted by one
// widget in a horizontal scroll area, only those scrolled into view; to
// assistive technologies each is an image of its own, "Extracted label 3".
#include <QImage>
#include <QWidget>

#include <vector>

#include "shared-model/ExtractionGroupConfig.h"

class QAccessibleInterface;
class QLabel;
class QScrollArea;
class QSlider;

namespace brevanto::utility {

class PageLayoutController;

class ExtractionPreviewStrip : public QWidget {
    Q_OBJECT
public:
    explicit ExtractionPreviewStrip(PageLayoutController* layout, QWidget* parent = nullptr);

    // The zoom of the cut labels, 0.5 to 2.0.
    double zoom() const { return size_; }
    void setZoom(double zoom);

    const std::vector<model::ExtractionRegionConfig>& regions() const { return regions_; }
    // One cut label in points, and where item i lies in the scrolling row.
    QSizeF cellSize() const;
    QRectF cellRect(int i) const;
    QLabel* countLabel() const { return count_; }
    QLabel* dropHint() const { return dropHint_; }
    QSlider* zoomSlider() const { return slider_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // How many cut labels the last paint drew.
    int paintedCells() const { return painted_; }

private:
    class Cells;
    static QAccessibleInterface* cellsInterface(const QString& className, QObject* object);
    void refresh();
    void paintCells(QPainter& p, const QRect& exposed);

    PageLayoutController* layout_;
    double size_ = 1.0;
    std::vector<model::ExtractionRegionConfig> regions_;
    QLabel* count_;
    QSlider* slider_;
    QScrollArea* scroll_;
    Cells* cells_;
    QLabel* dropHint_;
    int painted_ = 0;
};

} // namespace brevanto::utility
