/*
 * Holds a section's rows by id in one titled card and keeps their visibility in step with the
 * page. A derived section adds its rows with addRow() while it is built; refresh() then has
 * update() refill them and shows those the page lists for this section.
 */
#include "BrevantoPrintUtility/printerpage/FormSection.h"

#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SettingsSearch.h"

namespace brevanto::utility {

FormSection::FormSection(std::string_view id, PrinterPageController& page, QWidget* parent)
    : QWidget(parent), id_(id), page_(page) {
    // An id without a settings section gives an empty title.
    const SettingsSection* section = settingsSection(id);
    setObjectName(QString::fromUtf8(id.data(), qsizetype(id.size())) + QStringLiteral("Section"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString title = section ? localised(section->title) : QString();
    group_ = new CardGroup(title);
    setAccessibleName(title);
    layout->addWidget(group_);
}

void FormSection::addRow(std::string_view rowID, QWidget* row) {
    // A name the caller has already set is kept.
    if (row->objectName().isEmpty()) row->setObjectName(QString::fromUtf8(rowID.data(), qsizetype(rowID.size())) + QStringLiteral("Row"));
    // The card stacks its rows at the leading edge: a row takes the whole
    // width, so its fields and pop-ups stretch.
    row->setSizePolicy(QSizePolicy::Expanding, row->sizePolicy().verticalPolicy());
    rows_[rowID] = row;
    group_->addRow(row);
}

QWidget* FormSection::row(std::string_view rowID) const {
    auto it = rows_.find(rowID);
    return it == rows_.end() ? nullptr : it->second;
}

void FormSection::refresh() {
    update();
    const auto shown = page_.rowsShown(id_);
    for (const auto& [id, widget] : rows_) {
        const bool visible = std::find(shown.begin(), shown.end(), id) != shown.end();
        // isHidden() reports the row's own flag. isVisible() would also be false while a parent is
        // hidden, and would not tell whether the row needs changing.
        if (widget->isHidden() == visible) widget->setVisible(visible);
    }
}

} // namespace brevanto::utility
