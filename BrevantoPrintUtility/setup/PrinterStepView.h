#pragma once
// The printer step: the make and model the new printer will be driven as,
// with the language and resolution that brings and the note of how it was
// recognised, over the section that picks make and model by hand from the
// models this edition drives.
#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QLabel;
class QToolButton;

namespace brevanto::utility {

class StretchPopup;

class PrinterStepView : public SetupStepView {
    Q_OBJECT
public:
    explicit PrinterStepView(SetupAssistantController* controller, QWidget* parent = nullptr);
    void refresh() override;

    // The card of the make and model chosen; hidden while none is.
    QWidget* modelCard() const { return card_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QWidget* noteRow() const { return noteRow_; }
    QLabel* noteLabel() const { return note_; }
    QToolButton* manualToggle() const { return toggle_; }
    QWidget* manualSection() const { return manual_; }
    StretchPopup* makePopup() const { return make_; }
    StretchPopup* modelPopup() const { return model_; }

private:
    QWidget* card_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* detail_ = nullptr;
    QWidget* noteRow_ = nullptr;
    QLabel* note_ = nullptr;
    QToolButton* toggle_ = nullptr;
    QWidget* manual_ = nullptr;
    StretchPopup* make_ = nullptr;
    StretchPopup* model_ = nullptr;
};

} // namespace brevanto::utility
