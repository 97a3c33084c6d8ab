/*
 * Builds a form section of three buttons, a pull-down menu and a status line, and keeps three
 * dialogs in step with flags held by the page controller. A click opens nothing here: it sets a
 * flag or starts a command on the controller, and the next update() reads the flags and opens or
 * closes what they ask for. When a dialog ends, its finished handler clears the flag, so the user
 * and the controller can each close it with the same result. The dialogs delete themselves on
 * closing, which empties the guarded pointers and makes room for the next one.
 */
#include "BrevantoPrintUtility/printerpage/ToolsSectionView.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FlowLayout.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"

namespace brevanto::utility {

namespace {

QPushButton* toolButton(const QString& title, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    return b;
}

// The menu owns the action it creates, so the pointer is good for as long as the menu lives.
QAction* menuAction(QMenu* menu, const QString& title, const QString& objectName) {
    QAction* a = menu->addAction(title);
    a->setObjectName(objectName);
    return a;
}

} // namespace

ToolsSectionView::ToolsSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::tools, page, parent) {
    // On more lines where the card is too narrow for them all, the pull-down
    // at the far end of its line.
    auto* buttons = new FlowRow(8);
    buttons->setObjectName(QStringLiteral("toolsButtonsRow"));
    FlowLayout* row = buttons->flow();
    testPrint_ = toolButton(localised("Test Print"), QStringLiteral("testPrintButton"));
    preview_ = toolButton(localised("Preview…"), QStringLiteral("previewButton"));
    calibrate_ = toolButton(localised("Calibrate"), QStringLiteral("calibrateButton"));
    row->addWidget(testPrint_);
    row->addWidget(preview_);
    row->addWidget(calibrate_);

    // A pull-down at its natural width.
    more_ = toolButton(localised("More Actions"), QStringLiteral("moreActionsButton"));
    more_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // setMenu() does not take ownership, so the button is made the menu's parent here; otherwise
    // nothing would delete it.
    auto* menu = new QMenu(more_);
    menu->setObjectName(QStringLiteral("moreActionsMenu"));
    sendFile_ = menuAction(menu, localised("Send File…"), QStringLiteral("sendFileAction"));
    sendCommand_ = menuAction(menu, localised("Send Command…"), QStringLiteral("sendCommandAction"));
    menu->addSeparator();
    printConfiguration_ = menuAction(menu, localised("Print Configuration"), QStringLiteral("printConfigurationAction"));
    reset_ = menuAction(menu, localised("Reset to Defaults"), QStringLiteral("resetToDefaultsAction"));
    more_->setMenu(menu);
    row->addWidget(more_);
    // Alignment can be set only for a widget the layout already holds, so this has to follow
    // addWidget().
    row->setAlignment(more_, Qt::AlignRight);
    group()->addRow(buttons);

    status_ = noteLabel(QString());
    status_->setObjectName(QStringLiteral("toolsStatusLine"));
    status_->setWordWrap(true);
    // Hidden until update() finds a status to show, so an empty line takes no room in the card.
    status_->hide();
    group()->addRow(status_);

    // The handlers capture the controller by pointer. With `this` as the context object the
    // connections end with the section, so the controller has to stay alive as long as the section
    // does.
    PrinterPageController* controller = &page;
    connect(testPrint_, &QPushButton::clicked, this, [controller] { controller->printTestLabel(); });
    connect(preview_, &QPushButton::clicked, this, [controller] { controller->setShowPreview(true); });
    connect(calibrate_, &QPushButton::clicked, this, [controller] { controller->runDeviceCommand("calibrate"); });
    connect(sendFile_, &QAction::triggered, this, [controller] { controller->setShowSendFilePanel(true); });
    connect(sendCommand_, &QAction::triggered, this, [controller] { controller->setShowCommandSheet(true); });
    connect(printConfiguration_, &QAction::triggered, this,
            [controller] { controller->runDeviceCommand("printConfig"); });
    // At once, without asking: the printer's own reset is what was chosen.
    connect(reset_, &QAction::triggered, this, [controller] { controller->runDeviceCommand("reset"); });
}

// These three are defined here because turning a QPointer into a plain pointer needs the complete
// class, and the header only declares the names. Each gives null once its dialog has been deleted.
QMessageBox* ToolsSectionView::testSizeDialog() const { return sizeDialog_; }
QFileDialog* ToolsSectionView::sendFileDialog() const { return fileDialog_; }
CustomCommandSheet* ToolsSectionView::commandSheet() const { return commandSheet_; }

