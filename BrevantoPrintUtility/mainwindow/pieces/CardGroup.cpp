#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

namespace brevanto::utility {

CardGroup::CardGroup(std::optional<QString> title, std::optional<QString> icon, std::optional<QString> footer,
                     QWidget* parent)
    : QWidget(parent), header_(new QWidget),
      symbol_(new SymbolLabel({}, QFontMetricsF(textStyleFont(TextStyle::caption)).height(), ViewColour::accent)),
      caption_(new CaptionLabel), card_(new CardSurface(12, 14)), content_(new QVBoxLayout), footer_(new QLabel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(8);
    headerRow->addWidget(symbol_, 0, Qt::AlignVCenter);
    headerRow->addWidget(caption_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    column->addWidget(header_);
    content_->setSpacing(12);
    content_->setAlignment(Qt::AlignTop);
    card_->setLayout(content_);
    card_->installEventFilter(this);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    column->addWidget(card_);
    footer_->setTextFormat(Qt::PlainText);
    footer_->setWordWrap(true);
    footer_->setFont(textStyleFont(TextStyle::caption));
    setForeground(footer_, ViewColour::secondary);
    column->addWidget(footer_);
    setTitle(title);
    setIcon(icon);
    setFooter(footer);
}

void CardGroup::addRow(QWidget* row) { content_->addWidget(row); }

namespace {
const char* const kFieldLabel = "brevantoFieldLabel";
}

void CardGroup::markFieldLabel(QLabel* label) { label->setProperty(kFieldLabel, true); }

bool CardGroup::isFieldLabel(const QLabel* label) { return label->property(kFieldLabel).toBool(); }

bool CardGroup::eventFilter(QObject* watched, QEvent* event) {
    // Rows come and go, and change language, before the card lays out again.
    if (watched == card_ && (event->type() == QEvent::Polish || event->type() == QEvent::LayoutRequest))
        alignFieldLabels();
    return QWidget::eventFilter(watched, event);
}

void CardGroup::alignFieldLabels() {
    std::vector<QLabel*> labels;
    int widest = 0;
    for (QLabel* label : card_->findChildren<QLabel*>()) {
        if (!isFieldLabel(label)) continue;
        // A card inside the card lines up its own rows.
        QWidget* group = label->parentWidget();
        while (group && !qobject_cast<CardGroup*>(group)) group = group->parentWidget();
        if (group != this) continue;
        labels.push_back(label);
        widest = std::max(widest, label->sizeHint().width());
    }
    for (QLabel* label : labels)
        if (label->minimumWidth() != widest) label->setMinimumWidth(widest);
}

void CardGroup::setTitle(const std::optional<QString>& title) {
    hasTitle_ = title.has_value();
    caption_->setCaption(title.value_or(QString()));
    caption_->setVisible(hasTitle_);
    updateHeader();
}

void CardGroup::setIcon(const std::optional<QString>& icon) {
    hasIcon_ = icon.has_value();
    symbol_->setSymbol(icon.value_or(QString()));
    symbol_->setVisible(hasIcon_);
    updateHeader();
}

void CardGroup::setFooter(const std::optional<QString>& footer) {
    footer_->setText(footer.value_or(QString()));
    footer_->setAccessibleName(footer.value_or(QString()));
    footer_->setVisible(footer.has_value());
}

void CardGroup::updateHeader() { header_->setVisible(hasTitle_ || hasIcon_); }

} // namespace brevanto::utility
