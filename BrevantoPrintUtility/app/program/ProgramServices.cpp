/*
 * Joins the store, the icon writer and the counted queue installer into one ChangeServices for
 * pages and prompts, and decides how a failed installation is told. A failure is dropped once
 * installations are abandoned, collected once failures are due at the end, and otherwise shown at
 * once. finishPendingWork() closes the sequence: it waits for the installer, delivers the queued
 * outcomes and shows what was collected.
 */
#include "BrevantoPrintUtility/app/program/ProgramServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>

#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

// pending_ refers to installer_ and services_ points to pending_, so the members must stay
// declared in that order.
ProgramServices::ProgramServices()
    : pending_(installer_), services_{&model::ConfigStore::shared(), &printerIconFileWriter(), &pending_} {
    setInstallFailureReporter(
        [this](const QString& name, const QString& message) { reportInstallFailure(name, message); });
}

// The reporter captures this object and must be gone before it is.
ProgramServices::~ProgramServices() { setInstallFailureReporter({}); }

// The box is returned unshown, for the caller to open or run. It deletes itself on close, so the
// pointer must not be used after that.
QMessageBox* ProgramServices::installFailureAlert(const QString& printerName, const QString& message, QWidget* parent) {
    auto* box = new QMessageBox(QMessageBox::Warning, localised("Printer Installation"),
                                localised("The system print queue of \u201c%@\u201d could not be installed.",
                                          printerName.toStdString()),
                                QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("installFailureAlert"));
    // The printer's name and the installer's text, never markup.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(message);
    // Looked up only now because setInformativeText() creates this label. The name is internal to
    // Qt, hence the null test.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box->button(QMessageBox::Ok)->setText(localised("OK"));
    box->button(QMessageBox::Ok)->setAccessibleName(localised("OK"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

void ProgramServices::reportInstallFailure(const QString& printerName, const QString& message) {
    // The user chose to quit without it: the log has it.
    if (abandoned_) return;
    if (failuresAtTheEnd_) {
        failuresToTell_.emplace_back(printerName, message);
        return;
    }
    QWidget* window = QApplication::activeWindow();
    // With no active window a visible top-level one serves as parent. The loop does not stop at
    // the first, so the last visible one in the list is taken.
    if (!window) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->isWindow()) window = w;
    }
    QMessageBox* box = installFailureAlert(printerName, message, window);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

ContentView::Environment ProgramServices::contentEnvironment(ModelContext& context,
                                                            PrinterPageServices discoveries) const {
    ContentView::Environment environment;
    // The lambdas below hold their own copy, but its pointers still lead to this object's
    // installer, so this object must outlive them.
    const ChangeServices services = services_;
    discoveries.change = services;
    discoveries.actionsEditor = [](PrinterSettings& printer, ModelContext& in, QWidget* parent) -> QDialog* {
        return makeActionsEditor(printer, in, parent);
    };
    environment.makePrinterPage = [&context, discoveries](PrinterSettings& printer, PrinterAvailability& availability,
                                                          std::function<void()> onRemoved) -> QWidget* {
        // Each page starts from a fresh copy, since the factory can run repeatedly with a
        // different availability.
        PrinterPageServices page = discoveries;
        page.availability = &availability;
        // A health service given by the caller is kept; the shared one only fills the gap.
        if (!page.health) page.health = &ServerHealth::shared();
        return new PrinterDetailsView(printer, context, std::move(page), std::move(onRemoved));
    };
    environment.controller.hasUnappliedChanges = [services](const PrinterSettings& printer) {
        return printer.hasUnappliedChanges(services.store);
    };
    environment.controller.applyChanges = [services](PrinterSettings& printer, ModelContext& in) {
        printer.applyChanges(in, services);
    };
    environment.controller.revertChanges = [services](PrinterSettings& printer, ModelContext& in) {
        printer.revertChanges(in, services.store);
    };
    return environment;
}

void ProgramServices::abandonInstallations() {
    // Set before the installer is told, so the failures this causes are already dropped by
    // reportInstallFailure().
    abandoned_ = true;
    installer_.abandon();
}

void ProgramServices::finishPendingWork() {
    // Set before the outcomes are delivered, so failures are collected instead of being opened as
    // alerts that no event loop would serve.
    failuresAtTheEnd_ = true;
    // Must come before the delivery below, which can only hand over outcomes already posted.
    installer_.finish();
    // The outcomes come to the main thread as calls queued on the
    // application object.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    // No event loop runs any more: the user is told here, before the app
    // ends, what the quit check's Save could not install.
    for (const auto& [name, message] : failuresToTell_) installFailureAlert(name, message, nullptr)->exec();
    // Keeps a second call from telling the same failures again.
    failuresToTell_.clear();
}

} // namespace brevanto::utility
