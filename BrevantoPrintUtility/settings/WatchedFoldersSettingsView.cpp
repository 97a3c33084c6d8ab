/*
 * Shows the watched folders as a list beside a form for the selected one. A control's change goes
 * to the controller, whose signal then redraws the row and refills the form, so the widgets follow
 * the controller's list. While the code itself fills widgets, syncing_ keeps their signals from
 * being taken for user edits. formFolder_ names the folder whose values the form holds; it trails
 * the selection briefly during a switch, so text still uncommitted goes to the folder it was typed
 * for.
 */
#include "BrevantoPrintUtility/model/ShownText.h"
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersSettingsView.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardToggleRow.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ListBarButton.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/settings/SettingsWidgets.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility {

namespace {

using model::WatchedFolderConfig;

// A labelled row of a form: the label, then the control(s), the fields of
// one card starting at one x.
QWidget* labelledRow(const QString& label, const QString& objectName, std::initializer_list<QWidget*> controls,
                     QWidget* buddy) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* text = plainLabel(label, objectName + QStringLiteral("Label"));
    // The buddy ties the label to its field, for shortcut keys and for assistive technologies.
    text->setBuddy(buddy);
    CardGroup::markFieldLabel(text);
    layout->addWidget(text);
    // The first control takes the spare width and the rest keep their own, so `controls` must not
    // be empty.
    for (QWidget* c : controls) layout->addWidget(c, c == controls.begin()[0] ? 1 : 0);
    return row;
}

QComboBox* picker(const QString& objectName, const QString& label) {
    auto* box = new QComboBox;
    box->setObjectName(objectName);
    box->setAccessibleName(label);
    // The box's size doesn't follow its longest entry, so a long printer or paper name can't widen
    // the form.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

// Shows the choice whose value is `value`, or none.
void choose(QComboBox* box, const QString& value) { box->setCurrentIndex(box->findData(value)); }

QLabel* note(const QString& text, const QString& objectName) {
    auto* label = plainLabel(text, objectName);
    label->setWordWrap(true);
    setCaption(label);
    setSecondary(label);
    return label;
}

} // namespace

// A controller passed in becomes a child of this view and is deleted with it, so the caller must
// not own it as well. Without one, the view creates its own on the shared store.
WatchedFoldersSettingsView::WatchedFoldersSettingsView(WatchedFoldersController* controller, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller : new WatchedFoldersController(model::ConfigStore::shared(), this)) {
    setObjectName(QStringLiteral("watchedFoldersSettings"));
    if (controller) controller->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* header = new PanelHeader(QStringLiteral("folder.fill.badge.gearshape"), localised("Watched Folders"),
                                   localised("Files dropped into these folders are printed automatically."));
    header->setObjectName(QStringLiteral("watchedFoldersHeader"));
    header->setContentsMargins(16, 14, 16, 14);
    outer->addWidget(header);
    problem_ = problemLabel(QStringLiteral("documentProblemLabel"));
    problem_->setContentsMargins(16, 0, 16, 8);
    outer->addWidget(problem_);
    outer->addWidget(divider());

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    outer->addLayout(body, 1);

    auto* listColumn = new QWidget;
    listColumn->setFixedWidth(220);
    auto* listLayout = new QVBoxLayout(listColumn);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("folderList"));
    list_->setAccessibleName(localised("Watched Folders"));
    list_->setFrameShape(QFrame::NoFrame);
    listLayout->addWidget(list_, 1);
    listLayout->addWidget(divider());
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(2);
    bar->addStretch(1);
    remove_ = new ListBarButton(QStringLiteral("minus"), localised("Remove Folder"),
                                [this] { controller_->removeSelectedFolder(); });
    remove_->setObjectName(QStringLiteral("removeFolderButton"));
    auto* add = new ListBarButton(QStringLiteral("plus"), localised("Add Folder"), [this] { controller_->addFolder(); });
    add->setObjectName(QStringLiteral("addFolderButton"));
    bar->addWidget(remove_);
    bar->addWidget(add);
    listLayout->addLayout(bar);
    body->addWidget(listColumn);
    body->addWidget(divider(Qt::Vertical));

    // The order of the pages counts: the placeholder is page 0 and the form page 1, the numbers
    // showSelection switches between.
    detail_ = new QStackedWidget;
    detail_->setObjectName(QStringLiteral("folderDetail"));
    auto* placeholder = new QWidget;
    placeholder->setObjectName(QStringLiteral("noFolderSelected"));
    auto* ph = new QVBoxLayout(placeholder);
    ph->addStretch(1);
    auto* phTitle = plainLabel(localised("Watched Folders"), QStringLiteral("placeholderTitle"));
    phTitle->setFont(headlineFont());
    phTitle->setAlignment(Qt::AlignHCenter);
    ph->addWidget(phTitle);
    auto* phNote = note(localised("Add a folder to watch for files to print automatically."), QStringLiteral("placeholderNote"));
    phNote->setAlignment(Qt::AlignHCenter);
    ph->addWidget(phNote);
    ph->addStretch(1);
    detail_->addWidget(placeholder);

    // The form of the selected folder.
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("folderForm"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget;
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(14, 14, 14, 14);
    sections->setSpacing(14);
    scroll->setWidget(form);
    detail_->addWidget(scroll);

    auto* general = new CardGroup;
    enabled_ = toggleRow(localised("Enabled"), QStringLiteral("folderEnabledRow"), true);
    general->addRow(enabled_);
    path_ = new QLineEdit;
    path_->setObjectName(QStringLiteral("folderPathField"));
    path_->setPlaceholderText(localised("Path"));
    path_->setAccessibleName(localised("Folder"));
    auto* chooseButton = new QPushButton(localised("Choose…"));
    chooseButton->setObjectName(QStringLiteral("chooseFolderButton"));
    chooseButton->setAccessibleName(chooseButton->text());
    general->addRow(labelledRow(localised("Folder"), QStringLiteral("folderRow"), {path_, chooseButton}, path_));
    printer_ = picker(QStringLiteral("folderPrinterPicker"), localised("Printer"));
    general->addRow(labelledRow(localised("Printer"), QStringLiteral("printerRow"), {printer_}, printer_));
    sections->addWidget(general);

    auto* files = new CardGroup(localised("Files"));
    allowPDF_ = toggleRow(localised("Also print PDF files"), QStringLiteral("allowPDFRow"), false);
    files->addRow(allowPDF_);
    files->addRow(note(localised("Otherwise only printer command files (.zpl, .epl, .tspl …) are printed."),
                       QStringLiteral("pdfNote")));
    media_ = picker(QStringLiteral("pdfMediaPicker"), localised("Paper size for PDFs"));
    // The whole row is kept, not just the picker, so that label and picker are hidden together
    // while PDFs are off.
    mediaRow_ = labelledRow(localised("Paper size for PDFs"), QStringLiteral("pdfMediaRow"), {media_}, media_);
    files->addRow(mediaRow_);
    sections->addWidget(files);

    auto* commands = new CardGroup(localised("Command Files"));
    translate_ = toggleRow(localised("Translate resolution (DPI)"), QStringLiteral("translateDPIRow"), false);
    commands->addRow(translate_);
    fromDPI_ = new QLineEdit;
    fromDPI_->setObjectName(QStringLiteral("fromDPIField"));
    fromDPI_->setPlaceholderText(localised("DPI"));
    fromDPI_->setAccessibleName(localised("From"));
    fromDPI_->setFixedWidth(70);
    resolution_ = plainLabel(QString(), QStringLiteral("printerResolutionLabel"));
    setSecondary(resolution_);
    fromRow_ = labelledRow(localised("From"), QStringLiteral("fromDPIRow"), {fromDPI_, resolution_}, fromDPI_);
    // labelledRow lets the first control stretch. Position 0 is the label, 1 the DPI field and 2
    // the resolution text; taking the stretch from 1 and adding it at the end keeps the text right
    // beside the 70-wide field. The cast relies on labelledRow building a QHBoxLayout.
    static_cast<QHBoxLayout*>(fromRow_->layout())->setStretch(1, 0);
    static_cast<QHBoxLayout*>(fromRow_->layout())->addStretch(1);
    commands->addRow(fromRow_);
    sections->addWidget(commands);

    auto* after = new CardGroup;
    notify_ = toggleRow(localised("Show a notification when a job is printed"), QStringLiteral("notifyRow"), true);
    after->addRow(notify_);
    after_ = picker(QStringLiteral("afterPrintPicker"), localised("After printing"));
    // The second argument is what goes into afterPrint. It stays the same in whatever language the
    // entry is shown.
    after_->addItem(localised("Move to a “Printed” subfolder"), QStringLiteral("move"));
    after_->addItem(localised("Delete the file"), QStringLiteral("delete"));
    after->addRow(labelledRow(localised("After printing"), QStringLiteral("afterPrintRow"), {after_}, after_));
    after->addRow(note(localised("Files are moved or deleted so they aren't printed again (failures move to “Failed”)."),
                       QStringLiteral("afterPrintNote")));
    sections->addWidget(after);
    sections->addStretch(1);
    body->addWidget(detail_, 1);

    // Controls → controller. Each edits the selected folder.
    auto edit = [this](auto change) {
        // The selected position is looked up when the control changes, not when it is connected,
        // so one handler serves whichever folder is selected at that moment. Without a selection
        // nothing happens.
        if (syncing_) return;
        if (auto index = controller_->selectedIndex()) controller_->updateFolder(*index, change);
    };
    // The handlers copy `edit`, because the local closure is gone once the constructor returns.
    connect(enabled_, &CardToggleRow::toggled, this, [edit](bool on) { edit([on](WatchedFolderConfig& f) { f.enabled = on; }); });
    connect(allowPDF_, &CardToggleRow::toggled, this, [edit](bool on) { edit([on](WatchedFolderConfig& f) { f.allowPDF = on; }); });
    connect(translate_, &CardToggleRow::toggled, this,
            [edit](bool on) { edit([on](WatchedFolderConfig& f) { f.translateDPI = on; }); });
    connect(notify_, &CardToggleRow::toggled, this, [edit](bool on) { edit([on](WatchedFolderConfig& f) { f.notify = on; }); });
    auto pickerEdit = [this, edit](QComboBox* box, std::string WatchedFolderConfig::*field) {
        // `activated` reports a choice made by the user, not the clearing and refilling in
        // syncForm. What is stored is the entry's data rather than its shown text, so "Please
        // Select" stores an empty printerID.
        connect(box, &QComboBox::activated, this, [box, field, edit](int index) {
            const std::string value = box->itemData(index).toString().toStdString();
            edit([&](WatchedFolderConfig& f) { f.*field = value; });
        });
    };
    pickerEdit(printer_, &WatchedFolderConfig::printerID);
    pickerEdit(media_, &WatchedFolderConfig::pdfMedia);
    pickerEdit(after_, &WatchedFolderConfig::afterPrint);
    onFieldCommitted(path_, this, [this] { commitTypedFields(); });
    connect(chooseButton, &QPushButton::clicked, this, &WatchedFoldersSettingsView::chooseFolder);
    // The controller signals nothing when the text doesn't read or the number is unchanged, so the
    // form has to be refilled from here. After "abc" over a stored 300, the field shows 300 again.
    onFieldCommitted(fromDPI_, this, [this] {
        if (syncing_) return;
        commitTypedFields();
        syncForm(); // text that did not read shows the value kept
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_) return;
        // The list reports -1 when it has no current row, and that must not index the folders.
        if (row < 0 || row >= static_cast<int>(controller_->folders().size())) return;
        controller_->select(QString::fromStdString(controller_->folders()[row].id));
    });

    // Controller → view.
    connect(controller_, &WatchedFoldersController::reset, this, &WatchedFoldersSettingsView::rebuildList);
    connect(controller_, &WatchedFoldersController::folderInserted, this, [this](int index) {
        // Adding an item may move the list's own current row; the flag keeps that from reaching
        // the controller as a selection.
        syncing_ = true;
        list_->insertItem(index, new QListWidgetItem);
        syncing_ = false;
        setRow(index);
    });
    connect(controller_, &WatchedFoldersController::folderRemoved, this, [this](int index) {
        // Taking out the current item makes the list move to a neighbour. Without the flag that
        // neighbour would be selected in the controller, just before it clears the selection
        // itself. takeItem hands the item over, so it is deleted here.
        syncing_ = true;
        delete list_->takeItem(index);
        syncing_ = false;
    });
    connect(controller_, &WatchedFoldersController::folderChanged, this, [this](int index) {
        setRow(index);
        // Refilling the form also updates what depends on the edited value: another printer brings
        // other paper sizes and another resolution, and the PDF and DPI switches show or hide
        // their rows.
        if (controller_->selectedIndex() == index) syncForm();
    });
    connect(controller_, &WatchedFoldersController::selectionChanged, this, &WatchedFoldersSettingsView::showSelection);
    connect(controller_, &WatchedFoldersController::documentProblemChanged, this,
            [this] { showProblem(problem_, controller_->documentProblem()); });
    // Sets the opening state, with the placeholder shown and removal disabled when the controller
    // has no selection. The folders themselves are read once the tab is shown.
    showSelection();
}

