#pragma once
// A print offset in printer dots: the label, flexible space, the length in
// millimetres at the row's resolution, a whole-number field and step
// buttons (−/+ 4 dots, within −2000…2000). The field is text in the user's
// locale and does not limit what is typed: a value outside the step range
// is stored as typed, which a spin box would clamp.
//   auto* across = new PrintOffsetRow(localised("Print offset across"), "printOffsetAcross");
//   across->present(p->offsetX(), offsetAcrossResolution(p->resolution()));
//   connect(across, &PrintOffsetRow::valueEdited, this, [this](qint64 v) { printer->setOffsetX(v); });
// present() never emits; valueEdited comes from typing a whole number or a
// step button.
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace brevanto::utility {

// The label above the rest on a narrow card.
class PrintOffsetRow : public SideBySide {
    Q_OBJECT
public:
    // The objects inside are named `objectName` + "Field", "Millimetres",
    // "Decrease" and "Increase".
    PrintOffsetRow(const QString& label, const QString& objectName, QWidget* parent = nullptr);
    ~PrintOffsetRow() override;

    // The stored value and the resolution along the row's axis. While the
    // field has focus, a text that already reads as the value, or does not
    // read as a number yet, stays as typed.
    void present(qint64 value, qint64 dpi);
    qint64 value() const { return value_; }

    QLabel* label() const { return label_; }
    QLabel* millimetres() const { return millimetres_; }
    QLineEdit* field() const { return field_; }
    QToolButton* decreaseButton() const { return decrease_; }
    QToolButton* increaseButton() const { return increase_; }

Q_SIGNALS:
    void valueEdited(qint64 value);

private:
    void display(qint64 value);
    void updateParts();
    void step(bool up);

    qint64 value_ = 0;
    qint64 dpi_ = 203;
    QLabel* label_;
    QLabel* millimetres_;
    QLineEdit* field_;
    QToolButton* decrease_;
    QToolButton* increase_;
};

} // namespace brevanto::utility
