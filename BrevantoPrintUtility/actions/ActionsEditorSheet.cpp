/*
 * Puts the editor page in a window-modal dialog and connects it to the rest of the app. The sheet
 * creates the controller, hands it to the page and to the watermark and region editors, and so
 * lets them all work on one draft. Showing the sheet makes the controller load its data; the
 * controller's signals then move the default button and open the two further editors. The
 * functions at the end supply the app's own services and differ in who opens and deletes the
 * sheet.
 */
#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/actions/ActionsView.h"
#include "BrevantoPrintUtility/actions/EditorPieces.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

ActionsEditorSheet::ActionsEditorSheet(ModelContext& context, PrinterSettings& printer,
                                       ActionsEditorController::Services services,
                                       std::shared_ptr<ActionFileChooser> chooser, QWidget* parent)
    : QDialog(parent), chooser_(std::move(chooser)) {
    setObjectName(QStringLiteral("actionsEditorSheet"));
    setWindowTitle(localised("Print Actions"));
    setWindowModality(Qt::WindowModal);
    fitToScreen(this, QSize(600, 640), QSize(520, 500));
    controller_ = new ActionsEditorController(context, printer, std::move(services), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new ActionsView(controller_, chooser_);
    column->addWidget(view_, 1);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 10, 16, 12);
    done_ = labelledButton(localised("Done"), QStringLiteral("actionsDoneButton"));
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(dialogButtonBox({{done_, QDialogButtonBox::AcceptRole}}, done_));
    column->addLayout(bar);
    // While an action's form is open Enter stores it, as its Add or Save
    // button; otherwise Enter is Done. After the view has rebuilt its rows.
    auto followForm = [this] {
        QPushButton* main = view_->form() ? view_->form()->primaryButton() : done_;
        // Cleared first so that the next call is a real change even when the button already
        // carries the flag.
        main->setDefault(false);
        main->setDefault(true);
    };
    // Qt calls slots in the order they were connected, and the view connected its rebuild in its
    // constructor. Connecting this before the view exists would pick the button of the form just
    // closed.
    connect(controller_, &ActionsEditorController::listChanged, this, followForm);
    followForm();
    connect(controller_, &ActionsEditorController::watermarkEditorRequested, this, &ActionsEditorSheet::openWatermarkEditor);
    connect(controller_, &ActionsEditorController::regionEditorRequested, this, &ActionsEditorSheet::openRegionEditor);
}

void ActionsEditorSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Done at each showing rather than in the constructor, so a sheet made early still offers the
    // accounts as they are when it opens. The draft is left alone.
    controller_->appeared();
}

WatermarkEditorSheet* ActionsEditorSheet::watermarkEditor() const { return watermark_; }

RegionEditorSheet* ActionsEditorSheet::regionEditor() const { return region_; }

void ActionsEditorSheet::openWatermarkEditor() {
    // The pointer clears itself when the closed editor is deleted, so one editor is open at a time
    // and a later request makes a new one.
    if (watermark_) return;
    watermark_ = new WatermarkEditorSheet(controller_, chooser_, this);
    watermark_->setAttribute(Qt::WA_DeleteOnClose);
    watermark_->setWindowModality(Qt::WindowModal);
    watermark_->open();
}

void ActionsEditorSheet::openRegionEditor() {
    if (region_) return;
    // Given the same controller as the form that asked for it, hence the same draft.
    region_ = new RegionEditorSheet(controller_, chooser_, this);
    region_->setAttribute(Qt::WA_DeleteOnClose);
    region_->setWindowModality(Qt::WindowModal);
    region_->open();
}

ActionsEditorController::Services appActionServices() {
    ActionsEditorController::Services services;
    // Returns the accounts by value: the controller keeps a copy from the moment of loading, and
    // later changes to the document show only after the next appeared().
    services.loadAccounts = [] { return model::ConfigStore::shared().documentView()->emailAccounts; };
    services.openEmailSettings = [] {
        SettingsRouter& router = SettingsRouter::shared();
        // The tab is chosen before the window is asked for, so it opens on the right one. When the
        // router holds no function to open the window, the wish is left with the router instead.
        router.setSelectedTab(SettingsTab::email);
        if (router.openSettings()) router.openSettings()();
        else router.setWantsSettings(true);
    };
    return services;
}

ActionsEditorSheet* makeActionsEditor(PrinterSettings& printer, ModelContext& context, QWidget* parent) {
    // Without delete-on-close, the sheet lives until its parent or the caller deletes it.
    return new ActionsEditorSheet(context, printer, appActionServices(), std::make_shared<DialogActionFileChooser>(),
                                  parent);
}

ActionsEditorSheet* openActionsEditor(PrinterSettings& printer, ModelContext& context, QWidget* parent) {
    ActionsEditorSheet* sheet = makeActionsEditor(printer, context, parent);
    // The returned pointer is good only until the sheet closes; a caller that keeps it longer
    // needs a QPointer.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace brevanto::utility