void WatchedFoldersSettingsView::showEvent(QShowEvent* event) {
    // Reading on each show picks up printers and folders changed elsewhere while the tab was
    // hidden. The controller's signals refill the list and the form during this call, before the
    // base class handles the event.
    controller_->loadFromDocument();
    QWidget::showEvent(event);
}

void WatchedFoldersSettingsView::rebuildList() {
    // Clearing drops the current row, and the flag keeps that from changing the controller's
    // selection. loadFromDocument signals the selection right after the reset, which marks the row
    // again.
    syncing_ = true;
    list_->clear();
    for (std::size_t i = 0; i < controller_->folders().size(); ++i) list_->addItem(new QListWidgetItem);
    syncing_ = false;
    // Runs once the items all exist, since setRow fills an item that is already there and skips a
    // missing one.
    for (int i = 0; i < list_->count(); ++i) setRow(i);
}

// Builds the row's widgets on the first call for an item and afterwards just updates them, finding
// them by object name. Rows and folders must line up, because `index` is used for both; callers
// therefore add or remove the item before redrawing.
void WatchedFoldersSettingsView::setRow(int index) {
    QListWidgetItem* item = list_->item(index);
    if (!item) return;
    const WatchedFolderConfig& f = controller_->folders()[index];
    QWidget* row = list_->itemWidget(item);
    if (!row) {
        row = new QWidget;
        row->setObjectName(QStringLiteral("folderRow"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(8, 5, 8, 5);
        layout->setSpacing(8);
        auto* symbol = new SymbolLabel(QStringLiteral("folder.fill"), 16);
        symbol->setObjectName(QStringLiteral("folderSymbol"));
        layout->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(plainLabel(QString(), QStringLiteral("folderTitle")));
        auto* printer = plainLabel(QString(), QStringLiteral("folderPrinter"));
        setCaption(printer);
        texts->addWidget(printer);
        layout->addLayout(texts, 1);
        // The list takes ownership of the row widget, which goes when its item does.
        list_->setItemWidget(item, row);
    }
    // The selected row stands on the selection's fill, as the printer list's
    // does: its symbol and both lines in white, where the accent symbol
    // vanished on it and the text stood in grey.
    const bool selected = list_->currentRow() == index;
    auto* symbol = row->findChild<SymbolLabel*>(QStringLiteral("folderSymbol"));
    symbol->setSymbol(f.enabled ? QStringLiteral("folder.fill") : QStringLiteral("folder"));
    // Selection decides the colour before the enabled state does, while the shape still tells the
    // two states apart: a selected, disabled folder is a white outline, an unselected one a
    // secondary-coloured outline.
    symbol->setColour(selected ? ViewColour::white : f.enabled ? ViewColour::accent : ViewColour::secondary);
    setForeground(row->findChild<QLabel*>(QStringLiteral("folderTitle")), selected ? ViewColour::white : ViewColour::text);
    setForeground(row->findChild<QLabel*>(QStringLiteral("folderPrinter")),
                  selected ? ViewColour::white : ViewColour::secondary);
    const QString title = WatchedFoldersController::folderTitle(f.path);
    // The folder's and the printer's names come from the file system and
    // printers.json: one line each, their direction their own.
    for (auto [name, value] : {std::pair{"folderTitle", shownName(title)},
                               {"folderPrinter", shownName(controller_->printerName(f.printerID))}}) {
        auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
        label->setText(value);
        label->setAccessibleName(value);
    }
    // The row widget shows it; the item carries it for assistive technologies.
    item->setData(Qt::AccessibleTextRole, title);
    // The item has no text or icon of its own to take a height from, so it gets the height its
    // widget asks for.
    item->setSizeHint(row->sizeHint());
}

void WatchedFoldersSettingsView::commitTypedFields() {
    // Writes typed text to the folder the form was filled for, which need not be the selected one.
    // While the form is being filled, or before it first was, there is nothing to write.
    if (syncing_ || !formFolder_) return;
    // A copy, because committing can signal a change that leads through syncForm, where
    // formFolder_ is assigned.
    const QString id = *formFolder_;
    for (QLineEdit* field : {path_, fromDPI_}) {
        if (!field->isModified()) continue;
        // Cleared before the commit, whose signals can lead back into this method; the same text
        // is then not written a second time.
        field->setModified(false);
        // The position is looked up from the id, since the folder may have moved or gone since the
        // form was filled.
        const auto index = controller_->indexOf(id);
        if (!index) return; // its folder was removed
        if (field == path_) controller_->commitPath(*index, field->text());
        else controller_->commitFromDPI(*index, field->text(), locale());
    }
}

void WatchedFoldersSettingsView::showSelection() {
    // The selection has already changed here, but the form hasn't. If a path is typed for folder A
    // and B is then selected, formFolder_ is still A, so the text goes to A before B's values
    // replace it.
    if (formFolder_ != controller_->selection()) commitTypedFields();
    const auto index = controller_->selectedIndex();
    syncing_ = true;
    // Row -1 leaves the list without a current row, for no selection as well as for a selected
    // folder that is gone.
    list_->setCurrentRow(index ? *index : -1);
    syncing_ = false;
    // setRow colours a row by the list's current row, so this follows setCurrentRow. Both the row
    // left and the row entered need new colours.
    for (int i = 0; i < list_->count(); ++i) setRow(i);
    remove_->setEnabled(controller_->selection().has_value());
    detail_->setCurrentIndex(index ? 1 : 0);
    if (index) syncForm();
}

void WatchedFoldersSettingsView::syncForm() {
    const auto index = controller_->selectedIndex();
    if (!index) return;
    // The reference stays good through the commit below, because updateFolder assigns into an
    // existing element and doesn't resize the list.
    const WatchedFolderConfig& f = controller_->folders()[*index];
    if (formFolder_ != QString::fromStdString(f.id)) commitTypedFields();
    // Assigned after the commit. Done earlier, text left over from the previous folder would be
    // written to this one.
    formFolder_ = QString::fromStdString(f.id);
    // From here the controls are set by code; handlers that check the flag return without editing
    // the folder or the selection.
    syncing_ = true;
    enabled_->setOn(f.enabled);
    showFieldText(path_, QString::fromStdString(f.path));
    printer_->clear();
    printer_->addItem(localised("Please Select"), QString());
    for (const auto& p : controller_->printers()) printer_->addItem(shownName(p.name), QString::fromStdString(p.id));
    // An empty printerID finds "Please Select". An id that no printer has finds nothing, which
    // leaves the box blank and the stored id as it is.
    choose(printer_, QString::fromStdString(f.printerID));
    allowPDF_->setOn(f.allowPDF);
    // Hiding the row leaves pdfMedia untouched, so the paper size is there again when PDFs are
    // switched back on.
    mediaRow_->setVisible(f.allowPDF);
    media_->clear();
    media_->addItem(localised("Printer default"), QString());
    // The sizes are those of the folder's own printer. The entry shows a display form of the name
    // but carries the exact name, which is what pdfMedia is compared with.
    for (const QString& name : controller_->paperNames(f.printerID)) media_->addItem(shownName(name), name);
    choose(media_, QString::fromStdString(f.pdfMedia));
    translate_->setOn(f.translateDPI);
    fromRow_->setVisible(f.translateDPI);
    // Written in the widget's locale, the one commitTypedFields passes on for reading, so a 1200
    // shown as "1,200" reads back as 1200.
    showFieldText(fromDPI_, locale().toString(static_cast<qlonglong>(f.fromDPI)));
    resolution_->setText(controller_->resolutionText(f.printerID));
    notify_->setOn(f.notify);
    choose(after_, QString::fromStdString(f.afterPrint));
    syncing_ = false;
}

void WatchedFoldersSettingsView::chooseFolder() {
    const auto index = controller_->selectedIndex();
    // A second click while the dialog is open does nothing.
    if (!index || dialog_) return;
    dialog_ = new QFileDialog(window());
    dialog_->setObjectName(QStringLiteral("chooseFolderDialog"));
    dialog_->setFileMode(QFileDialog::Directory);
    dialog_->setOption(QFileDialog::ShowDirsOnly);
    // Closing deletes the dialog, and the `destroyed` handler below then clears dialog_. Without
    // that, the check above would keep the dialog from being opened again.
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    // The id is kept instead of the position, because open() returns at once and folders may be
    // added or removed before a choice is made. If this folder is gone by then, the choice is
    // dropped.
    const QString id = *controller_->selection();
    connect(dialog_, &QFileDialog::fileSelected, this, [this, id](const QString& chosen) {
        // The folder it was opened for, wherever the selection went meanwhile.
        if (auto index = controller_->indexOf(id)) controller_->commitPath(*index, QDir::cleanPath(chosen));
    });
    connect(dialog_, &QObject::destroyed, this, [this] { dialog_ = nullptr; });
    dialog_->open();
}

} // namespace brevanto::utility
