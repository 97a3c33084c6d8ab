#pragma once
// A group of settings rows on one card, with an optional header (symbol
// and/or CaptionLabel) above and an optional footer note below.
//   auto* group = new CardGroup(localised("Sharing"), QString("dot.radiowaves.left.and.right"),
//                               localised("Other computers see the printer over Bonjour."));
//   group->addRow(new CardToggleRow(localised("Share this printer"), std::nullopt, shared));
// Rows stack at the leading edge, 12 apart, on the card (radius 12, inset 14).
// Without title and icon there is no header; without footer the card ends the group.
// A row's field label marked with markFieldLabel() takes the width of the
// card's widest such label, so the fields beside them start at one x; the
// rows holding such a label in a SideBySide put their titles above their
// fields, all at once, where the card is too narrow for them side by side.
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace brevanto::utility {

class CaptionLabel;
class CardSurface;
class SymbolLabel;

class CardGroup : public QWidget {
    Q_OBJECT
public:
    CardGroup(std::optional<QString> title = std::nullopt, std::optional<QString> icon = std::nullopt,
              std::optional<QString> footer = std::nullopt, QWidget* parent = nullptr);

    void addRow(QWidget* row);
    // Marks `label` as the title before a row's field.
    static void markFieldLabel(QLabel* label);
    static bool isFieldLabel(const QLabel* label);
    QVBoxLayout* contentLayout() const { return content_; }

    void setTitle(const std::optional<QString>& title);
    void setIcon(const std::optional<QString>& icon);
    void setFooter(const std::optional<QString>& footer);

    QWidget* header() const { return header_; }
    SymbolLabel* headerSymbol() const { return symbol_; }
    CaptionLabel* headerCaption() const { return caption_; }
    CardSurface* card() const { return card_; }
    QLabel* footerLabel() const { return footer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateHeader();
    void alignFieldLabels();
    void stackFieldRows();
    // Whether `w` stands on this card rather than on a card inside it.
    bool ownsRow(const QWidget* w) const;

    QWidget* header_;
    SymbolLabel* symbol_;
    CaptionLabel* caption_;
    CardSurface* card_;
    QVBoxLayout* content_;
    QLabel* footer_;
    bool hasTitle_ = false;
    bool hasIcon_ = false;
};

} // namespace brevanto::utility
