/*
 * Builds the setup step in which the user picks a printer, and keeps it in line with the
 * assistant's controller. Clicks and typing go to the controller as a choice or an address and
 * change no card directly; refresh() then reads the controller's state and sets selection,
 * visibility and text from it. The cards for discovered printers are rebuilt when their lists
 * change, while the fixed cards are built once in the constructor. The card lists must match the
 * controller's lists index by index, which is why refresh() rebuilds before it selects.
 */
#include "BrevantoPrintUtility/setup/ConnectStepView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

using namespace SetupAssistant;

namespace {

// The small spinning indicator of the waiting note.
class BusySpinner : public QWidget {
public:
    explicit BusySpinner(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(16, 16);
        hideFromAccessibility(this); // the text beside it says it all
        // Twelve steps of 80 ms make one turn in just under a second.
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            step_ = (step_ + 1) % 12;
            update();
        });
        timer_.start();
    }

protected:
    // Twelve spokes are drawn from the centre outwards, with the painter turned 30 degrees after
    // each, which adds up to a full circle. The spoke at step_ is opaque and the ones behind it
    // fade, so advancing step_ looks like a rotation.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = secondaryColour(palette());
        for (int i = 0; i < 12; ++i) {
            // The age is how many steps ago a spoke was the leading one. With step_ at 3, spoke 3
            // has age 0 and full opacity, and spoke 4 has age (3 - 4 + 12) % 12 = 11 and about
            // 0.15. Adding 12 keeps the remainder from going negative, and dividing by 13 keeps
            // the oldest spoke faintly visible.
            const int age = (step_ - i + 12) % 12;
            p.setPen(QPen(withOpacity(base, 1.0 - age / 13.0), 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -4), QPointF(0, -7));
            p.rotate(30);
        }
    }

private:
    QTimer timer_;
    int step_ = 0;
};

// The extra space sets a section apart from the one before it. The caption is returned so that the
// caller can name it or hide it.
CaptionLabel* sectionCaption(const QString& text, QVBoxLayout* column) {
    column->addSpacing(6);
    auto* caption = new CaptionLabel(text);
    column->addWidget(caption);
    return caption;
}

} // namespace

// The USB and Bonjour lists start as empty layouts, which rebuildCards() fills. The parameter
// hides the method of the same name, so the click handlers, which capture just the view, write
// this->controller().
ConnectStepView::ConnectStepView(SetupAssistantController* controller, QWidget* parent)
    : SetupStepView(controller, parent) {
    setObjectName(QStringLiteral("connectStep"));
    QVBoxLayout* column = scrollingColumn(10);

    auto* usbCaption = sectionCaption(QStringLiteral("USB"), column);
    usbCaption->setObjectName(QStringLiteral("usbCaption"));
    usbWaiting_ = new SecondaryFillPanel(12, 0.08);
    usbWaiting_->setObjectName(QStringLiteral("usbWaitingNote"));
    auto* waitingRow = new QHBoxLayout(usbWaiting_);
    waitingRow->setContentsMargins(12, 12, 12, 12);
    waitingRow->setSpacing(10);
    waitingRow->addWidget(new BusySpinner, 0, Qt::AlignVCenter);
    auto* waitingText = new QLabel(localised("Looking for USB printers… Plug the printer in and switch it on."));
    waitingText->setObjectName(QStringLiteral("usbWaitingText"));
    waitingText->setTextFormat(Qt::PlainText);
    waitingText->setWordWrap(true);
    setForeground(waitingText, ViewColour::secondary);
    // The rest of the panel beside the spinner, wrapping where the sheet is
    // narrow, as long translations need.
    waitingRow->addWidget(waitingText, 1, Qt::AlignVCenter);
    column->addWidget(usbWaiting_);
    usbList_ = new QVBoxLayout;
    usbList_->setSpacing(10);
    column->addLayout(usbList_);

    networkCaption_ = sectionCaption(localised("On Your Network"), column);
    networkCaption_->setObjectName(QStringLiteral("networkCaption"));
    bonjourList_ = new QVBoxLayout;
    bonjourList_->setSpacing(10);
    column->addLayout(bonjourList_);

    sectionCaption(localised("Something Else"), column)->setObjectName(QStringLiteral("somethingElseCaption"));
    address_ = new ChoiceCard(QStringLiteral("network"), localised("A network printer by address"),
                              localised("Type its IP address or host name"), false,
                              [this] { this->controller()->select(Choice::network()); });
    address_->setObjectName(QStringLiteral("networkAddressCard"));
    column->addWidget(address_);
    addressField_ = new QLineEdit;
    addressField_->setObjectName(QStringLiteral("networkAddressField"));
    addressField_->setPlaceholderText(localised("Address, e.g. 192.168.1.50 or 192.168.1.50:9100"));
    addressField_->setAccessibleName(localised("Address"));
    addressField_->setMinimumHeight(30);
    // Filled before the signal is connected, so showing the stored address is not reported back as
    // a change.
    addressField_->setText(QString::fromStdString(controller->state().networkAddress));
    // textChanged, not textEdited: an assistive technology sets the text
    // without editing it; the controller ignores the value it already has.
    connect(addressField_, &QLineEdit::textChanged, controller, &SetupAssistantController::setNetworkAddress);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(4, 0, 0, 0);
    fieldRow->addWidget(addressField_);
    column->addLayout(fieldRow);
    pdf_ = new ChoiceCard(QStringLiteral("doc.richtext"), localised("A PDF printer"),
                          localised("Saves jobs as PDF files instead of printing"), false,
                          [this] { this->controller()->select(Choice::pdf()); });
    pdf_->setObjectName(QStringLiteral("pdfPrinterCard"));
    column->addWidget(pdf_);
    column->addStretch(1);
    // Comes last because refresh() uses the widgets without checking for null.
    follow();
}

