#pragma once
// The one line between parts of a view: a hairline, one pixel across at any
// scale, in the colour of a card's outline, following the palette as it
// changes (light and dark). Every divider of the app is one of these.
//   column->addWidget(new Divider);                 // between rows
//   row->addWidget(new Divider(Qt::Vertical));      // between columns
#include <QFrame>

class QPalette;
class QColor;

namespace brevanto::utility {

class Divider : public QFrame {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }
    // The line's colour on `palette`.
    static QColor colour(const QPalette& palette);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace brevanto::utility
