/*
 * Builds a section around one summary card, with the wording, the click target and the count all
 * chosen by the section's id. The constructor sets what stays fixed: subtitle, title, click action
 * and, for print actions, whether the card is enabled. update() then writes the count of the
 * current printer's list into the card, so a changed list shows once update() has run.
 */
#include "BrevantoPrintUtility/printerpage/ListCardSectionView.h"

#include <QLabel>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/FormLayout.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/LabelSizeRules.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"
#include "BrevantoPrintUtility/printerpage/SummaryRow.h"

namespace brevanto::utility {

ListCardSectionView::ListCardSectionView(std::string_view id, PrinterPageController& page, QWidget* parent)
    : FormSection(id, page, parent) {
    std::optional<QString> subtitle;
    if (id == SectionID::extractions) subtitle = localised("Use this if your labels are part of a larger page");
    if (id == SectionID::actions) subtitle = localised("Do more with your print jobs");
    if (subtitle) {
        subtitle_ = noteLabel(*subtitle, TextStyle::callout);
        // The size is passed along because a string_view need not end in a null byte.
        subtitle_->setObjectName(QString::fromUtf8(id.data(), qsizetype(id.size())) + QStringLiteral("Subtitle"));
        // Under the section's title, above its card.
        if (auto* column = qobject_cast<QVBoxLayout*>(group()->layout())) column->insertWidget(1, subtitle_);
    }
    card_ = new SummaryRow;
    card_->setObjectName(QString::fromUtf8(id.data(), qsizetype(id.size())) + QStringLiteral("Card"));
    card_->setTitle(accessibleName());
    // Whatever is not sizes or extractions falls through to actions, as it does in count(); a
    // further id would need a branch in both.
    connect(card_, &SummaryRow::clicked, this, [this] {
        PrinterPageController& p = this->page();
        if (this->id() == SectionID::sizes) p.setShowSizes(true);
        else if (this->id() == SectionID::extractions) p.setShowExtractions(true);
        else p.setShowActions(true);
    });
    addRow(RowID::listCard, card_);
    // Print actions are edited only where the app has the action editor.
    if (id == SectionID::actions) card_->setEnabled(bool(page.services().actionsEditor));
}

qint64 ListCardSectionView::count() const {
    const PrinterSettings* p = page().printer();
    // Having no printer counts as zero, so update() can run without one.
    if (!p) return 0;
    if (id() == SectionID::sizes) return p->sizes().size();
    if (id() == SectionID::extractions) return qint64(p->extractionGroups().size());
    return p->actions().size();
}

void ListCardSectionView::update() {
    const QString text = listCountText(id(), count());
    // Written only on a difference, so a refresh that changes nothing leaves the card alone.
    if (card_->summary() != text) card_->setSummary(text);
}

} // namespace brevanto::utility
