#pragma once
// The Other Actions section, the last of the page: Test Print, Preview…
// and Calibrate, the More Actions menu (Send File…, Send Command…, Print
// Configuration, Reset to Defaults) and the status line of the last of
// these. It presents what its buttons ask for: the test-size dialog, the
// raw file chooser and the custom command sheet (the label preview is the
// form's). Every control is always enabled: a command set without a
// command says so in the status line.
#include <QPointer>

#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QAction;
class QFileDialog;
class QLabel;
class QMessageBox;
class QPushButton;

namespace brevanto::utility {

class CustomCommandSheet;

class ToolsSectionView : public FormSection {
    Q_OBJECT
public:
    explicit ToolsSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    QPushButton* testPrintButton() const { return testPrint_; }
    QPushButton* previewButton() const { return preview_; }
    QPushButton* calibrateButton() const { return calibrate_; }
    QPushButton* moreActionsButton() const { return more_; }
    QAction* sendFileAction() const { return sendFile_; }
    QAction* sendCommandAction() const { return sendCommand_; }
    QAction* printConfigurationAction() const { return printConfiguration_; }
    QAction* resetAction() const { return reset_; }
    QLabel* statusLine() const { return status_; }
    // What is open now, or null.
    QMessageBox* testSizeDialog() const;
    QFileDialog* sendFileDialog() const;
    CustomCommandSheet* commandSheet() const;

protected:
    void update() override;

private:
    void syncDialogs();

    QPushButton* testPrint_;
    QPushButton* preview_;
    QPushButton* calibrate_;
    QPushButton* more_;
    QAction* sendFile_;
    QAction* sendCommand_;
    QAction* printConfiguration_;
    QAction* reset_;
    QLabel* status_;
    QPointer<QMessageBox> sizeDialog_;
    QPointer<QFileDialog> fileDialog_;
    QPointer<CustomCommandSheet> commandSheet_;
};

} // namespace brevanto::utility
