#pragma once
// The help window's content: the twelve topics and the keyboard shortcut
// table, built on each call in the current interface language (the English
// text is the key). Ids and glyphs are never translated.
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <vector>

namespace brevanto::utility {

struct HelpTopic {
    QString id;
    QString title;
    QStringList paragraphs;
};

struct ShortcutItem {
    QUuid id;
    QString title;
    QString glyphs; // as written for the other desktop: "⇧⌘Z"
};

struct ShortcutGroup {
    QUuid id;
    QString title;
    std::vector<ShortcutItem> items;
};

std::vector<HelpTopic> helpTopics();
// "Hide %@" and "Quit %@" take the application name of `info`.
std::vector<ShortcutGroup> shortcutGroups(const QVariantMap& info);

// The glyphs as this desktop writes them: "⇧⌘Z" → "Ctrl+Shift+Z".
QString displayGlyphs(const QString& glyphs);

// The topics whose title, a paragraph or (for "shortcuts") a shortcut title
// contains the query, trimmed of spaces and tabs and lower-cased; every topic
// for an empty query. In table order.
std::vector<HelpTopic> filterHelpTopics(const QString& query, const QVariantMap& info);
// The topic to show: the routed one when the results hold it, else the first
// result; none for no results (-1 as index into `results`).
int selectedTopicIndex(const std::vector<HelpTopic>& results, const QString& routedTopic);

} // namespace brevanto::utility
