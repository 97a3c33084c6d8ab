#pragma once
// The first step: the USB printers plugged in now (or a note while there
// are none), the printers announced on the network, a printer typed in by
// address, and the PDF printer. Cards come and go with the discovery lists;
// the chosen one is remembered by its device's id, not by its card.
#include <QList>
#include <QPointer>

#include "BrevantoPrintUtility/setup/SetupStepView.h"

class QLineEdit;
class QVBoxLayout;

namespace brevanto::utility {

class CaptionLabel;
class ChoiceCard;

class ConnectStepView : public SetupStepView {
    Q_OBJECT
public:
    explicit ConnectStepView(SetupAssistantController* controller, QWidget* parent = nullptr);
    void refresh() override;

    QWidget* usbWaitingNote() const { return usbWaiting_; }
    QList<ChoiceCard*> usbCards() const { return usbCards_; }
    QList<ChoiceCard*> bonjourCards() const { return bonjourCards_; }
    CaptionLabel* networkCaption() const { return networkCaption_; }
    ChoiceCard* addressCard() const { return address_; }
    QLineEdit* addressField() const { return addressField_; }
    ChoiceCard* pdfCard() const { return pdf_; }

private:
    void rebuildCards();

    QWidget* usbWaiting_ = nullptr;
    QVBoxLayout* usbList_ = nullptr;
    QVBoxLayout* bonjourList_ = nullptr;
    CaptionLabel* networkCaption_ = nullptr;
    QList<ChoiceCard*> usbCards_;
    QList<ChoiceCard*> bonjourCards_;
    ChoiceCard* address_ = nullptr;
    QLineEdit* addressField_ = nullptr;
    ChoiceCard* pdf_ = nullptr;
    // What the cards were built from, so a redraw only rebuilds after a change.
    std::vector<std::uint64_t> shownUSB_;
    std::vector<std::pair<std::string, std::string>> shownBonjour_;
};

} // namespace brevanto::utility
