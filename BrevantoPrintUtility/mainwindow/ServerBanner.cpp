/*
 * Shows a warning strip with two buttons while the print server is known to be down, and swaps the
 * buttons for a progress bar while a restart runs. The widget keeps no state of its own: clicks go
 * straight to the health service, whose change signals lead back to one refresh that reads
 * everything again. The health object is held by reference, so it must outlive the banner's use of
 * it.
 */
#include "BrevantoPrintUtility/mainwindow/ServerBanner.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/mainwindow/pieces/SymbolLabel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ViewStyle.h"
#include "BrevantoPrintUtility/services/health/ServerHealth.h"

namespace brevanto::utility {

// The buttons and the progress bar are made without a parent; adding them to the row's layout
// makes them children of the banner, which then owns them.
ServerBanner::ServerBanner(ServerHealth& health, QWidget* parent)
    : QWidget(parent), health_(health), restart_(new QPushButton(localised("Restart"))),
      repair_(new QPushButton(localised("Repair"))), progress_(new QProgressBar) {
    setObjectName(QStringLiteral("serverBanner"));
    const QString headline = localised("The print server isn't running");
    const QString detail =
        localised("Jobs can't print until it is started. Restart it, or use Repair if restarting doesn't help.");
    setAccessibleName(headline);
    setAccessibleDescription(detail);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                   QFontMetricsF(textStyleFont(TextStyle::title3)).height(), ViewColour::orange));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(headline);
    title->setObjectName(QStringLiteral("serverBannerHeadline"));
    title->setFont(textStyleFont(TextStyle::headline));
    auto* line = new QLabel(detail);
    line->setObjectName(QStringLiteral("serverBannerDetail"));
    line->setFont(textStyleFont(TextStyle::caption));
    line->setWordWrap(true);
    setForeground(line, ViewColour::secondary);
    for (QLabel* l : {title, line}) {
        // Plain text keeps the label from guessing at markup in a translated sentence.
        l->setTextFormat(Qt::PlainText);
        l->setAccessibleName(l->text());
        texts->addWidget(l);
    }
    row->addLayout(texts, 1);
    restart_->setObjectName(QStringLiteral("restartServerButton"));
    repair_->setObjectName(QStringLiteral("repairServerButton"));
    for (QPushButton* b : {restart_, repair_}) {
        b->setAccessibleName(b->text());
        // Inside a dialog an auto-default button could be pressed by the Enter key; these act on a
        // click or when they have the focus themselves.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    progress_->setObjectName(QStringLiteral("serverRestartProgress"));
    progress_->setAccessibleName(localised("Restart"));
    progress_->setRange(0, 0); // indeterminate
    progress_->setTextVisible(false);
    progress_->setFixedSize(60, 10);
    row->addWidget(progress_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    connect(restart_, &QPushButton::clicked, &health_, &ServerHealth::restartServer);
    connect(repair_, &QPushButton::clicked, &health_, &ServerHealth::repairServer);
    connect(&health_, &ServerHealth::runningChanged, this, &ServerBanner::refresh);
    connect(&health_, &ServerHealth::restartingChanged, this, &ServerBanner::refresh);
    // The signals tell of changes alone, so the state at construction has to be read once here.
    refresh();
}

// The running state has three values: true, false and not yet known. An empty optional is unequal
// to false, so the banner stays hidden until the state is known. The buttons and progress are set
// even while it is hidden, so it appears with the right ones.
void ServerBanner::refresh() {
    // Only a server known to be down shows the banner; hidden, it takes no room.
    setVisible(health_.running() == std::optional<bool>(false));
    const bool restarting = health_.restarting();
    restart_->setVisible(!restarting);
    repair_->setVisible(!restarting);
    progress_->setVisible(restarting);
}

void ServerBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The colour is resolved from the palette at each paint, so a changed palette shows with the
    // next repaint.
    p.fillRect(rect(), withOpacity(ViewColour(ViewColour::orange).resolve(palette()), 0.15));
}

} // namespace brevanto::utility
