#pragma once
// The Printer Information section: the printer's name and location as
// typed, its Bonjour and AirPrint sharing (shown only while the server
// shares printers at all; AirPrint dimmed while the printer itself is not
// shared, its stored value kept), and the Icon row with the printer's
// current icon (in the card's text colour where its own would vanish on the
// card), which opens the icon editor.
#include "BrevantoPrintUtility/printerpage/FormSection.h"

class QLineEdit;

namespace brevanto::utility {

class CardToggleRow;
class SummaryRow;

class InformationSectionView : public FormSection {
    Q_OBJECT
public:
    explicit InformationSectionView(PrinterPageController& page, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    QLineEdit* locationField() const { return location_; }
    CardToggleRow* shareToggle() const { return share_; }
    CardToggleRow* airPrintToggle() const { return airPrint_; }
    SummaryRow* iconRow() const { return icon_; }

protected:
    void update() override;
    void changeEvent(QEvent* event) override;

private:
    QLineEdit* name_;
    QLineEdit* location_;
    CardToggleRow* share_;
    CardToggleRow* airPrint_;
    SummaryRow* icon_ = nullptr;
};

} // namespace brevanto::utility
