#pragma once
// The finish step: the printer's name, the summary of what the earlier
// steps chose, and, for a printer the app can reach itself, the test label
// with the outcome of the last one.
#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace brevanto::utility {

class FinishStepView : public SetupStepView {
    Q_OBJECT
public:
    explicit FinishStepView(SetupAssistantController* controller, QWidget* parent = nullptr);
    void refresh() override;

    QLineEdit* nameField() const { return name_; }
    // The values of the Printer, Connection, Label and Page rows.
    QLabel* summaryValue(int row) const { return values_[row]; }
    QWidget* summaryRow(int row) const { return rows_[row]; }
    QWidget* testLabelRow() const { return testRow_; }
    QPushButton* testLabelButton() const { return testButton_; }
    QLabel* testStatus() const { return testStatus_; }

private:
    QLineEdit* name_ = nullptr;
    QWidget* rows_[4] = {};
    QLabel* titles_[4] = {};
    QLabel* values_[4] = {};
    QWidget* testRow_ = nullptr;
    QPushButton* testButton_ = nullptr;
    QLabel* testStatus_ = nullptr;
};

} // namespace brevanto::utility
