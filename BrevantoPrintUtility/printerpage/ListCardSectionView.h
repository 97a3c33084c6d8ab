#pragma once
// The Label Sizes, Label Extractions and Print Actions sections: one card
// each that counts the printer's list ("3 Sizes") and opens its editor
// sheet when clicked anywhere in its row. They exist once the printer has a
// device (a PDF printer's "PDF" counts).
#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLabel;

namespace brevanto::utility {

class SummaryRow;

class ListCardSectionView : public FormSection {
    Q_OBJECT
public:
    // `id` is SectionID::sizes, ::extractions or ::actions.
    ListCardSectionView(std::string_view id, PrinterPageController& page, QWidget* parent = nullptr);

    SummaryRow* card() const { return card_; }
    // The subtitle under the title; null for Label Sizes.
    QLabel* subtitle() const { return subtitle_; }

protected:
    void update() override;

private:
    qint64 count() const;

    SummaryRow* card_;
    QLabel* subtitle_ = nullptr;
};

} // namespace brevanto::utility
