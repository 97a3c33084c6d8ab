#pragma once
// The content of the Help window: a searchable list of the help topics and
// the topic HelpRouter names (or the first result when the search hides it),
// the shortcut table for "shortcuts". Only the search text is the window's
// own; everything else is worked out again on every change.
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace brevanto::utility {

class HelpRouter;

class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // The actions whose keys the shortcut table shows (none: no table rows).
    using ShortcutSource = std::function<QList<QAction*>()>;

    HelpWindow(HelpRouter& router, QString searchText, ShortcutSource shortcuts = {}, QWidget* parent = nullptr);

    const QString& searchText() const { return query_; }
    void setSearchText(const QString& text);
    // The topic on show; empty when no topic matches.
    const QString& shownTopic() const { return shown_; }

    QSize sizeHint() const override { return {820, 560}; }

private:
    void refresh();
    void showDetail();

    HelpRouter& router_;
    QList<QAction*> shortcutActions() const;

    ShortcutSource shortcuts_;
    QString query_;
    QString shown_;
    QLineEdit* search_;
    QListWidget* list_;
    QLabel* noMatches_;
    QScrollArea* scroll_;
    QWidget* detail_ = nullptr;
    bool updating_ = false;
};

} // namespace brevanto::utility
