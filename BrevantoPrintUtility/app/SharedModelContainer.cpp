#include "BrevantoPrintUtility/app/SharedModelContainer.h"

#include <QPushButton>

#include <memory>

#include "BrevantoPrintUtility/app/Localised.h"

namespace brevanto::utility {

namespace {

std::unique_ptr<ModelContainer>& container() {
    static std::unique_ptr<ModelContainer> shared;
    return shared;
}

} // namespace

ModelContainer& sharedModelContainer() {
    std::unique_ptr<ModelContainer>& c = container();
    if (!c) c = openModelContainer();
    return *c;
}

bool sharedModelContainerIsOpen() { return container() != nullptr; }

QMessageBox* showInMemoryStoreNotice(QWidget* window, const ModelContainerOutcome& outcome) {
    const StoreError* reason = outcome.inMemoryReason();
    if (outcome.kind != ModelContainerOutcome::Kind::inMemory) return nullptr;
    auto* box = new QMessageBox(window);
    box->setObjectName(QStringLiteral("inMemoryStoreNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    box->setTextFormat(Qt::PlainText);
    box->setText(localised("The printer store could not be opened."));
    box->setInformativeText(localised(
        "Brevanto Print keeps your printers in memory until it quits. Changes you apply are still saved to printers.json."));
    // The technical reason (it names the file) for whoever looks further.
    if (reason) box->setDetailedText(reason->description);
    QPushButton* ok = box->addButton(localised("OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("inMemoryStoreNoticeOK"));
    ok->setAccessibleName(ok->text());
    box->setDefaultButton(ok);
    box->open();
    return box;
}

} // namespace brevanto::utility
