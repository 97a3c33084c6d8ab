/*
 * Ties related objects to their holder through Qt parentage and a forwarded change signal; members
 * that leave are parked, then deleted by a later purge.
 */
#include "BrevantoPrintUtility/model/PersistentModel.h"

namespace brevanto::utility {

PersistentModel::PersistentModel(QObject* parent) : QObject(parent) {}

PersistentModel::~PersistentModel() = default;

void PersistentModel::adopt(PersistentModel* member) {
    if (!member) return;
    if (member->parent() != this) member->setParent(this);
    // Without the unique flag, adopting a member again would make each of its edits signal twice
    // here.
    connect(member, &PersistentModel::changed, this, &PersistentModel::changed, Qt::UniqueConnection);
}

void PersistentModel::release(PersistentModel* member) {
    if (!member) return;
    disconnect(member, &PersistentModel::changed, this, &PersistentModel::changed);
    // Only what is still ours is kept; a member another object adopted
    // meanwhile belongs to that object now.
    if (member->parent() != this) return;
    // Being a child of this object, the parking object takes its members along when no purge comes
    // first.
    if (!released_) {
        released_ = new QObject(this);
        released_->setObjectName(QStringLiteral("released"));
    }
    member->setParent(released_);
}

void PersistentModel::purgeReleased() {
    // The cast skips released_, a plain QObject, so this recursion reaches current members only.
    for (QObject* child : children())
        if (auto* m = qobject_cast<PersistentModel*>(child)) m->purgeReleased();
    if (released_) {
        delete released_;
        released_ = nullptr;
    }
}

} // namespace brevanto::utility
