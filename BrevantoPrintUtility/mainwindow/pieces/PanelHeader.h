#pragma once
// The heading of a panel or page: a 46-point filled IconBadge beside a bold
// title and, when given, a subtitle in the secondary colour; it takes the
// full width, its content at the leading edge.
//   auto* header = new PanelHeader("list.bullet.rectangle", localised("Jobs"),
//                                  localised("Jobs sent to your printers appear here…"));
//   header->setSubtitle(std::nullopt); // the one-line form
// Texts are shown as plain text, exactly as passed (translate them first).
#include <QWidget>

#include <optional>

#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"

class QLabel;

namespace brevanto::utility {

class IconBadge;

class PanelHeader : public QWidget {
    Q_OBJECT
public:
    PanelHeader(QString icon, const QString& title, std::optional<QString> subtitle = std::nullopt,
                ViewColour tint = ViewColour::accent, QWidget* parent = nullptr);

    void setIcon(const QString& icon);
    void setTitle(const QString& title);
    void setSubtitle(const std::optional<QString>& subtitle);
    void setTint(const ViewColour& tint);

    IconBadge* badge() const { return badge_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; } // hidden when there is none

private:
    IconBadge* badge_;
    QLabel* title_;
    QLabel* subtitle_;
};

} // namespace brevanto::utility
