/*
 * Keeps one content widget in a layout without margins and replaces it after each languageChanged.
 * The constructor builds the first content at once, while later builds go through the event loop.
 */
#include "BrevantoPrintUtility/app/LocalisedRoot.h"

#include <QMetaObject>
#include <QVBoxLayout>

#include "BrevantoPrintUtility/app/LanguageSetting.h"

namespace brevanto::utility {

LocalisedRoot::LocalisedRoot(ContentFactory content, QWidget* parent)
    : LocalisedRoot(LanguageSetting::shared(), std::move(content), parent) {}

LocalisedRoot::LocalisedRoot(LanguageSetting& setting, ContentFactory content, QWidget* parent)
    : QWidget(parent), setting_(setting), factory_(std::move(content)) {
    setObjectName(QStringLiteral("localisedRoot"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(&setting_, &LanguageSetting::languageChanged, this, &LocalisedRoot::scheduleRebuild);
    rebuild();
}

void LocalisedRoot::scheduleRebuild() {
    // Several changes before the event loop runs share one rebuild.
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QMetaObject::invokeMethod(this, &LocalisedRoot::rebuild, Qt::QueuedConnection);
}

void LocalisedRoot::rebuild() {
    // Cleared first, so a change made while the factory runs queues another rebuild.
    rebuildPending_ = false;
    if (content_) {
        // The old content lives until its deferred deletion, so it must leave view and layout now.
        content_->hide();
        layout()->removeWidget(content_);
        content_->deleteLater();
    }
    QWidget* next = factory_ ? factory_() : nullptr;
    if (!next) next = new QWidget;
    next->setLocale(setting_.locale());
    layout()->addWidget(next);
    content_ = next;
    Q_EMIT rebuilt();
}

} // namespace brevanto::utility
