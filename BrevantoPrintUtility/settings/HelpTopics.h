#pragma once
// The help window's content: the twelve topics and the keyboard shortcut
// table, built on each call in the current interface language (the English
// text is the key). The table is made from the app's actions themselves, so
// it shows exactly the keys that work. Ids are never translated.
#include <QKeySequence>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <vector>

class QAction;

namespace brevanto::utility {

struct HelpTopic {
    QString id;
    QString title;
    QStringList paragraphs;
};

struct ShortcutItem {
    QUuid id;
    QString title; // the action's title without its mnemonic
    QString keys;  // as this desktop writes them: "Ctrl+W, Esc"
};

struct ShortcutGroup {
    QUuid id;
    QString title;
    std::vector<ShortcutItem> items;
};

std::vector<HelpTopic> helpTopics();
// The actions that have keys, grouped by the menu that shows each (its title
// without the mnemonic), in the order given; actions in no menu come last,
// under "Window". An action of the same title and keys as one before is
// left out (every window has its own Close Window).
std::vector<ShortcutGroup> shortcutGroups(const QList<QAction*>& actions);
// "Ctrl+W, Esc", in this desktop's words and language.
QString keysText(const QList<QKeySequence>& keys);

// The topics whose title, a paragraph or (for "shortcuts") a shortcut title
// contains the query, trimmed of spaces and tabs and lower-cased; every topic
// for an empty query. In table order.
std::vector<HelpTopic> filterHelpTopics(const QString& query, const QList<QAction*>& actions);
// The topic to show: the routed one when the results hold it, else the first
// result; none for no results (-1 as index into `results`).
int selectedTopicIndex(const std::vector<HelpTopic>& results, const QString& routedTopic);

} // namespace brevanto::utility
