#pragma once
// What the app's four persistent model types share: the identity the store
// gives an object, one change signal for any edit of it or of the objects it
// holds, and the ownership of those related objects.
#include <QList>
#include <QObject>

namespace brevanto::utility {

class ModelStore;
class ModelContext;

class PersistentModel : public QObject {
    Q_OBJECT
public:
    ~PersistentModel() override;

    // The store's identifier of the object; 0 until it has been saved. Two
    // objects are the same model object only when they are the same object:
    // equal values never make them equal.
    qint64 persistentId() const { return persistentId_; }

Q_SIGNALS:
    // Any property of this object, or of an object it holds, changed.
    void changed();

protected:
    explicit PersistentModel(QObject* parent = nullptr);

    // Replaces a relationship's list. New members become this object's
    // children and their edits count as this object's; members that leave are
    // kept alive (views may still point at them) until the context saves or
    // reloads, unless another object takes them first. False when the list
    // is the same.
    template <class T>
    bool replaceRelated(QList<T*>& current, const QList<T*>& next) {
        if (current == next) return false;
        for (T* old : current)
            if (!next.contains(old)) release(old);
        for (T* n : next) adopt(n);
        current = next;
        return true;
    }
    // The same for a to-one relationship.
    template <class T>
    bool replaceRelated(T*& current, T* next) {
        if (current == next) return false;
        if (current) release(current);
        if (next) adopt(next);
        current = next;
        return true;
    }

    void adopt(PersistentModel* member);
    void release(PersistentModel* member);

private:
    friend class ModelStore;
    friend class ModelContext;
    // Deletes the members that left this object's relationships (and those of
    // its members) and are still held here.
    void purgeReleased();

    qint64 persistentId_ = 0;
    QObject* released_ = nullptr;
};

} // namespace brevanto::utility
