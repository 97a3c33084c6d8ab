#pragma once
// A text field for a whole number, shown and read in the current locale's
// integer format, right-aligned in a fixed width. A typed text that is not a
// whole number is not taken: the setting keeps its value until the text
// reads as one again. Typing never has the field rewrite what is being
// typed.
//   auto* feed = new IntegerField(QStringLiteral("0"), 60);
//   connect(feed, &IntegerField::valueEdited, this, [p](qint64 v) { p->setFeedDistance(v); });
//   feed->setValue(p->feedDistance()); // whenever the printer changes
#include <QLineEdit>

#include <optional>

namespace brevanto::utility {

class IntegerField : public QLineEdit {
    Q_OBJECT
public:
    IntegerField(const QString& placeholder, int width, QWidget* parent = nullptr);

    // Shows the value, unless the text already reads as it.
    void setValue(qint64 value);
    // The text as a whole number; none when it is not one.
    std::optional<qint64> value() const;

Q_SIGNALS:
    // The user typed a whole number.
    void valueEdited(qint64 value);
};

} // namespace brevanto::utility
