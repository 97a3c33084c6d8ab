#pragma once
// A pop-up list of plain titles that fills the width it is given. It knows
// nothing of what the titles mean: the caller maps the chosen title to its
// own value.
//   auto* popup = new StretchPopup;
//   popup->setObjectName("paperSizePopup");
//   popup->setAccessibleName(localised("Paper size"));
//   popup->present(currentTitle, titles);           // whenever the caller's state changes
//   connect(popup, &StretchPopup::selectionChosen, this, [this](const QString& t) { ... });
// present() rebuilds the items only when the titles differ (count, text or
// order), then selects the title; it never emits. selectionChosen comes
// only from the user choosing an item. A selection that no item has shows
// no current item. Titles may be names from files, printers or the network:
// each item shows its title on one line in its own direction (shownName),
// while options(), selection() and selectionChosen give the titles as given.
// It narrows to a few characters where a narrow window gives it no more, its
// title then shortened with "…" rather than cut off or scrolled to.
#include <QComboBox>
#include <QStringList>

namespace brevanto::utility {

class StretchPopup : public QComboBox {
    Q_OBJECT
public:
    explicit StretchPopup(QWidget* parent = nullptr);

    void present(const QString& selection, const QStringList& options);
    QStringList options() const;
    // The title of the current item; empty when none.
    QString selection() const { return currentIndex() < 0 ? QString() : title(currentIndex()); }
    // The title of item `index` as given (its text is the title as shown),
    // kept in a role of its own: Qt::UserRole stays the caller's.
    static constexpr int titleRole = Qt::UserRole + 64;
    QString title(int index) const { return itemData(index, titleRole).toString(); }

    QSize minimumSizeHint() const override;

protected:
    // Adds an item showing `title`.
    void addTitle(const QString& title);
    void paintEvent(QPaintEvent* event) override;

Q_SIGNALS:
    void selectionChosen(const QString& title);
};

} // namespace brevanto::utility
