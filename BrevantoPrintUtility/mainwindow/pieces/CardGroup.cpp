#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"

#include <QBoxLayout>
#include <QLabel>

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
