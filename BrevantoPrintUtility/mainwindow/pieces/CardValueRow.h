#pragma once
// A label and its value inside a CardGroup: the title in the secondary
// colour at the leading edge, the value in medium weight at the trailing
// edge, wrapping with its lines right-aligned, selectable for copying.
//   group->addRow(new CardValueRow(localised("Serial number"), device.serial));
// Both are plain text; the row is announced as "title, value".
#include <QWidget>

class QLabel;

namespace brevanto::utility {

class CardValueRow : public QWidget {
    Q_OBJECT
public:
    CardValueRow(const QString& title, const QString& value, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setValue(const QString& value);
    QLabel* titleLabel() const { return title_; }
    QLabel* valueLabel() const { return value_; }

private:
    void updateAccessibleName();

    QLabel* title_;
    QLabel* value_;
};

} // namespace brevanto::utility