// Brings the status line and the dialogs into line with the controller. It changes only what
// differs, so it can run any number of times.
void ToolsSectionView::update() {
    const std::optional<QString>& text = page().otherActionStatus();
    if (text) {
        // Setting the text only when it changed spares the label needless work on every update.
        // Without a status the old text stays in the label, which is hidden below.
        if (status_->text() != *text) {
            status_->setText(*text);
            status_->setAccessibleName(*text);
        }
    }
    // Outside the text check, because the same words may stand first for a success and then for a
    // failure.
    showStatusAs(status_, page().otherActionFailed());
    // Equal values mean the label is in the wrong state: hidden (true) with a text (true) must be
    // shown, shown (false) without one (false) must be hidden. isHidden() tells the label's own
    // state, while isVisible() would also be false whenever a parent is hidden.
    if (status_->isHidden() == text.has_value()) status_->setVisible(text.has_value());
    syncDialogs();
}

// Each block compares a flag with its dialog: flag set and no dialog opens one, flag clear and a
// dialog there closes it, and agreement does nothing. A new dialog should follow the same pattern,
// with a finished handler that clears its flag.
void ToolsSectionView::syncDialogs() {
    PrinterPageController& page = this->page();
    PrinterSettings* printer = page.printer();

    // The choices come from the printer, so without one nothing opens; the flag stays set and a
    // later call tries again.
    if (page.showTestSizePicker() && !sizeDialog_ && printer) {
        const QString title = localised("Print a test label at which size?");
        auto* box = new QMessageBox(QMessageBox::Question, title, title, QMessageBox::NoButton, this);
        box->setObjectName(QStringLiteral("testSizeDialog"));
        box->setTextFormat(Qt::PlainText);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The sizes as they are now; a size deleted while the dialog is
        // open is looked up again when chosen.
        std::vector<std::pair<QPushButton*, QPointer<LabelSize>>> choices;
        // Numbers the object names in list order: three sizes give testSize0, testSize1 and
        // testSize2.
        int index = 0;
        for (LabelSize* size : printer->sizes()) {
            QPushButton* b = box->addButton(shownMenuName(size->name()), QMessageBox::AcceptRole);
            b->setObjectName(QStringLiteral("testSize%1").arg(index++));
            b->setAccessibleName(shownName(size->name()));
            choices.emplace_back(b, size);
        }
        QPushButton* cancel = box->addButton(localised("Cancel"), QMessageBox::RejectRole);
        cancel->setObjectName(QStringLiteral("testSizeCancel"));
        cancel->setAccessibleName(cancel->text());
        // Escape, the window's close button and the close() call below all count as Cancel. That
        // button is not among the choices, so the handler then builds no label.
        box->setEscapeButton(cancel);
        PrinterPageController* controller = &page;
        // The choices are captured by value, since the local vector is gone by the time the dialog
        // finishes. The flag is cleared on every way out, or the next update would ask again.
        connect(box, &QMessageBox::finished, this, [box, choices, controller] {
            for (const auto& [button, size] : choices)
                if (box->clickedButton() == button) {
                    // The guarded pointer is null if the size was deleted meanwhile; the choice
                    // then prints nothing.
                    if (size) controller->buildTestLabel(size);
                    break;
                }
            controller->setShowTestSizePicker(false);
        });
        sizeDialog_ = box;
        box->open();
    } else if (!page.showTestSizePicker() && sizeDialog_) {
        sizeDialog_->close();
    }

    // Needs no printer to open, unlike the other two dialogs.
    if (page.showSendFilePanel() && !fileDialog_) {
        auto* dialog = new QFileDialog(this, localised("Choose a raw print file to send to the printer as-is."));
        dialog->setObjectName(QStringLiteral("sendFileDialog"));
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        PrinterPageController* controller = &page;
        // Sent only when a file was chosen; a cancelled dialog emits just finished, which clears
        // the flag.
        connect(dialog, &QFileDialog::fileSelected, this,
                [controller](const QString& file) { controller->sendRawFile(file.toStdString()); });
        connect(dialog, &QFileDialog::finished, this, [controller] { controller->setShowSendFilePanel(false); });
        fileDialog_ = dialog;
        dialog->open();
    } else if (!page.showSendFilePanel() && fileDialog_) {
        fileDialog_->close();
    }

    if (page.showCommandSheet() && !commandSheet_ && printer) {
        PrinterPageController* controller = &page;
        // The sheet gets the printer's language as it is on opening; a change made while it is
        // open does not reach it from here.
        auto* sheet = new CustomCommandSheet(printer->language(),
                                             [controller](std::vector<std::uint8_t> bytes) {
                                                 controller->sendInBackground(std::move(bytes), localised("command"));
                                             },
                                             this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        connect(sheet, &QDialog::finished, this, [controller] { controller->setShowCommandSheet(false); });
        commandSheet_ = sheet;
        sheet->open();
    } else if (!page.showCommandSheet() && commandSheet_) {
        commandSheet_->close();
    }
}

} // namespace brevanto::utility
