/*
 * Builds the rows for make, model, resolution, command set and print head once, in the
 * constructor, and afterwards only refills them. Edits go outward through callbacks: make, model
 * and the resolution tag are handed to the page controller, while the custom dpi numbers and the
 * head are written to the printer's settings directly. Values come back in update(), which
 * FormSection::refresh() calls before it decides which rows are visible.
 */
#include "BrevantoPrintUtility/printerpage/DeviceSectionView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/CommandSetRow.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/IntegerField.h"
#include "BrevantoPrintUtility/printerpage/ModelCapabilities.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SettingsPickers.h"

namespace brevanto::utility {

DeviceSectionView::DeviceSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::device, page, parent) {
    // The callbacks say this->page() because the constructor's parameter `page` hides the member
    // function of that name.
    make_ = new PickerRow(localised("Make"), QStringLiteral("make"),
                          [this](const QString& make) { this->page().chooseMake(make); });
    addRow(RowID::make, make_);
    model_ = new PickerRow(localised("Model"), QStringLiteral("model"),
                           [this](const QString& model) { this->page().chooseModel(model); });
    addRow(RowID::model, model_);
    resolution_ = new PickerRow(localised("Resolution/DPI"), QStringLiteral("resolution"),
                                [this](const QString& tag) { this->page().setResolutionTag(tag); });
    addRow(RowID::resolution, resolution_);

    {
        auto* row = new SideBySide;
        row->setObjectName(QStringLiteral("customResolutionRow"));
        auto* layout = new QHBoxLayout;
        auto* title = noteLabel(localised("Custom (dpi)"), TextStyle::body, ViewColour::text);
        // noteLabel() turns word wrap on; this short title has to stay on one line beside its
        // fields.
        title->setWordWrap(false);
        CardGroup::markFieldLabel(title);
        row->row()->addWidget(title, 0, Qt::AlignVCenter);
        row->row()->addLayout(layout, 1);
        customX_ = new IntegerField(localised("H"), 64);
        customX_->setObjectName(QStringLiteral("customResolutionX"));
        customX_->setAccessibleName(localised("H"));
        // A label has only one buddy, so the title points at the first field, and each field
        // carries its own accessible name.
        title->setBuddy(customX_);
        layout->addWidget(customX_, 0, Qt::AlignVCenter);
        layout->addWidget(noteLabel(QStringLiteral("×"), TextStyle::body), 0, Qt::AlignVCenter);
        customY_ = new IntegerField(localised("V"), 64);
        customY_->setObjectName(QStringLiteral("customResolutionY"));
        customY_->setAccessibleName(localised("V"));
        layout->addWidget(customY_, 0, Qt::AlignVCenter);
        layout->addStretch(1);
        // The printer is looked up at the time of the edit, not when the row is built, and an edit
        // made while there is none is dropped.
        connect(customX_, &IntegerField::valueEdited, this, [this](qint64 v) {
            if (auto* p = this->page().printer()) setHorizontalResolution(*p, v);
        });
        connect(customY_, &IntegerField::valueEdited, this, [this](qint64 v) {
            if (auto* p = this->page().printer()) setVerticalResolution(*p, v);
        });
        addRow(RowID::customResolution, row);
    }

    commandSet_ = new CommandSetRow(page);
    addRow(RowID::commandSet, commandSet_);

    {
        // The picker and its note share one box, so that both appear and disappear under the
        // single id RowID::printHead.
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("printHeadBox"));
        auto* layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        head_ = new PickerRow(localised("Print Head"), QStringLiteral("printHead"), [this](const QString& v) {
            auto* p = this->page().printer();
            // A string that names no PrintHead value leaves the stored head as it is.
            if (auto head = fromRawValue<PrinterSettings::PrintHead>(QStringView(v)); p && head) p->setHead(*head);
        });
        layout->addWidget(head_);
        auto* note = noteLabel(localised("This printer is one head of a twin-head unit. Add a second printer for the "
                                         "other head."));
        note->setObjectName(QStringLiteral("printHeadNote"));
        layout->addWidget(note);
        addRow(RowID::printHead, box);
    }
    alignLabelColumn({make_->label(), model_->label(), resolution_->label(), head_->label()});
}

// Fills every row, also those that refresh() hides right afterwards, so a row that appears later
// already holds current values. Without a printer the widgets keep what they last showed.
void DeviceSectionView::update() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    make_->present(makeChoices(*p));
    model_->present(modelChoices(*p));
    resolution_->present(resolutionChoices(*p, page().resolutionCustom()));
    customX_->setValue(horizontalResolution(*p));
    customY_->setValue(verticalResolution(*p));
    commandSet_->refresh();
    head_->present(printHeadChoices(*p));
}

} // namespace brevanto::utility
