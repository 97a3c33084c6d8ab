/*
 * Edits where a printer's PDFs are saved and whether a job becomes one file or one per page.
 * Typing, the folder chooser and the Clear button each write the same stored path and leave the
 * field itself alone; update() then copies the path into the field and selects the stored mode in
 * the picker.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/FieldText.h"
#include "BrevantoPrintUtility/printerpage/PdfOutputSectionView.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

namespace {
// The stored values beside their titles, in menu order.
const std::array<std::pair<const char*, const char*>, 2> saveModes{{{"Single PDF", "single"},
                                                                    {"One PDF per page", "perPage"}}};
} // namespace

PdfOutputSectionView::PdfOutputSectionView(PrinterPageController& page, QWidget* parent)
    : FormSection(SectionID::pdf, page, parent) {
    group()->setFooter(localised("Save each job as a PDF. Leave the location empty to only run print actions."));

    location_ = new QLineEdit;
    location_->setObjectName(QStringLiteral("saveLocationField"));
    // Each handler looks the printer up when it runs, and without one the input is dropped.
    onFieldEdited(location_, this, [this](const QString& text) {
        if (auto* p = this->page().printer()) p->setPdfSavePath(text);
    });
    QWidget* row = labelledRow(localised("Save Location"), location_, QStringLiteral("saveLocationRow"));
    auto* choose = new QPushButton(localised("Choose…"));
    choose->setObjectName(QStringLiteral("chooseSaveLocationButton"));
    choose->setAccessibleName(choose->text());
    connect(choose, &QPushButton::clicked, this, [this] {
        chooseFolder(this, localised("Save Location"), QStringLiteral("saveLocationDialog"), [this](const QString& path) {
            if (auto* p = this->page().printer()) p->setPdfSavePath(path);
        });
    });
    row->layout()->addWidget(choose);

    clear_ = new QPushButton(localised("Clear"));
    clear_->setObjectName(QStringLiteral("clearSaveLocationButton"));
    clear_->setAccessibleName(clear_->text());
    connect(clear_, &QPushButton::clicked, this, [this] {
        if (auto* p = this->page().printer()) p->setPdfSavePath(QString());
    });
    row->layout()->addWidget(clear_);
    addRow(RowID::saveLocation, row);
    // The button sits inside the location row but is also registered under an id of its own, so
    // the form can address it apart from that row.
    trackRow(RowID::clearLocation, clear_);

    saveAs_ = new StretchPopup;
    saveAs_->setObjectName(QStringLiteral("saveAsPicker"));
    QStringList titles;
    // The picker's entries follow the order of saveModes, so an entry's index is also the index of
    // its stored value. Titles are translated and the stored values are not, which is why the
    // index is used and not the text.
    for (const auto& [title, value] : saveModes) titles << localised(title);
    saveAs_->present(QString(), titles);
    connect(saveAs_, &StretchPopup::activated, this, [this](int index) {
        // The sign is tested before the cast, since -1 would turn into a huge unsigned number.
        if (auto* p = this->page().printer(); p && index >= 0 && std::size_t(index) < saveModes.size())
            p->setPdfSaveMode(QString::fromLatin1(saveModes[std::size_t(index)].second));
    });
    addRow(RowID::saveAs, labelledRow(localised("Save As"), saveAs_, QStringLiteral("saveAsRow")));
}

void PdfOutputSectionView::update() {
    PrinterSettings* p = page().printer();
    if (!p) return;
    showFieldText(location_, p->pdfSavePath());
    // Stays -1 when the stored mode matches no entry, which leaves the picker without a selection
    // instead of showing a mode that is not stored. A stored "perPage" gives 1.
    int index = -1;
    for (std::size_t i = 0; i < saveModes.size(); ++i)
        if (p->pdfSaveMode() == QLatin1String(saveModes[i].second)) index = int(i);
    if (saveAs_->currentIndex() != index) saveAs_->setCurrentIndex(index);
}

} // namespace brevanto::utility
