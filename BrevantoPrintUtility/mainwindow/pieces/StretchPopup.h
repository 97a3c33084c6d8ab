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
// no current item.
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
    QString selection() const { return currentIndex() < 0 ? QString() : itemText(currentIndex()); }

Q_SIGNALS:
    void selectionChosen(const QString& title);
};

} // namespace brevanto::utility
