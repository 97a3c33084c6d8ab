#pragma once
// The page diagram: the page to scale, the rendered PDF page under it, the
// labels tinted by whether they fit, the gap badges and the crop handles of
// the first label, painted in one paintEvent (only what the exposed area
// shows). Drags go through PageDiagramGeometry, which owns the maths; the
// widget only turns points into millimetres.
#include <QHash>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <functional>

#include "BrevantoPrintUtility/pagelayout/PageDiagramGeometry.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditing.h"

namespace brevanto::utility {

class PageDiagramWidget : public QWidget {
    Q_OBJECT
public:
    explicit PageDiagramWidget(QWidget* parent = nullptr);

    // New values keep a drag under way going from where it began.
    void setInput(const PageDiagramGeometry::Input& input);
    void setCallbacks(PageDiagramGeometry::Callbacks callbacks);
    void setPreview(const QImage& preview);
    // Arrow keys while focused; the handler says whether it took the key.
    void setKeyHandler(std::function<bool(NudgeKey, bool shift)> handler);

    const PageDiagramGeometry& geometry() const { return geometry_; }
    double drawingScale() const;
    QRectF pageRect() const;
    // Where label i (row by row) is drawn, in widget points.
    QRectF labelRect(int i) const;
    QRectF handleRect(PageDiagramGeometry::Handle h) const;

    QSize sizeHint() const override { return {420, 400}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void drawLabel(QPainter& p, int i, double s, const QRectF& box);
    QFont numberFont() const;
    const QStaticText& numberText(int n);

    PageDiagramGeometry geometry_;
    QImage preview_;
    // The page picture at the drawn page's size, made again only when that
    // size or the picture changes, so a drag repaints without rescaling it.
    QImage scaledPreview_;
    QSizeF scaledFor_;
    bool scaledTurned_ = false;
    QHash<int, QStaticText> numbers_;
    QFont numbersFont_;
    std::function<bool(NudgeKey, bool)> keyHandler_;
    PageDiagramGeometry::Hit pressed_;
    QPointF pressPoint_;
    double pressScale_ = 1;
};

} // namespace brevanto::utility