// Compares what the controller lists now with what the cards were built from, and leaves the cards
// alone if nothing changed. Most refreshes come from a selection or from typing, and replacing the
// cards then would lose the keyboard focus on one of them.
void ConnectStepView::rebuildCards() {
    const auto& usb = controller()->usbPrinters();
    const auto& bonjour = controller()->bonjourPrinters();
    std::vector<std::uint64_t> usbIDs;
    for (const auto& p : usb) usbIDs.push_back(p.registryEntryID);
    std::vector<std::pair<std::string, std::string>> bonjourIDs;
    // The name is compared along with the id because it is the card's title, so a renamed printer
    // gets a new card.
    for (const auto& p : bonjour) bonjourIDs.emplace_back(p.id, p.name);
    if (usbIDs != shownUSB_ || usbCards_.size() != static_cast<qsizetype>(usb.size())) {
        // Deleting a widget also takes it out of its layout, so the list is empty before the new
        // cards go in.
        qDeleteAll(usbCards_);
        usbCards_.clear();
        for (const auto& p : usb) {
            // Copied for the click handler, which outlives the loop and may run when the
            // controller's list has changed.
            const std::uint64_t id = p.registryEntryID;
            auto* card = new ChoiceCard(
                QStringLiteral("cable.connector"),
                p.product ? QString::fromStdString(*p.product) : localised("Unknown printer"),
                p.manufacturer ? std::optional<QString>(QString::fromStdString(*p.manufacturer)) : std::nullopt,
                false, [this, id] { controller()->select(Choice::usb(id)); });
            card->setObjectName(QStringLiteral("usbPrinterCard_%1").arg(id));
            usbList_->addWidget(card);
            // A child added to a parent that is already on screen is not visible until it is
            // shown.
            card->show();
            usbCards_.append(card);
        }
        shownUSB_ = usbIDs;
    }
    if (bonjourIDs != shownBonjour_ || bonjourCards_.size() != static_cast<qsizetype>(bonjour.size())) {
        qDeleteAll(bonjourCards_);
        bonjourCards_.clear();
        int index = 0;
        for (const auto& p : bonjour) {
            const std::string id = p.id;
            auto* card = new ChoiceCard(QStringLiteral("wifi"), QString::fromStdString(p.name),
                                        QStringLiteral("Bonjour"), false,
                                        [this, id] { controller()->select(Choice::bonjour(id)); });
            // The number is the card's position and starts at 0 with each rebuild, so the object
            // name does not stay with one printer.
            card->setObjectName(QStringLiteral("bonjourPrinterCard_%1").arg(index++));
            bonjourList_->addWidget(card);
            card->show();
            bonjourCards_.append(card);
        }
        shownBonjour_ = bonjourIDs;
    }
}

// Can be called at any time and as often as needed, since it derives the view from the
// controller's state. The cards come first: the loops below use a card's index to look up its
// printer in the list.
void ConnectStepView::refresh() {
    rebuildCards();
    const State& s = controller()->state();
    const auto& usb = controller()->usbPrinters();
    const auto& bonjour = controller()->bonjourPrinters();
    usbWaiting_->setVisible(usb.empty());
    // An unset choice equals no printer, so no card is selected then. A chosen printer that left
    // the list has no card to select, and when it returns its new card is selected by the id.
    for (qsizetype i = 0; i < usbCards_.size(); ++i)
        usbCards_[i]->setSelected(s.choice == Choice::usb(usb[static_cast<std::size_t>(i)].registryEntryID));
    networkCaption_->setVisible(!bonjour.empty());
    for (qsizetype i = 0; i < bonjourCards_.size(); ++i)
        bonjourCards_[i]->setSelected(s.choice == Choice::bonjour(bonjour[static_cast<std::size_t>(i)].id));
    const bool network = s.choice && s.choice->isNetwork();
    address_->setSelected(network);
    addressField_->setVisible(network);
    // Setting the text moves the cursor to the end and clears the undo history, so it is left out
    // while the field already shows the address, as it does during typing.
    if (addressField_->text().toStdString() != s.networkAddress)
        addressField_->setText(QString::fromStdString(s.networkAddress));
    pdf_->setSelected(s.choice && s.choice->isPDF());
}

} // namespace brevanto::utility
