/*
 * Lays out the read and save buttons with a busy bar and a status line, and keeps them in step
 * with the page controller. Clicks go straight to the controller, and the row keeps no transfer
 * state of its own. refresh() asks the controller for that state; it runs once when the row is
 * built and after that must be called whenever the state changes.
 */
#include "BrevantoPrintUtility/printerpage/PrinterSyncRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/printerpage/FormRows.h"
#include "BrevantoPrintUtility/printerpage/PrinterPageController.h"

namespace brevanto::utility {

PrinterSyncRow::PrinterSyncRow(PrinterPageController& page, QWidget* parent) : QWidget(parent), page_(page) {
    setObjectName(QStringLiteral("printerSyncRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    read_ = new QPushButton(localised("Read from Printer"));
    read_->setObjectName(QStringLiteral("readFromPrinterButton"));
    read_->setAccessibleName(read_->text());
    save_ = new QPushButton(localised("Save to Printer"));
    save_->setObjectName(QStringLiteral("saveToPrinterButton"));
    save_->setAccessibleName(save_->text());
    busy_ = new QProgressBar;
    busy_->setObjectName(QStringLiteral("printerSyncProgress"));
    // An empty range makes QProgressBar show a moving busy indicator instead of a percentage.
    busy_->setRange(0, 0);
    busy_->setTextVisible(false);
    busy_->setFixedWidth(48);
    busy_->hide();
    row->addWidget(read_);
    row->addWidget(save_);
    row->addWidget(busy_);
    row->addStretch(1);
    column->addLayout(row);
    status_ = noteLabel(QString());
    status_->setObjectName(QStringLiteral("syncStatusLine"));
    status_->setWordWrap(true);
    status_->hide();
    column->addWidget(status_);

    // The lambdas use the page_ reference, so the controller must live as long as the row can be
    // clicked.
    connect(read_, &QPushButton::clicked, this, [this] { page_.readPrinterSettings(false); });
    connect(save_, &QPushButton::clicked, this, [this] { page_.savePrinterSettings(); });
    // Stays last, because refresh() uses all four child widgets.
    refresh();
}

void PrinterSyncRow::refresh() {
    const bool enabled = page_.canSyncWithPrinter();
    read_->setEnabled(enabled);
    save_->setEnabled(enabled);
    busy_->setVisible(page_.isSyncing());
    const std::optional<QString>& text = page_.syncStatus();
    // Unchanged text is not set again. With no status the old text stays in the label, which is
    // merely hidden below.
    if (text && status_->text() != *text) {
        status_->setText(*text);
        status_->setAccessibleName(*text);
        busy_->setAccessibleName(*text);
    }
    status_->setVisible(text.has_value());
}

} // namespace brevanto::utility
