#pragma once
// The print-action editor of one printer as a sheet: the editor page in a
// frame with "Done", and the watermark and region editors it opens over
// itself. Open it with openActionsEditor(); it saves nothing when it closes
// (every stored change was saved when it was made) and discards an open
// form's draft.
#include <QDialog>
#include <QPointer>

#include <memory>

#include "BrevantoPrintUtility/actions/ActionsEditorController.h"

class QPushButton;

namespace brevanto::utility {

class ActionFileChooser;
class ActionsView;
class RegionEditorSheet;
class WatermarkEditorSheet;

class ActionsEditorSheet : public QDialog {
    Q_OBJECT
public:
    ActionsEditorSheet(ModelContext& context, PrinterSettings& printer, ActionsEditorController::Services services,
                       std::shared_ptr<ActionFileChooser> chooser, QWidget* parent = nullptr);

    ActionsEditorController* controller() const { return controller_; }
    ActionsView* view() const { return view_; }
    QPushButton* doneButton() const { return done_; }
    // Out of line: QPointer needs the sheets' whole types, which a user of
    // this header need not include.
    WatermarkEditorSheet* watermarkEditor() const;
    RegionEditorSheet* regionEditor() const;

    void openWatermarkEditor();
    void openRegionEditor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    ActionsEditorController* controller_;
    std::shared_ptr<ActionFileChooser> chooser_;
    ActionsView* view_;
    QPushButton* done_;
    QPointer<WatermarkEditorSheet> watermark_;
    QPointer<RegionEditorSheet> region_;
};

// The services of the running app: the accounts of the configuration
// document, the settings window's Email tab.
ActionsEditorController::Services appActionServices();

// The before/after print-action editor of `printer` with the app's services,
// a window-modal sheet over `parent`, not yet open: the caller opens it with
// open() (the printer page's "Print Actions" card takes this as its factory).
ActionsEditorSheet* makeActionsEditor(PrinterSettings& printer, ModelContext& context, QWidget* parent);
// The same, opened, and deleted when it closes.
ActionsEditorSheet* openActionsEditor(PrinterSettings& printer, ModelContext& context, QWidget* parent);

} // namespace brevanto::utility
