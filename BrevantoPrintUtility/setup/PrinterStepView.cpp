/*
 * Shows which printer the assistant will set up and lets the user pick another make and model by
 * hand. The constructor builds a card describing the model, a toggle and a section with two
 * popups, and connects the controls to the controller. refresh() then fills all of it from the
 * controller's state and looks up the language, resolution and model lists for the make and model
 * held there. The widgets keep no choice of their own: a click or selection changes the
 * controller, and the display catches up at the next refresh().
 */
#include "BrevantoPrintUtility/setup/PrinterStepView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "BrevantoPrinting/catalogue/PrinterModel.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/StretchPopup.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/model/EditionModels.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

namespace {

// Keeps the order of the input, so the popups list entries as the edition's tables give them. The
// texts are read as UTF-8.
QStringList toList(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << QString::fromStdString(t);
    return out;
}

// The printer symbol on its accent square.
class PrinterBadge : public QWidget {
public:
    // Purely decorative, so it is kept from assistive technology; the title beside it names the
    // printer in words.
    PrinterBadge() {
        setFixedSize(70, 70);
        hideFromAccessibility(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The palette is read at each paint, so the badge takes up a changed accent colour when it
        // is next drawn.
        p.setBrush(withOpacity(accentColour(palette()), 0.12));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
        const QPixmap symbol = symbolPixmap(QStringLiteral("printer.fill"), 34, accentColour(palette()),
                                            devicePixelRatioF());
        // Centres the 34-point symbol: in the 70-point square this leaves (70 - 34) / 2 = 18 on
        // each side. The division is by 2.0 so that an odd difference keeps its half.
        p.drawPixmap(QPointF((width() - 34) / 2.0, (height() - 34) / 2.0), symbol);
    }
};

} // namespace

PrinterStepView::PrinterStepView(SetupAssistantController* controller, QWidget* parent)
    : SetupStepView(controller, parent) {
    setObjectName(QStringLiteral("printerStep"));
    QVBoxLayout* column = fixedColumn(16);

    auto* card = new SecondaryFillPanel(14, 0.07);
    card_ = card;
    card->setObjectName(QStringLiteral("matchedModelCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(new PrinterBadge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new QLabel;
    title_->setObjectName(QStringLiteral("matchedModelTitle"));
    // Without this QLabel guesses the format, and a text that looks like markup would be rendered
    // instead of shown as it stands.
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textStyleFont(TextStyle::title3, QFont::Bold));
    texts->addWidget(title_);
    detail_ = new QLabel;
    detail_->setObjectName(QStringLiteral("matchedModelDetail"));
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setFont(textStyleFont(TextStyle::callout));
    setForeground(detail_, ViewColour::secondary);
    texts->addWidget(detail_);
    // Symbol and note share a widget of their own so that both disappear together when there is no
    // note.
    noteRow_ = new QWidget;
    noteRow_->setObjectName(QStringLiteral("matchNoteRow"));
    auto* noteLayout = new QHBoxLayout(noteRow_);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(6);
    noteLayout->addWidget(new SymbolLabel(QStringLiteral("checkmark.seal.fill"), 13, ViewColour::green), 0,
                          Qt::AlignTop);
    note_ = new QLabel;
    note_->setObjectName(QStringLiteral("matchNote"));
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setFont(textStyleFont(TextStyle::callout));
    setForeground(note_, ViewColour::green);
    noteLayout->addWidget(note_, 1);
    texts->addWidget(noteRow_);
    row->addLayout(texts, 1);
    column->addWidget(card);

    // The button isn't checkable and holds no open or closed state. A click asks the controller
    // for the opposite of its current chooseManually, and refresh() sets the arrow and the section
    // from the result.
    toggle_ = new QToolButton;
    toggle_->setObjectName(QStringLiteral("chooseManuallyToggle"));
    toggle_->setText(localised("Choose the make and model yourself"));
    toggle_->setAccessibleName(toggle_->text());
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setAutoRaise(true);
    toggle_->setFont(textStyleFont(TextStyle::headline));
    connect(toggle_, &QToolButton::clicked, this,
            [this] { this->controller()->setChooseManually(!this->controller()->state().chooseManually); });
    column->addWidget(toggle_);

    manual_ = new QWidget;
    manual_->setObjectName(QStringLiteral("chooseManuallySection"));
    auto* grid = new QGridLayout(manual_);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    auto* makeLabel = new QLabel(localised("Make"));
    makeLabel->setTextFormat(Qt::PlainText);
    setForeground(makeLabel, ViewColour::secondary);
    make_ = new StretchPopup;
    make_->setObjectName(QStringLiteral("makePopup"));
    make_->setAccessibleName(localised("Make"));
    makeLabel->setBuddy(make_);
    auto* modelLabel = new QLabel(localised("Model"));
    modelLabel->setTextFormat(Qt::PlainText);
    setForeground(modelLabel, ViewColour::secondary);
    model_ = new StretchPopup;
    model_->setObjectName(QStringLiteral("modelPopup"));
    model_->setAccessibleName(localised("Model"));
    modelLabel->setBuddy(model_);
    grid->addWidget(makeLabel, 0, 0);
    grid->addWidget(make_, 0, 1);
    grid->addWidget(modelLabel, 1, 0);
    grid->addWidget(model_, 1, 1);
    // The popups take the spare width while the captions keep theirs.
    grid->setColumnStretch(1, 1);
    connect(make_, &StretchPopup::selectionChosen, controller, &SetupAssistantController::setMake);
    connect(model_, &StretchPopup::selectionChosen, controller, &SetupAssistantController::setModel);
    column->addWidget(manual_);
    column->addStretch(1);
    follow();
}

// The steps below run even while the card is hidden, so each has to cope with an empty make or
// model.
void PrinterStepView::refresh() {
    const SetupAssistant::State& s = controller()->state();
    // Nothing matched and nothing picked yet: no printer to describe.
    card_->setVisible(!s.model.empty());
    // With both names empty this leaves a single space, which isn't seen because the card is
    // hidden then.
    title_->setText(QString::fromStdString(s.make + " " + s.model));
    const auto languages = printing::PrinterModel::languagesFor(s.make, s.model);
    const auto resolutions = printing::PrinterModel::resolutionsFor(s.make, s.model);
    // Takes the first number of the first resolution listed, or 203 when the list is empty, since
    // front() on an empty vector is undefined.
    const std::int64_t dpi = resolutions.empty() ? 203 : resolutions.front()[0];
    // The same condition hides the line and guards languages.front() below. Without a language the
    // old text stays in the hidden label.
    detail_->setVisible(!languages.empty());
    if (!languages.empty())
        detail_->setText(localised("It will be driven with %@ at %lld dpi.", languages.front(), dpi));
    noteRow_->setVisible(s.matchNote.has_value());
    // Cleared when there is no note, so noteLabel() doesn't go on returning the previous one.
    note_->setText(s.matchNote ? QString::fromStdString(*s.matchNote) : QString());
    toggle_->setArrowType(s.chooseManually ? Qt::DownArrow : Qt::RightArrow);
    manual_->setVisible(s.chooseManually);
    make_->present(QString::fromStdString(s.make), toList(model::Edition::supportedModelsByVendor()));
    // The model list depends on the make, so a change of make has to come through here again
    // before the popup offers the right models.
    model_->present(QString::fromStdString(s.model), toList(model::Edition::supportedModelsForVendor(s.make)));
}

} // namespace brevanto::utility
