#include "BrevantoPrintUtility/mainwindow/ContentView.h"

#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/model/ModelContext.h"

namespace brevanto::utility {

ContentView::ContentView(ModelContext& context, std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), context_(context), openSettings_(std::move(openSettings)), list_(new QListWidget) {
    setObjectName(QStringLiteral("contentView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 20);
    auto* heading = new QLabel(localised("Printers"));
    heading->setObjectName(QStringLiteral("printersHeading"));
    heading->setAccessibleName(heading->text());
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    list_->setObjectName(QStringLiteral("printerList"));
    list_->setSpacing(3);
    list_->setAccessibleName(heading->text());
    heading->setBuddy(list_);
    layout->addWidget(heading);
    layout->addWidget(list_, 1);

    connect(&context_, &ModelContext::printerInserted, this, &ContentView::scheduleReload);
    connect(&context_, &ModelContext::printerRemoved, this, &ContentView::scheduleReload);
    connect(&context_, &ModelContext::saved, this, &ContentView::scheduleReload);
    reload();
}

void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SettingsRouter& router = SettingsRouter::shared();
    router.setOpenSettings(openSettings_);
    if (router.wantsSettings()) {
        router.setWantsSettings(false);
        if (openSettings_) openSettings_();
    }
}

void ContentView::scheduleReload() {
    if (reloadPending_) return;
    reloadPending_ = true;
    QMetaObject::invokeMethod(this, &ContentView::reload, Qt::QueuedConnection);
}

void ContentView::reload() {
    reloadPending_ = false;
    list_->clear();
    auto printers = context_.fetchPrinters();
    if (!printers) return;
    for (PrinterSettings* p : *printers) {
        // A list item's text is always plain: a name is never read as markup.
        auto* item = new QListWidgetItem(p->name(), list_);
        item->setData(Qt::AccessibleTextRole, p->name());
        connect(p, &PrinterSettings::nameChanged, this, &ContentView::scheduleReload, Qt::UniqueConnection);
    }
}

} // namespace brevanto::utility
