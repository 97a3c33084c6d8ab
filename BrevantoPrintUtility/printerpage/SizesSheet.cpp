/*
 * Builds the sheet's widgets once and then keeps them in step with two sources. Edits and clicks
 * go to the controller, whose stateChanged runs refresh to copy its state back into the fields,
 * tiles and buttons. The rows follow the printer instead: its sizesChanged runs rebuildList, which
 * replaces them all when the list differs from the one last shown. Both run once at the end of the
 * constructor, after every widget they touch exists.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/app/DialogButtons.h"
#include "BrevantoPrintUtility/printerpage/SizesSheet.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ScreenFit.h"
#include "BrevantoPrintUtility/icons/sheets/SheetParts.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/LabelSize.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/SizesController.h"

namespace brevanto::utility {

namespace {

// The prominent, bordered "Add Size": the accent filled, a plus before it.
QPushButton* addButton(const QString& objectName) {
    auto* b = new QPushButton(localised("Add Size"));
    b->setObjectName(objectName);
    b->setAccessibleName(b->text());
    // Push buttons inside a dialog are auto-default unless told otherwise, and Return could then
    // press this one from a field it has nothing to do with.
    b->setAutoDefault(false);
    setProminent(b);
    b->setIcon(symbolIcon(QStringLiteral("plus"), 12, ViewColour::white));
    return b;
}

// The margins are zeroed because a new layout may take the style's own, which would indent nested
// rows. The row has no parent yet, so the caller must add it to a layout or give it to a widget.
QHBoxLayout* bareRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// The new widget takes over the layout and becomes the parent of the widgets in it. That lets
// refresh show or hide a whole group, such as the preset row or the typed panel, with a single
// call.
QWidget* container(QLayout* layout, const QString& objectName) {
    auto* w = new QWidget;
    w->setObjectName(objectName);
    w->setLayout(layout);
    return w;
}

} // namespace

// The controller is a child of the sheet and is destroyed with it. The printer belongs to someone
// else and may go first, hence the guarded pointer.
SizesSheet::SizesSheet(PrinterSettings& printer, ModelContext& context, QWidget* parent)
    : QDialog(parent), controller_(new SizesController(printer, context, this)), printer_(&printer) {
    setObjectName(QStringLiteral("sizesSheet"));
    setWindowTitle(localised("Label Sizes"));
    setAccessibleName(localised("Label Sizes"));
    fitToScreen(this, QSize(480, 560), QSize(480, 440));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);
    column->addWidget(new PanelHeader(QStringLiteral("ruler.fill"), localised("Label Sizes"),
                                      localised("The sizes offered when printing to this printer.")));

    // ---- Add a Size ----
    auto* add = new CardGroup(localised("Add a Size"));
    add->setObjectName(QStringLiteral("addSizeGroup"));

    auto* presetColumn = new QVBoxLayout;
    presetColumn->setContentsMargins(0, 0, 0, 0);
    presetColumn->setSpacing(6);
    auto* presetCaption = new CaptionLabel(localised("Label"));
    presetColumn->addWidget(presetCaption);
    presetPicker_ = new StretchPopup;
    presetPicker_->setObjectName(QStringLiteral("sizePresetPicker"));
    presetPicker_->setAccessibleName(localised("Label"));
    presetCaption->setBuddy(presetPicker_);
    presetColumn->addWidget(presetPicker_);
    // The title is passed on, not a position; the controller looks it up, and a title outside the
    // standard sizes selects the typed entry.
    connect(presetPicker_, &StretchPopup::selectionChosen, this,
            [this](const QString& title) { controller_->setPresetSelection(title); });
    auto* presetLine = bareRow(8);
    presetSize_ = noteLabel(QString(), TextStyle::callout);
    presetSize_->setObjectName(QStringLiteral("presetSizeLabel"));
    presetSize_->setWordWrap(false);
    presetLine->addWidget(presetSize_);
    presetLine->addStretch(1);
    addPreset_ = addButton(QStringLiteral("addPresetButton"));
    // The choice is read at the moment of the click, so a command set that changed while the sheet
    // was open cannot add an outdated size. Width and height are passed on without conversion.
    connect(addPreset_, &QPushButton::clicked, this, [this] {
        if (const auto chosen = controller_->chosenPreset())
            controller_->addPreset(QString::fromStdString(chosen->name), chosen->width, chosen->height);
    });
    presetLine->addWidget(addPreset_);
    presetRow_ = container(presetLine, QStringLiteral("presetSizeRow"));
    presetColumn->addWidget(presetRow_);
    presetPanel_ = container(presetColumn, QStringLiteral("presetPanel"));
    add->addRow(presetPanel_);

    auto* typedColumn = new QVBoxLayout;
    typedColumn->setContentsMargins(0, 0, 0, 0);
    typedColumn->setSpacing(10);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("sizeNameField"));
    name_->setPlaceholderText(localised("Name"));
    name_->setAccessibleName(localised("Name"));
    // The controller holds the text that counts. The field reports edits to it and gets its text
    // back in refresh, which is also how the fields empty after a size is added.
    onFieldEdited(name_, controller_, [this](const QString& t) { controller_->setName(t); });
    typedColumn->addWidget(name_);

    auto* units = bareRow(8);
    // A tile only reports its unit; refresh decides which tile is marked. Pressing the unit
    // already in use changes nothing, because setUnit returns early. The typed numbers are not
    // converted when the unit changes, so 2 inches becomes 2 mm.
    millimetres_ = new TileChoice(QStringLiteral("ruler"), localised("mm"), false, true,
                                  [this] { controller_->setUnit(millimetreUnit); });
    millimetres_->setObjectName(QStringLiteral("millimetreTile"));
    inches_ = new TileChoice(QStringLiteral("ruler"), localised("inches"), false, true,
                             [this] { controller_->setUnit(inchUnit); });
    inches_->setObjectName(QStringLiteral("inchTile"));
    units->addWidget(millimetres_);
    units->addWidget(inches_);
    units->addStretch(1);
    typedColumn->addLayout(units);

    auto* dimensions = bareRow(10);
    // Builds one captioned number field with its unit suffix. The field and suffix are references
    // to the member pointers, so each call fills in the members that refresh uses later. Capturing
    // by reference is fine here because the lambda runs only inside the constructor.
    auto dimension = [&](const QString& caption, const QString& objectName, QLineEdit*& field, QLabel*& suffix,
                         void (SizesController::*set)(const QString&)) {
        auto* box = new QVBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(3);
        QLabel* title = noteLabel(caption, TextStyle::caption2);
        title->setWordWrap(false);
        box->addWidget(title);
        auto* line = bareRow(6);
        field = new QLineEdit;
        field->setObjectName(objectName);
        field->setAccessibleName(caption);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        title->setBuddy(field);
        // This inner function outlives the constructor, so it copies the controller pointer and
        // the setter instead of referring to the locals.
        onFieldEdited(field, controller_, [controller = controller_, set](const QString& t) { (controller->*set)(t); });
        line->addWidget(field, 1);
        suffix = noteLabel(QString(), TextStyle::body);
        suffix->setWordWrap(false);
        line->addWidget(suffix);
        box->addLayout(line);
        dimensions->addLayout(box, 1);
    };
    dimension(localised("Width"), QStringLiteral("widthField"), width_, widthSuffix_, &SizesController::setWidth);
    dimension(localised("Height"), QStringLiteral("heightField"), height_, heightSuffix_, &SizesController::setHeight);
    typedColumn->addLayout(dimensions);
    auto* addLine = bareRow(8);
    addLine->addStretch(1);
    addSize_ = addButton(QStringLiteral("addSizeButton"));
    // Both routes lead to the same slot, which checks the entry again itself. Pressing Return in
    // the name field with an incomplete entry therefore adds nothing, even though it bypasses the
    // disabled button.
    connect(addSize_, &QPushButton::clicked, controller_, &SizesController::addSize);
    connect(name_, &QLineEdit::returnPressed, controller_, &SizesController::addSize);
    addLine->addWidget(addSize_);
    typedColumn->addLayout(addLine);
    typedPanel_ = container(typedColumn, QStringLiteral("typedSizePanel"));
    add->addRow(typedPanel_);
    column->addWidget(add);

    // ---- Sizes ----
    list_ = new CardGroup(localised("Sizes"));
    list_->setObjectName(QStringLiteral("sizesGroup"));
    noSizes_ = noteLabel(localised("No sizes yet"), TextStyle::body);
    noSizes_->setObjectName(QStringLiteral("noSizesLabel"));
    // The note and the row container are both permanent rows of the card; rebuildList shows one
    // and hides the other whenever the list changes.
    list_->addRow(noSizes_);
    rowColumn_ = new QVBoxLayout;
    rowColumn_->setContentsMargins(0, 0, 0, 0);
    rowColumn_->setSpacing(8);
    list_->addRow(container(rowColumn_, QStringLiteral("sizeRows")));
    column->addWidget(list_);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    // The button row sits outside the scroll area, so Done stays in view however long the list
    // grows.
    auto* buttons = bareRow(8);
    buttons->setContentsMargins(20, 10, 20, 16);
    done_ = new QPushButton(localised("Done"));
    done_->setObjectName(QStringLiteral("sizesDoneButton"));
    done_->setAccessibleName(done_->text());
    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(dialogButtonBox({{done_, QDialogButtonBox::AcceptRole}}, done_));
    outer->addLayout(buttons);

    connect(controller_, &SizesController::stateChanged, this, &SizesSheet::refresh);
    // The printer's command set decides the standard sizes; its list the rows.
    connect(&printer, &PrinterSettings::changed, this, &SizesSheet::refresh);
    // Listening to the printer and not to the controller means that a change to the list made
    // elsewhere updates the rows too.
    connect(&printer, &PrinterSettings::sizesChanged, this, &SizesSheet::rebuildList);
    // Without a printer there is nothing left to edit, so the sheet closes itself.
    connect(&printer, &QObject::destroyed, this, &QDialog::reject);
    // No signal has fired yet, so the first contents have to be filled in by hand.
    refresh();
    rebuildList();
}

QPushButton* SizesSheet::deleteButton(int row) const {
    // A row number out of range gives null. The search stays within one row because every delete
    // button has the same object name.
    if (row < 0 || row >= rows_.size()) return nullptr;
    return rows_[row]->findChild<QPushButton*>(QStringLiteral("deleteSizeButton"));
}

// Copies the controller's state into the widgets and decides which way of adding is offered. With
// no standard sizes only the typed panel shows. With a standard size chosen, the pop-up and its
// size row show. With the custom item chosen, the pop-up shows above the typed panel.
void SizesSheet::refresh() {
    const SizesController& c = *controller_;
    const auto presets = c.presets();
    const auto chosen = c.chosenPreset();
    presetPanel_->setVisible(presets.has_value());
    if (presets) presetPicker_->present(c.presetSelection(), c.presetOptions());
    presetRow_->setVisible(chosen.has_value());
    if (chosen) {
        presetSize_->setText(sizeText(chosen->width, chosen->height));
        presetSize_->setAccessibleName(presetSize_->text());
    }
    typedPanel_->setVisible(!chosen);
    // Should writing the text come back as an edit, the setter finds it unchanged and emits
    // nothing, so refresh does not run again.
    showFieldText(name_, c.name());
    showFieldText(width_, c.width());
    showFieldText(height_, c.height());
    // Any unit other than millimetres counts as inches, so exactly one tile is marked and the
    // suffix agrees with it.
    millimetres_->setSelected(c.unit() == millimetreUnit);
    inches_->setSelected(c.unit() != millimetreUnit);
    const QString suffix = c.unit() == millimetreUnit ? localised("mm") : localised("in");
    widthSuffix_->setText(suffix);
    heightSuffix_->setText(suffix);
    addSize_->setEnabled(c.canAdd());
}

void SizesSheet::rebuildList() {
    const QList<LabelSize*> sizes = printer_ ? printer_->sizes() : QList<LabelSize*>();
    // Compares pointers and their order, not names or dimensions. A printer without sizes equals
    // the initial empty list, so the first call returns here and the note stays as the constructor
    // left it.
    if (sizes == shownSizes_) return;
    shownSizes_ = sizes;
    // Emptied before the widgets go, so deleteButton cannot hand out a row that is about to be
    // destroyed.
    rows_.clear();
    while (QLayoutItem* item = rowColumn_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            // Deletion is deferred because a click on a row's own delete button can lead here, and
            // destroying the button while it is still handling the click would crash. Hiding and
            // unparenting take the row out of the sheet at once.
            w->deleteLater();
        }
        // takeAt passes ownership of the layout item to the caller, and deleting the item does not
        // delete its widget.
        delete item;
    }
    noSizes_->setVisible(sizes.isEmpty());
    rowColumn_->parentWidget()->setVisible(!sizes.isEmpty());
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        LabelSize* size = sizes[i];
        auto* line = bareRow(8);
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        QLabel* name = noteLabel(size->name(), TextStyle::body, ViewColour::text);
        name->setObjectName(QStringLiteral("sizeName"));
        texts->addWidget(name);
        QLabel* dims = noteLabel(sizeText(size->width(), size->height()));
        dims->setObjectName(QStringLiteral("sizeText"));
        texts->addWidget(dims);
        line->addLayout(texts, 1);
        auto* remove = new QPushButton;
        remove->setObjectName(QStringLiteral("deleteSizeButton"));
        remove->setAccessibleName(localised("Delete"));
        remove->setToolTip(plainToolTip(localised("Delete")));
        remove->setFlat(true);
        remove->setAutoDefault(false);
        remove->setIcon(symbolIcon(QStringLiteral("trash"), 14, ViewColour::red));
        // The button may outlive its size, so the click handler keeps a guarded copy and does
        // nothing once the size is gone.
        QPointer<LabelSize> target(size);
        connect(remove, &QPushButton::clicked, this, [this, target] {
            if (target) controller_->deleteSize(target);
        });
        line->addWidget(remove, 0, Qt::AlignVCenter);
        QWidget* row = container(line, QStringLiteral("sizeRow%1").arg(i));
        row->setAccessibleName(size->name());
        rowColumn_->addWidget(row);
        rows_.append(row);
        // Dividers go between rows only: three sizes give three rows and two dividers, five items
        // in the layout. rows_ holds just the rows, so its indexes match the sizes and not the
        // layout positions.
        if (i + 1 < sizes.size()) {
            QFrame* line = sheetparts::divider();
            line->setObjectName(QStringLiteral("sizeDivider"));
            rowColumn_->addWidget(line);
        }
    }
}

} // namespace brevanto::utility
