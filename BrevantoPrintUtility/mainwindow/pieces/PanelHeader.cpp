/*
 * Lays out a filled badge beside a column of two plain-text labels. The constructor builds and
 * styles the parts, then sends the texts through the same setters that callers use later, so text,
 * accessible name and visibility are kept in step in one place.
 */
#include "BrevantoPrintUtility/mainwindow/pieces/PanelHeader.h"

#include <QBoxLayout>
#include <QLabel>

#include "BrevantoPrintUtility/mainwindow/pieces/IconBadge.h"

namespace brevanto::utility {

PanelHeader::PanelHeader(QString icon, const QString& title, std::optional<QString> subtitle, ViewColour tint,
                         QWidget* parent)
    : QWidget(parent), badge_(new IconBadge(std::move(icon), 46, tint, true)), title_(new QLabel),
      subtitle_(new QLabel) {
    setObjectName(QStringLiteral("panelHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    title_->setObjectName(QStringLiteral("panelHeaderTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(textStyleFont(TextStyle::title2, QFont::Bold));
    subtitle_->setObjectName(QStringLiteral("panelHeaderSubtitle"));
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(textStyleFont(TextStyle::callout));
    setForeground(subtitle_, ViewColour::secondary);
    // Equal stretches above and below keep the text centred against the badge, with one line or
    // two.
    column->addStretch(1);
    column->addWidget(title_);
    column->addWidget(subtitle_);
    column->addStretch(1);
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setTitle(title);
    // Comes after the column has joined the row, which makes the labels children of this widget:
    // showing a label that has no parent would open it as a window of its own.
    setSubtitle(subtitle);
}

void PanelHeader::setIcon(const QString& icon) { badge_->setSymbol(icon); }

void PanelHeader::setTitle(const QString& title) {
    title_->setText(title);
    title_->setAccessibleName(title);
}

void PanelHeader::setSubtitle(const std::optional<QString>& subtitle) {
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setAccessibleName(subtitle.value_or(QString()));
    // A hidden label takes no room in the column. An empty but present subtitle counts as given
    // and stays visible.
    subtitle_->setVisible(subtitle.has_value());
}

void PanelHeader::setTint(const ViewColour& tint) { badge_->setTint(tint); }

} // namespace brevanto::utility
