#pragma once
// Parts side by side where the room allows them, one under the other where a
// narrow window (1024 × 700 at 200 %) does not: the least width is that of
// the widest part, so what holds it never scrolls sideways for it.
//   auto* columns = new SideBySide;
//   columns->row()->addWidget(positionForm);
//   columns->row()->addWidget(cropForm);
// By itself it stacks below the width its parts wish for side by side. A
// CardGroup stacks the field rows on its card (a row holding a title marked
// with CardGroup::markFieldLabel) all at once, below the least width the
// widest of them takes side by side, so that its fields keep one column.
#include <QBoxLayout>
#include <QWidget>

namespace brevanto::utility {

class SideBySide : public QWidget {
    Q_OBJECT
public:
    explicit SideBySide(QWidget* parent = nullptr);

    QBoxLayout* row() const { return row_; }
    bool isStacked() const { return row_->direction() == QBoxLayout::TopToBottom; }
    // One under the other, or side by side, from now on whatever the width:
    // what holds the row decides.
    void setStacked(bool stacked);
    // The least width of the parts side by side, each given at least
    // `comfortable` where it wishes for that much.
    int sideBySideMinimum(int comfortable = 0) const;
    // By itself, stacks below `width` rather than below the parts' wished-for
    // width (a wrapping text beside a button wishes for a line of its own).
    void stackBelow(int width) { stackBelow_ = width; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int sideBySideWidth(bool least, int comfortable = 0) const;

    QBoxLayout* row_;
    bool steered_ = false;
    int stackBelow_ = -1;
};

} // namespace brevanto::utility
