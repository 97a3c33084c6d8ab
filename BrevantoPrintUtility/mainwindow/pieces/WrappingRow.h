#pragma once
// Small widgets side by side from the leading edge, 6 apart, going on in a
// new row where the width ends, so that a row of token buttons never makes
// a narrow sheet scroll sideways:
//   auto* tokens = new WrappingRow;
//   for (...) tokens->addWidget(smallButton(token));
#include <QWidget>

#include <vector>

namespace brevanto::utility {

class WrappingRow : public QWidget {
    Q_OBJECT
public:
    explicit WrappingRow(QWidget* parent = nullptr);
    // Takes `widget` as the row's next item.
    void addWidget(QWidget* widget);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Places the items in `width` (when `apply`) and gives the height taken.
    int place(int width, bool apply) const;

    std::vector<QWidget*> items_;
};

} // namespace brevanto::utility
