/*
 * Supplies the text of the help window and the search over it. helpTopics() builds the full list,
 * filterHelpTopics() narrows it to a query, and selectedTopicIndex() picks the entry to show from
 * that result. The shortcut table comes from shortcutGroups(), which reads titles, keys and menus
 * from live actions; the search uses the same function, so it finds just the shortcuts the table
 * lists. Nothing is kept between calls.
 */
#include "BrevantoPrintUtility/settings/HelpTopics.h"

#include <QAction>
#include <QMenu>

#include <algorithm>
#include <initializer_list>
#include <set>

#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/Mnemonics.h"

namespace brevanto::utility {

namespace {

// The id is converted as it stands because it is compared in code. Title and paragraphs go through
// localised(), so the English literals must match the translation keys exactly, and changing a
// literal changes its key.
HelpTopic topic(const char* id, const char* title, std::initializer_list<const char*> paragraphs) {
    HelpTopic t{QString::fromLatin1(id), localised(title), {}};
    for (const char* p : paragraphs) t.paragraphs << localised(p);
    return t;
}

// Besides the tab, this takes every character of Unicode's space separator category, the no-break
// space included. Line breaks are not in that category and stay, unlike with QString::trimmed().
bool isTrimmed(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// Narrows the range [b, e) from both ends, then lower-cases what is left. For a space, "USB" and a
// tab, b stops at 1 and e at 4, which gives "usb". When the query is all spaces, b reaches e, the
// second loop does not run and the result is empty. Spaces between words are kept.
QString trimmedQuery(const QString& query) {
    qsizetype b = 0, e = query.size();
    while (b < e && isTrimmed(query[b])) ++b;
    while (e > b && isTrimmed(query[e - 1])) --e;
    return query.mid(b, e - b).toLower();
}

} // namespace

// The order here is the order of the list and of search results, and the first entry is what a
// window shows when the routed topic is not found. Ids must stay unique, as the lookup stops at
// the first match. "shortcuts" has no paragraphs because its body is built from the actions.
std::vector<HelpTopic> helpTopics() {
    return {
        topic("start", "Getting Started",
              {"Brevanto Print Colour lets any program print full colour labels from its print dialog. It turns the pages "
               "you print into the commands your printer understands.",
               "Click Add a Printer in the sidebar, choose how it is connected, pick its make and model, then press "
               "Save. The printer then appears in the print dialogs of GTK and Qt programs, in your desktop's printer "
               "settings and as a CUPS queue that lp -d can print to."}),
        topic("connecting", "Connecting a Printer",
              {"USB printers appear automatically when they are plugged in and switched on. Bonjour and Network "
               "printers are found on your network. Bluetooth printers must be paired in your desktop's Bluetooth "
               "settings first. PDF and Raw to File send the output to a folder instead of a printer.",
               "The dot beside each printer in the sidebar shows whether it is ready or offline. Jobs wait until an "
               "offline printer is back."}),
        topic("sizes", "Label Sizes",
              {"Label Sizes lists the paper sizes shown in the print dialog. Printers that use fixed label rolls "
               "offer the sizes they support; choose Custom… to enter your own width and height.",
               "Choose the size in the print dialog that matches the labels loaded in the printer."}),
        topic("testing", "Test Printing and Printer Settings",
              {"Test Print, in Other Actions, prints a label that reads TEST LABEL at the size you choose. It goes "
               "through exactly the same driver as a real job.",
               "Darkness, speed and the other settings are on the printer's page. Read from Printer and Save to "
               "Printer copy settings to and from printers that support it."}),
        topic("extractions", "Extractions",
              {"An extraction cuts one or more regions out of a page, such as the shipping label on a courier's PDF, "
               "and prints each one on its own label.",
               "Each extraction can install as its own printer or as a paper size. Press Add Extraction, then drag "
               "the regions on the page preview. Use the trash button to delete an extraction."}),
        topic("actions", "Print Actions",
              {"Print Actions run before or after a job: save a PDF copy to a folder, send it by email, run a script, "
               "add a watermark, move PDF regions, or send a raw command to the printer."}),
        topic("folders", "Watched Folders",
              {"In Settings › Watched Folders, choose a folder and a printer. Files dropped into the folder are "
               "printed automatically, then moved to a Printed folder or deleted.",
               "Printer command files such as .zpl, .epl and .tspl are sent as they are."}),
        topic("sharing", "Sharing Over the Network",
              {"Settings › General › Network Sharing publishes your printers to other computers over Bonjour, and "
               "AirPrint makes them available to iPhones and iPads. Both are off by default.",
               "Then, in each printer's settings, choose whether it is shared over Bonjour and shown in AirPrint."}),
        topic("devices", "Approving Devices",
              {"Other computers, iPhones and iPads can only print once you approve them in Settings › Devices. When "
               "an unknown device prints, its job is held and prints as soon as you approve the device. Printing "
               "from this computer is never held."}),
        topic("troubleshooting", "If Something Isn't Working",
              {"If a printer shows as offline, check its cable and power, then try another USB port. A printer that "
               "has been asleep may only wake up for the first job; send it again.",
               "If jobs don't reach the printer, make sure the print server is running: it starts with your login "
               "session, and Server › Restart Print Server starts it again. Server › Show Server Log shows what it did."}),
        topic("appearance", "Appearance and Language",
              {"Settings › General has Appearance (System, Light or Dark) and Language. “System” follows your desktop."}),
        topic("shortcuts", "Keyboard Shortcuts", {}),
    };
}

// Groups appear in the order their first action comes, and the final partition moves only "Window"
// to the end without disturbing the others: File, Window, Edit becomes File, Edit, Window. It must
// be the stable kind to keep that order. Group and item ids are new on every call, so they cannot
// be used to recognise a row from an earlier one.
std::vector<ShortcutGroup> shortcutGroups(const QList<QAction*>& actions) {
    std::vector<ShortcutGroup> groups;
    // Finds a group by title or appends it. The reference points into the vector and is lost when
    // a later call makes the vector grow, so it is used at once and not stored.
    auto groupNamed = [&groups](const QString& title) -> ShortcutGroup& {
        for (auto& g : groups)
            if (g.title == title) return g;
        groups.push_back({QUuid::createUuid(), title, {}});
        return groups.back();
    };
    // Holds the title and keys of each row taken so far. The menu plays no part: two actions
    // "Close Window" with Ctrl+W give one row, under the group of the first, while the same title
    // with other keys gives a second row.
    std::set<std::pair<QString, QString>> seen;
    for (QAction* a : actions) {
        if (!a || a->shortcuts().isEmpty() || a->isSeparator()) continue;
        ShortcutItem item{QUuid::createUuid(), withoutMnemonic(a->text()), keysText(a->shortcuts())};
        if (!seen.insert({item.title, item.keys}).second) continue;
        // Grouped by the menu that shows the action; the others act on the
        // window they are in.
        QString group = localised("Window");
        // An action can be attached to several objects, such as windows, toolbars and menus. The
        // cast gives null for whatever is not a menu, and the first menu found decides the group.
        for (QObject* o : a->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o)) {
                group = withoutMnemonic(menu->title());
                break;
            }
        groupNamed(group).items.push_back(std::move(item));
    }
    // The window's own keys last, after the menus in their order.
    std::stable_partition(groups.begin(), groups.end(),
                          [window = localised("Window")](const ShortcutGroup& g) { return g.title != window; });
    return groups;
}

// Keeps the order of the list. shortcutGroups() also compares this text to find repeated actions,
// so a change of format affects both.
QString keysText(const QList<QKeySequence>& keys) {
    QStringList out;
    for (const QKeySequence& k : keys) out << k.toString(QKeySequence::NativeText);
    return out.join(QStringLiteral(", "));
}

// Compares lower-cased text in the interface language, so the same query can find other topics
// after a language change. In English, "usb" finds "connecting" and "troubleshooting" through
// their paragraphs. Each test runs only if the ones before it failed, and a topic is moved out of
// the full list only once it has matched.
std::vector<HelpTopic> filterHelpTopics(const QString& query, const QList<QAction*>& actions) {
    const QString q = trimmedQuery(query);
    std::vector<HelpTopic> topics = helpTopics();
    if (q.isEmpty()) return topics;
    std::vector<HelpTopic> out;
    for (auto& t : topics) {
        bool match = t.title.toLower().contains(q);
        for (qsizetype i = 0; !match && i < t.paragraphs.size(); ++i) match = t.paragraphs[i].toLower().contains(q);
        // Only the titles of the actions are searched, not their keys or the menu names. The table
        // is built here just when the topic's own title did not match.
        if (!match && t.id == QLatin1String("shortcuts"))
            for (const auto& g : shortcutGroups(actions))
                for (const auto& s : g.items) match = match || s.title.toLower().contains(q);
        if (match) out.push_back(std::move(t));
    }
    return out;
}

// With results "connecting" and "troubleshooting", a routed "troubleshooting" gives 1 and a routed
// "sizes" gives 0. An empty result gives -1, which callers must check before they index.
int selectedTopicIndex(const std::vector<HelpTopic>& results, const QString& routedTopic) {
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].id == routedTopic) return static_cast<int>(i);
    return results.empty() ? -1 : 0;
}

} // namespace brevanto::utility
