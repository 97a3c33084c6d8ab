/*
 * Fills the preset menus from the store and shows the name prompt, both driven by the page
 * controller's state. Menu entries and the save button call the controller; update() then compares
 * its state with what is on screen. fillMenus() rebuilds the menus when the listed presets differ,
 * and syncPrompt() opens or closes the prompt to match showSavePreset(). The prompt passes the
 * typed name on as it is edited, so saving needs no text from the dialog itself.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/PresetsSectionView.h"

#include <QBoxLayout>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FlowLayout.h"
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PresetStore.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

namespace {

// Made without a parent; the row's layout gives it one when it is added.
QPushButton* button(const QString& title, const QString& objectName) {
    auto* b = new QPushButton(title);
    b->setObjectName(objectName);
    b->setAccessibleName(title);
    return b;
}

} // namespace

SavePresetDialog::SavePresetDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("savePresetDialog"));
    setWindowTitle(localised("Save as Preset"));
    setAccessibleName(localised("Save as Preset"));
    auto* layout = new QVBoxLayout(this);
    auto* title = noteLabel(localised("Save as Preset"), TextStyle::headline, ViewColour::text);
    layout->addWidget(title);
    layout->addWidget(noteLabel(localised("Saving with an existing name replaces that preset."), TextStyle::callout));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("presetNameField"));
    name_->setPlaceholderText(localised("Preset name"));
    name_->setAccessibleName(localised("Preset name"));
    name_->setMinimumWidth(320);
    layout->addWidget(name_);
    auto* buttons = new QDialogButtonBox;
    save_ = buttons->addButton(localised("Save"), QDialogButtonBox::AcceptRole);
    save_->setObjectName(QStringLiteral("savePresetConfirm"));
    save_->setAccessibleName(save_->text());
    save_->setDefault(true);
    cancel_ = buttons->addButton(localised("Cancel"), QDialogButtonBox::RejectRole);
    cancel_->setObjectName(QStringLiteral("savePresetCancel"));
    cancel_->setAccessibleName(cancel_->text());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

PresetsSectionView::PresetsSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::presets, page, parent) {
    // The explanation stands under the section's title, above its card.
    auto* explanation = noteLabel(localised("Save this printer's darkness, speed, image and handling settings and "
                                            "label sizes, and apply them to other printers."),
                                  TextStyle::callout);
    explanation->setObjectName(QStringLiteral("presetsExplanation"));
    if (auto* column = qobject_cast<QBoxLayout*>(group()->layout())) column->insertWidget(1, explanation);

    // On more lines where the card is too narrow for the three.
    auto* row = new FlowRow;
    row->setObjectName(QStringLiteral("presetsRow"));
    FlowLayout* layout = row->flow();
    apply_ = button(localised("Apply Preset"), QStringLiteral("applyPresetButton"));
    applyMenu_ = new QMenu(apply_);
    applyMenu_->setObjectName(QStringLiteral("applyPresetMenu"));
    apply_->setMenu(applyMenu_);
    save_ = button(localised("Save as Preset…"), QStringLiteral("savePresetButton"));
    // The constructor's parameter hides the method page(), hence this->page(); the lambda looks
    // the controller up when it runs.
    connect(save_, &QPushButton::clicked, this, [this] { this->page().beginSavePreset(); });
    delete_ = button(localised("Delete Preset"), QStringLiteral("deletePresetButton"));
    deleteMenu_ = new QMenu(delete_);
    deleteMenu_->setObjectName(QStringLiteral("deletePresetMenu"));
    delete_->setMenu(deleteMenu_);
    layout->addWidget(apply_);
    layout->addWidget(save_);
    layout->addWidget(delete_);
    addRow(RowID::presetsRow, row);
    // Needs both menus and their buttons to exist, so it comes last.
    fillMenus();
}

// Compares ids and names with the last fill and rebuilds both menus when an entry was added,
// removed, renamed or moved. An unchanged list leaves them alone, even while one is open.
void PresetsSectionView::fillMenus() {
    std::vector<std::pair<QString, QString>> now;
    for (const PrinterPreset& p : page().presetStore().presets()) now.emplace_back(p.id, p.name);
    // On the first call with no presets both lists are empty and equal, yet the menu still lacks
    // its "No saved presets" entry; the isEmpty() test lets that call through.
    if (now == listed_ && !applyMenu_->isEmpty()) return;
    listed_ = now;
    applyMenu_->clear();
    deleteMenu_->clear();
    if (listed_.empty()) {
        QAction* none = applyMenu_->addAction(localised("No saved presets"));
        none->setObjectName(QStringLiteral("noSavedPresets"));
        none->setEnabled(false);
    }
    // Object names count from 0 in stored order: the second preset gets applyPreset_1 and
    // deletePreset_1.
    int index = 0;
    for (const auto& [id, name] : listed_) {
        QAction* apply = applyMenu_->addAction(shownMenuName(name));
        apply->setObjectName(QStringLiteral("applyPreset_%1").arg(index));
        // The id is copied into the lambda, because listed_ is replaced on the next fill and a
        // reference into it would dangle.
        connect(apply, &QAction::triggered, this, [this, id = id] { this->page().applyPreset(id); });
        QAction* remove = deleteMenu_->addAction(shownMenuName(name));
        remove->setObjectName(QStringLiteral("deletePreset_%1").arg(index));
        connect(remove, &QAction::triggered, this, [this, id = id] { this->page().deletePreset(id); });
        ++index;
    }
    apply_->setEnabled(!listed_.empty());
    delete_->setEnabled(!listed_.empty());
}

void PresetsSectionView::update() {
    fillMenus();
    syncPrompt();
}

// Acts where the page's flag and the dialog disagree: flag up without a dialog opens one, flag
// down with a dialog closes it. Otherwise it does nothing, so it can run on each update.
void PresetsSectionView::syncPrompt() {
    PrinterPageController& p = page();
    if (p.showSavePreset() && !prompt_) {
        auto* dialog = new SavePresetDialog(this);
        dialog->setWindowModality(Qt::WindowModal);
        // Closing deletes the dialog, which clears the QPointer prompt_, so the next request makes
        // a fresh one.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Filled before the edit handler is attached, so the starting name is not reported back as
        // typing.
        dialog->nameField()->setText(p.presetName());
        onFieldEdited(dialog->nameField(), this, [this](const QString& text) {
            this->page().setPresetName(text);
        });
        // Save uses the name the page already holds from the edits. Cancel, Escape and closing the
        // window end in the other branch, which lowers the flag; without that the next update
        // would open the prompt again.
        connect(dialog, &QDialog::finished, this, [this](int result) {
            if (result == QDialog::Accepted) this->page().saveTypedPreset();
            else this->page().setShowSavePreset(false);
        });
        prompt_ = dialog;
        dialog->open();
    } else if (!p.showSavePreset() && prompt_) {
        // Closing a visible dialog rejects it, so the handler above also runs here and sets a flag
        // that is already down.
        prompt_->close();
    }
}

} // namespace brevanto::utility
