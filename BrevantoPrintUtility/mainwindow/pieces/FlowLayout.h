#pragma once
// A row of buttons that runs onto more lines where the room ends: each line
// from the leading edge, an item added with a trailing alignment at the
// line's far end (a pull-down after the row's buttons), the lines as tall
// as their tallest item.
//   auto* buttons = new FlowRow(8);
//   buttons->flow()->addWidget(testPrint);
//   buttons->flow()->addWidget(more);
//   buttons->flow()->setAlignment(more, Qt::AlignRight);
// Its least width is that of its widest item, so a narrow window never
// scrolls sideways for it.
#include <QLayout>
#include <QList>
#include <QWidget>

namespace brevanto::utility {

class FlowLayout : public QLayout {
    Q_OBJECT
public:
    // `spacing` between items and lines; the style's where it is below 0.
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = -1);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measuring unless `apply`); the height used.
    int place(const QRect& rect, bool apply) const;
    int gap(Qt::Orientation orientation) const;

    QList<QLayoutItem*> items_;
};

// A widget holding a FlowLayout that tells its height at its width as its
// wished-for height: a column aligned to the top (as a card's rows are)
// gives its rows their wished-for heights, not their heights for width.
class FlowRow : public QWidget {
    Q_OBJECT
public:
    explicit FlowRow(int spacing = -1, QWidget* parent = nullptr);
    FlowLayout* flow() const { return flow_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    FlowLayout* flow_;
    int linesHeight_ = -1;
};

} // namespace brevanto::utility
