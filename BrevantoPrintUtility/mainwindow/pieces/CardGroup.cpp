#include "BrevantoPrintUtility/mainwindow/pieces/CardGroup.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>

#include <algorithm>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/pieces/CaptionLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/CardSurface.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SideBySide.h"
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
    // The rows stand at the top of a card made taller than they need, held
    // there by a stretch below them: a layout aligned to the top would give
    // them no more than its size hint, less than the height wrapped notes
    // need once a narrow window breaks them onto more lines.
    auto* surface = new QVBoxLayout;
    surface->setSpacing(0);
    surface->addLayout(content_);
    surface->addStretch(1);
    card_->setLayout(surface);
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
    // Rows come and go, and change language, before the card lays out again;
    // a new width comes before the rows are placed in it.
    if (watched == card_ && (event->type() == QEvent::Polish || event->type() == QEvent::LayoutRequest ||
                             event->type() == QEvent::Resize)) {
        alignFieldLabels();
        stackFieldRows();
    }
    return QWidget::eventFilter(watched, event);
}

bool CardGroup::ownsRow(const QWidget* w) const {
    const QWidget* group = w->parentWidget();
    while (group && !qobject_cast<const CardGroup*>(group)) group = group->parentWidget();
    return group == this;
}

void CardGroup::stackFieldRows() {
    // A row whose title is a field label, set out side by side or stacked.
    std::vector<SideBySide*> rows;
    // A field keeps room for a short value beside its title (a pop-up
    // shortens its value below that).
    const int comfortable = QFontMetrics(card_->font()).averageCharWidth() * 24;
    int needs = 0;
    for (SideBySide* row : card_->findChildren<SideBySide*>()) {
        if (!ownsRow(row)) continue;
        const auto titles = row->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        if (std::none_of(titles.begin(), titles.end(), [](const QLabel* l) { return isFieldLabel(l); })) continue;
        rows.push_back(row);
        if (row->isVisibleTo(card_)) needs = std::max(needs, row->sideBySideMinimum(comfortable));
    }
    if (rows.empty()) return;
    // The rows take the card's width inside its inset; all stack where the
    // widest of them no longer fits beside its title, so that the fields
    // keep one column.
    const int room = card_->contentsRect().marginsRemoved(content_->contentsMargins()).width();
    const bool stacked = room < needs;
    for (SideBySide* row : rows) row->setStacked(stacked);
}

void CardGroup::alignFieldLabels() {
    std::vector<QLabel*> labels;
    int widest = 0;
    for (QLabel* label : card_->findChildren<QLabel*>()) {
        if (!isFieldLabel(label)) continue;
        // A card inside the card lines up its own rows.
        if (!ownsRow(label)) continue;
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
