/*
 * Gives a list view whose rows carry button widgets an accessibility tree of list, cards and
 * buttons. A factory picks out lists marked by a dynamic property; the list interface then makes a
 * card interface for a row when that row is first asked for and keeps its id by row number until
 * rows come, go or move. A card holds just the list and its row number, so its text, state and
 * buttons are read from the view at each call. Keyboard focus is reported through the same tree,
 * as a focus event on the current row's card. The property has to be set before Qt first asks for
 * the list's interface, because Qt keeps the one it made.
 */
#include "BrevantoPrintUtility/mainwindow/JobListAccessibility.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <functional>
#include <memory>
#include <vector>

#include "BrevantoPrintUtility/mainwindow/JobCardDelegate.h"

namespace brevanto::utility {

namespace {

constexpr const char* kCardListProperty = "brevantoCardButtonsExposed";

// One card: a list item named by the card's text, its shown buttons as
// children. It stands for a row, not an object: the list forgets it (and
// makes it anew) whenever rows come, go or move.
class CardAccessible final : public QAccessibleInterface {
public:
    CardAccessible(QListView* list, int row) : list_(list), row_(row) {}

    // The row can outlast the data it stood for, so the calls below that go through index() check
    // this first.
    bool isValid() const override { return list_ && list_->model() && row_ < list_->model()->rowCount(); }
    // A row has no QObject of its own, which is why cards are registered and found by id instead
    // of being queried by object.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(list_.data()); }
    int childCount() const override { return static_cast<int>(buttons().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto shown = buttons();
        if (index < 0 || index >= static_cast<int>(shown.size())) return nullptr;
        return QAccessible::queryAccessibleInterface(shown[static_cast<std::size_t>(index)]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto shown = buttons();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (child && child->object() == shown[i]) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        for (QPushButton* b : buttons())
            if (QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(x, y))
                return QAccessible::queryAccessibleInterface(b);
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !isValid()) return {};
        return index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    // visualRect answers in viewport coordinates, while assistive technologies expect screen
    // coordinates.
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect r = list_->visualRect(index());
        return {list_->viewport()->mapToGlobal(r.topLeft()), r.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State s;
        // A card scrolled wholly out of the viewport counts as not shown; one that is partly in
        // view counts as shown.
        const bool shown = isValid() && list_->isVisible() &&
                           list_->viewport()->rect().intersects(list_->visualRect(index()));
        s.invisible = !shown;
        s.offscreen = !shown;
        // The list's current row is the card the keyboard is on.
        s.focusable = true;
        s.focused = isValid() && list_->hasFocus() && list_->currentIndex().row() == row_;
        return s;
    }

private:
    // Needs a live list with a model: call it only after isValid().
    QModelIndex index() const { return list_->model()->index(row_, 0); }
    // Looks the row's widget up anew each time, so a changed set of buttons needs no notice here.
    // A row without a JobCardButtons widget gives an empty list, hence a card without children.
    std::vector<QPushButton*> buttons() const {
        std::vector<QPushButton*> out;
        if (!isValid()) return out;
        if (auto* card = qobject_cast<JobCardButtons*>(list_->indexWidget(index())))
            for (JobButton which : card->buttons()) out.push_back(card->button(which));
        return out;
    }

    // Becomes null when the list is destroyed, so a card still registered then reports itself
    // invalid.
    QPointer<QListView> list_;
    int row_;
};

class CardListAccessible final : public QAccessibleWidget {
public:
    explicit CardListAccessible(QListView* list) : QAccessibleWidget(list, QAccessible::List) {}
    ~CardListAccessible() override { forgetCards(); }

    int childCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    // The slots grow to the row count, but an interface is made for the asked row alone: with 5
    // rows, child(3) leaves five slots of which just slot 3 is filled. Qt's registry owns the
    // card, so the pointer is good only until forgetCards() runs.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Must come before cards_ is used, as it empties the ids that belong to a previous model.
        followModel();
        if (cards_.size() < static_cast<std::size_t>(childCount())) cards_.resize(static_cast<std::size_t>(childCount()), 0);
        QAccessible::Id& id = cards_[static_cast<std::size_t>(index)];
        if (id == 0) id = QAccessible::registerAccessibleInterface(new CardAccessible(list(), index));
        return QAccessible::accessibleInterface(id);
    }
    // Finds cards that child() has already made; for any other interface the answer is -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < cards_.size(); ++i)
            if (cards_[i] != 0 && QAccessible::accessibleInterface(cards_[i]) == child) return static_cast<int>(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex at = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return at.isValid() ? child(at.row()) : nullptr;
    }

private:
    QListView* list() const { return static_cast<QListView*>(widget()); }
    // The interface may be made before the list has its model (a screen
    // reader that is on asks as the list is named), and a list can change
    // models: the rows are watched on the model the cards are made from.
    void followModel() const {
        QAbstractItemModel* model = list()->model();
        if (model == watched_) return;
        forgetCards();
        // Replacing this object destroys the previous one, and with it the connections to the old
        // model. It also ends them when the list interface goes, so the lambda's `this` is not
        // used afterwards.
        watching_ = std::make_unique<QObject>();
        watched_ = model;
        if (!model) return;
        // These signals change which job a row number means, so the ids by row no longer hold.
        // dataChanged isn't among them, since a card reads its row afresh.
        const auto forget = [this] { forgetCards(); };
        QObject::connect(model, &QAbstractItemModel::rowsInserted, watching_.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, watching_.get(), forget);
        QObject::connect(model, &QAbstractItemModel::rowsMoved, watching_.get(), forget);
        QObject::connect(model, &QAbstractItemModel::modelReset, watching_.get(), forget);
        QObject::connect(model, &QAbstractItemModel::layoutChanged, watching_.get(), forget);
    }
    // Deleting by id destroys the card interface too, as registering handed it to Qt.
    void forgetCards() const {
        for (QAccessible::Id id : cards_)
            if (id != 0) QAccessible::deleteAccessibleInterface(id);
        cards_.clear();
    }

    mutable QPointer<QAbstractItemModel> watched_;
    mutable std::unique_ptr<QObject> watching_; // the watched model's connections end with it
    mutable std::vector<QAccessible::Id> cards_; // by row; 0 until asked for
};

// Qt offers the factory objects of other kinds as well; null leaves them, and unmarked lists, to
// Qt's other interfaces.
QAccessibleInterface* cardListFactory(const QString&, QObject* object) {
    auto* list = qobject_cast<QListView*>(object);
    if (list && list->property(kCardListProperty).toBool()) return new CardListAccessible(list);
    return nullptr;
}

} // namespace

void announceCurrentCard(QListView* list) {
    // Stays silent while the list lacks the focus, so a current row moved by a model update
    // doesn't pull a screen reader to it.
    auto announce = [list] {
        if (!list->hasFocus() || !list->currentIndex().isValid()) return;
        QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list);
        QAccessibleInterface* card = cards ? cards->child(list->currentIndex().row()) : nullptr;
        if (!card) return;
        QAccessibleEvent event(card, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    };
    // Setting a model gives the view a new selection model, which is why the model must be in
    // place by now.
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentChanged, list, announce);
    // Coming into the list lands on a card: the current one, else the first.
    class FocusIn final : public QObject {
    public:
        FocusIn(QListView* list, std::function<void()> announce) : QObject(list), list_(list), announce_(announce) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::FocusIn) {
                // Setting the current index fires currentChanged, which announces the card. With a
                // current row already there nothing changes, so it is announced directly; in an
                // empty list announce_ finds no valid index and returns.
                if (!list_->currentIndex().isValid() && list_->model() && list_->model()->rowCount() > 0)
                    list_->setCurrentIndex(list_->model()->index(0, 0));
                else
                    announce_();
            }
            // The list still has to handle the focus event itself.
            return false;
        }

    private:
        QListView* list_;
        std::function<void()> announce_;
    };
    list->installEventFilter(new FocusIn(list, announce));
}

void exposeCardButtons(QListView* list) {
    // The factory serves the whole process and is installed once, however many lists are marked.
    static const bool installed = [] {
        QAccessible::installFactory(cardListFactory);
        return true;
    }();
    (void)installed;
    list->setProperty(kCardListProperty, true);
}

} // namespace brevanto::utility
