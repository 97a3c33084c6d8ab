#pragma once
// One option of a choice as a full-width card: a 36-point circular badge
// with the symbol, the title (and a subtitle under it), and a checkmark
// while selected.
//   auto* card = new ChoiceCard("cable.connector", localised("USB"), localised("Plugged into this computer"),
//                               kind == Kind::usb, [this] { setKind(Kind::usb); });
//   card->setObjectName("usbChoice");
//   // after the caller's state changed:
//   card->setSelected(kind == Kind::usb);
// The caller owns the choice: clicking runs the action and nothing else;
// selection changes made inside it blend (see SurfaceButton). The title is
// the accessible name, the subtitle its description.
#include <optional>

#include "BrevantoPrintUtility/mainwindow/pieces/SurfaceButton.h"

class QLabel;

namespace brevanto::utility {

class SymbolLabel;

class ChoiceCard : public SurfaceButton {
    Q_OBJECT
public:
    ChoiceCard(QString icon, const QString& title, std::optional<QString> subtitle, bool selected,
               std::function<void()> action, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    SymbolLabel* checkmark() const { return checkmark_; }
    QWidget* iconBadge() const { return badge_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void selectionUpdated() override;

private:
    QWidget* badge_;
    QLabel* title_;
    QLabel* subtitle_;
    SymbolLabel* checkmark_;
};

} // namespace brevanto::utility
