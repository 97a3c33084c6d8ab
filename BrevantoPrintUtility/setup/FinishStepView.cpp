/*
 * Builds the last setup step and fills it from the assistant's state. The constructor creates the
 * widgets once, with the summary rows still blank, and refresh() puts in the values that the
 * state's helper functions work out. A typed name and a click on the test button go to the
 * controller, and their effect comes back through refresh(). The four rows are parallel arrays, so
 * their order in the constructor and in refresh() must be the same.
 */
#include "BrevantoPrintUtility/setup/FinishStepView.h"

#include <QFrame>
#include <QIcon>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/mainwindow/pieces/Divider.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/pagelayout/RoundedFill.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"

namespace brevanto::utility {

using namespace SetupAssistant;

FinishStepView::FinishStepView(SetupAssistantController* controller, QWidget* parent)
    : SetupStepView(controller, parent) {
    setObjectName(QStringLiteral("finishStep"));
    QVBoxLayout* column = scrollingColumn(16);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(6);
    auto* caption = new CaptionLabel(localised("Name"));
    nameBlock->addWidget(caption);
    // Left empty here: the first refresh() fills in the name. As the signal is connected by then,
    // that name is passed back to the controller once.
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("printerNameField"));
    name_->setPlaceholderText(localised("Name"));
    name_->setAccessibleName(localised("Name"));
    name_->setMinimumHeight(30);
    caption->setBuddy(name_);
    // As typed or as an assistive technology sets it.
    connect(name_, &QLineEdit::textChanged, controller, &SetupAssistantController::setName);
    nameBlock->addWidget(name_);
    column->addLayout(nameBlock);

    auto* card = new SecondaryFillPanel(12, 0.07);
    card->setObjectName(QStringLiteral("summaryCard"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The title is the untranslated text, passed to localised() when the label is made. The name
    // is the row's object name, not shown to the user.
    struct RowFace {
        const char* icon;
        const char* title;
        const char* name;
    };
    // The order is fixed in three places: here, in the values array of refresh(), and in the row
    // numbers that callers pass to summaryValue() and summaryRow(). A new row also needs larger
    // arrays in the header and new bounds in both loops.
    const RowFace faces[4] = {{"printer.fill", "Printer", "summaryPrinterRow"},
                              {"cable.connector", "Connection", "summaryConnectionRow"},
                              {"tag.fill", "Label", "summaryLabelRow"},
                              {"square.grid.2x2.fill", "Page", "summaryPageRow"}};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* divider = new Divider;
            auto* indent = new QHBoxLayout;
            // 44 is the row's left margin of 12, the symbol's 20 and the spacing of 12, so the
            // line starts where the titles do. A change to one of these needs a change here.
            indent->setContentsMargins(44, 0, 0, 0);
            indent->addWidget(divider);
            rows->addLayout(indent);
        }
        auto* row = new QWidget;
        row->setObjectName(QString::fromLatin1(faces[i].name));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(12);
        auto* symbol = new SymbolLabel(QString::fromLatin1(faces[i].icon), 15, ViewColour::accent);
        symbol->setFixedWidth(20);
        line->addWidget(symbol, 0, Qt::AlignVCenter);
        titles_[i] = new QLabel(localised(faces[i].title));
        titles_[i]->setTextFormat(Qt::PlainText);
        setForeground(titles_[i], ViewColour::secondary);
        line->addWidget(titles_[i], 0, Qt::AlignVCenter);
        values_[i] = new QLabel;
        // The value's name is derived from the row's, so "summaryLabelRow" holds
        // "summaryLabelRowValue".
        values_[i]->setObjectName(QString::fromLatin1(faces[i].name) + QStringLiteral("Value"));
        // Values can contain a name typed by the user or reported by a device, and must not be
        // read as markup.
        values_[i]->setTextFormat(Qt::PlainText);
        values_[i]->setWordWrap(true);
        values_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values_[i]->setFont(textStyleFont(TextStyle::body, QFont::Medium));
        // The value takes the width that the title leaves, so a long one wraps at the right and
        // does not squeeze the title.
        values_[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(values_[i], 1, Qt::AlignVCenter);
        rows_[i] = row;
        rows->addWidget(row);
    }
    column->addWidget(card);

    testRow_ = new QWidget;
    testRow_->setObjectName(QStringLiteral("testLabelRow"));
    auto* testLine = new QHBoxLayout(testRow_);
    testLine->setContentsMargins(0, 0, 0, 0);
    testLine->setSpacing(10);
    testButton_ = new QPushButton(localised("Print a Test Label"));
    testButton_->setObjectName(QStringLiteral("printTestLabelButton"));
    testButton_->setAccessibleName(testButton_->text());
    testButton_->setIcon(symbolIcon(QStringLiteral("printer"), 16, ViewColour::text));
    // In a dialog an auto-default button can be pressed by Return, so finishing the name with that
    // key could print a label.
    testButton_->setAutoDefault(false);
    testButton_->setMinimumHeight(30);
    connect(testButton_, &QPushButton::clicked, controller, &SetupAssistantController::printTestLabel);
    testLine->addWidget(testButton_);
    testStatus_ = new QLabel;
    testStatus_->setObjectName(QStringLiteral("testLabelStatus"));
    testStatus_->setTextFormat(Qt::PlainText);
    testStatus_->setWordWrap(true);
    testStatus_->setFont(textStyleFont(TextStyle::callout));
    setForeground(testStatus_, ViewColour::secondary);
    testLine->addWidget(testStatus_, 1);
    column->addWidget(testRow_);
    column->addStretch(1);
    // The widgets must exist by now, because refresh() uses them unchecked.
    follow();
}

// Safe to repeat: it writes to the widgets from the state and keeps nothing of its own.
void FinishStepView::refresh() {
    const State& s = controller()->state();
    // While the user types, field and state already agree, and setting the text again would throw
    // the cursor to the end.
    if (name_->text().toStdString() != s.name) name_->setText(QString::fromStdString(s.name));
    const std::string values[4] = {printerSummary(s), connectionSummary(s, controller()->devices()),
                                   chosenSize(s).name, pageSummary(s)};
    for (int i = 0; i < 4; ++i) {
        values_[i]->setText(QString::fromStdString(values[i]));
        // Title and value are read out as one, for example "Label, 4 x 6". It is set after the
        // value's text because it is built from that.
        rows_[i]->setAccessibleName(titles_[i]->text() + QStringLiteral(", ") + values_[i]->text());
    }
    // The row depends on whether this printer can be tested, the status on whether there is an
    // outcome to tell. Without one the old text is cleared too, so it cannot reappear for another
    // printer.
    testRow_->setVisible(offersTestLabel(s));
    testStatus_->setVisible(s.testStatus.has_value());
    testStatus_->setText(s.testStatus ? QString::fromStdString(*s.testStatus) : QString());
}

} // namespace brevanto::utility
