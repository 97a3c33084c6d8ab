/*
 * Builds the app's commands once as QActions and shares the same objects between the menu bar and
 * the windows. Triggering one calls the window opener, a router, the delegate, the server agent or
 * the log revealer. The untranslated title of each action is kept, so that retranslate() can
 * rebuild the texts after a language change and mark the letters menu by menu. Whether a server
 * agent is set decides if its two commands are enabled.
 */
#include "BrevantoPrintUtility/app/HelpCommands.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/Localised.h"
#include "BrevantoPrintUtility/app/ServerAgent.h"
#include "BrevantoPrintUtility/app/ServerLogRevealer.h"
#include "BrevantoPrintUtility/app/Mnemonics.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "shared-model/Edition.h"

namespace brevanto::utility {

namespace {

// The desktop's own keys for a standard command, or `fallback` where the
// desktop's scheme has none (Preferences on GNOME, Quit where no desktop
// theme answers).
QList<QKeySequence> standardOr(QKeySequence::StandardKey key, QKeySequence fallback) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty()) keys << fallback;
    return keys;
}

const QString& appName() {
    static const QString name = QString::fromUtf8(model::Edition::displayName.data(),
                                                  qsizetype(model::Edition::displayName.size()));
    return name;
}

// A title key as English shows it, the app's name put in.
QString englishTitle(const char* key) { return QString::fromUtf8(key).replace(QStringLiteral("%@"), appName()); }

} // namespace

HelpCommands::HelpCommands(AppDelegate& delegate, WindowOpener openWindow, QString configurationDirectory,
                           QObject* parent)
    : QObject(parent),
      delegate_(delegate),
      openWindow_(std::move(openWindow)),
      configurationDirectory_(std::move(configurationDirectory)),
      revealer_(new ServerLogRevealer({}, this)) {
    add("actionNewPrinter", "New Printer\u2026", [this] {
        openWindow_(QStringLiteral("utility"));
        UtilityRouter::shared().requestSetup();
    })->setShortcuts(standardOr(QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N)));
    add("actionSettings", "Settings\u2026", [this] { openWindow_(QStringLiteral("settings")); })
        ->setShortcuts(standardOr(QKeySequence::Preferences, QKeySequence(Qt::CTRL | Qt::Key_Comma)));
    // With no active window this passes null, and the quit alert is then application-modal.
    add("actionQuit", "Quit", [this] { delegate_.requestQuit(QApplication::activeWindow()); })
        ->setShortcuts(standardOr(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)));
    add("actionShowJobs", "Show Jobs", [this] {
        openWindow_(QStringLiteral("utility"));
        UtilityRouter::shared().requestJobs();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    add("actionFind", "Find in Printer Settings\u2026", [this] {
        openWindow_(QStringLiteral("utility"));
        UtilityRouter::shared().requestFind();
    })->setShortcuts(standardOr(QKeySequence::Find, QKeySequence(Qt::CTRL | Qt::Key_F)));
    add("actionRestartServer", "Restart Print Server", [this] {
        // The agent is looked up at each trigger, not captured, because it can be set or replaced
        // after this object is built.
        if (ServerAgent* agent = delegate_.serverAgent()) agent->restartServer();
    });
    add("actionRepairServer", "Repair Print Server", [this] {
        if (ServerAgent* agent = delegate_.serverAgent()) agent->repairServer();
    });
    add("actionShowServerLog", "Show Server Log", [this] { revealer_->reveal(configurationDirectory_); });
    add("actionHelp", "%@ Help", [this] {
        // The topic is set before the window opens, so a help window made by this call can already
        // read it.
        HelpRouter::shared().setTopic(HelpRouter::startTopic);
        openWindow_(QStringLiteral("help"));
    })->setShortcuts(standardOr(QKeySequence::HelpContents, QKeySequence(Qt::Key_F1)));
    add("actionKeyboardShortcuts", "Keyboard Shortcuts", [this] {
        HelpRouter::shared().setTopic(HelpRouter::shortcutsTopic);
        openWindow_(QStringLiteral("help"));
    });
    add("actionAbout", "About %@", [this] { openWindow_(QStringLiteral("about")); });

    connect(&delegate_, &AppDelegate::serverAgentChanged, this, &HelpCommands::updateEnabled);
    connect(&LanguageSetting::shared(), &LanguageSetting::languageChanged, this, [this] {
        // After the translator has the new language (it is told right after
        // the published value changes).
        if (retranslatePending_) return;
        // Several changes before the event loop runs again share one queued retranslate(), which
        // clears the flag.
        retranslatePending_ = true;
        QMetaObject::invokeMethod(this, &HelpCommands::retranslate, Qt::QueuedConnection);
    });
    // The actions have no text until this first run, and an agent set before the connection above
    // would otherwise go unnoticed.
    retranslate();
    updateEnabled();
}

HelpCommands::~HelpCommands() = default;

// Keeps the title as a bare pointer, so it must outlive this object, as the string literals passed
// in do. The text itself is left to retranslate(); order_ holds the order of creation that
// actions() and attach() pass on.
QAction* HelpCommands::add(const char* objectName, const char* title, std::function<void()> run) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(objectName));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    titles_[a] = title;
    order_.push_back(a);
    return a;
}

// The placeholder stays in the key that is looked up and the name is passed separately, so a
// translation can put the name where its grammar needs it.
QString HelpCommands::title(const char* key) {
    // "About %@" and "%@ Help" carry the app's one name.
    if (QString::fromUtf8(key).contains(QStringLiteral("%@"))) return localised(key, appName().toStdString());
    return localised(key);
}

// Gives null for an unknown name. populate() and updateEnabled() use the result untested, so the
// names they pass must match those given to add().
QAction* HelpCommands::action(const QString& objectName) const {
    for (QAction* a : order_)
        if (a->objectName() == objectName) return a;
    return nullptr;
}

QList<QAction*> HelpCommands::actions() const { return order_; }

QList<QAction*> HelpCommands::shortcutActions() const {
    QList<QAction*> out = order_;
    if (menuBarAction_) out << menuBarAction_;
    for (const QPointer<QAction>& a : closeActions_)
        if (a) {
            out << a; // every window's is the same
            break;
        }
    return out;
}

void HelpCommands::populate(QMenuBar* bar) {
    // A null item stands for a separator: File becomes New Printer, a line, Settings, a line,
    // Quit. The menu starts without a title and is named by the retranslate() at the end of
    // populate().
    auto menu = [this, bar](const char* objectName, const char* title, std::initializer_list<const char*> items) {
        QMenu* m = bar->addMenu(QString());
        m->setObjectName(QString::fromLatin1(objectName));
        menus_.emplace_back(QPointer<QMenu>(m), title);
        for (const char* item : items) {
            if (!item)
                m->addSeparator();
            else
                m->addAction(action(QString::fromLatin1(item)));
        }
    };
    menu("menuFile", "File", {"actionNewPrinter", nullptr, "actionSettings", nullptr, "actionQuit"});
    menu("menuView", "View", {"actionShowJobs", "actionFind"});
    menu("menuServer", "Server", {"actionRestartServer", "actionRepairServer", nullptr, "actionShowServerLog"});
    menu("menuHelp", "Help", {"actionHelp", "actionKeyboardShortcuts", nullptr, "actionAbout"});
    // F10 opens the first menu, as on the Linux desktops.
    if (QWidget* window = bar->parentWidget()) {
        menuBarAction_ = new QAction(window);
        menuBarAction_->setObjectName(QStringLiteral("actionMenuBar"));
        menuBarAction_->setShortcut(QKeySequence(Qt::Key_F10));
        connect(menuBarAction_, &QAction::triggered, bar, [bar] {
            if (!bar->actions().isEmpty()) bar->setActiveAction(bar->actions().first());
        });
        // This action sits in no menu, so its shortcut works only because the window itself
        // carries it.
        window->addAction(menuBarAction_);
    }
    retranslate();
}

// The window gets the same objects that the menus hold, so a changed text or enabled state shows
// in both.
void HelpCommands::attach(QWidget* window) { window->addActions(order_); }

QAction* HelpCommands::addCloseAction(QWidget* window) {
    auto* a = new QAction(window);
    a->setObjectName(QStringLiteral("actionCloseWindow"));
    a->setShortcuts(standardOr(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W)) << QKeySequence(Qt::Key_Escape));
    a->setText(localised("Close Window"));
    connect(a, &QAction::triggered, window, &QWidget::close);
    window->addAction(a);
    // Close actions are not in titles_, so retranslate() goes through this list for them. Each
    // belongs to its window, and the QPointer turns null once the window has deleted it.
    closeActions_.emplace_back(a);
    return a;
}

void HelpCommands::retranslate() {
    // Cleared first, so that a language change from here on queues a new run.
    retranslatePending_ = false;
    // Every action gets its plain title here; those that sit in a menu are given their marked text
    // further down.
    for (auto& [a, key] : titles_) a->setText(title(key));
    if (menuBarAction_) menuBarAction_->setText(localised("Open the Menu Bar"));
    for (const QPointer<QAction>& a : closeActions_)
        if (a) a->setText(localised("Close Window"));
    // Menus already deleted have to go before the loop below, which uses each pointer untested,
    // and before titles are matched to menus_ by index.
    std::erase_if(menus_, [](const auto& m) { return !m.first; });
    QStringList menuTitles, menuKeys;
    for (auto& [m, key] : menus_) {
        menuTitles << localised(key);
        menuKeys << QString::fromLatin1(key);
        // The items of one menu, each with a letter of its own.
        QList<QAction*> items;
        QStringList texts, keys;
        for (QAction* a : m->actions()) {
            auto it = titles_.find(a);
            // Separators have no title and are passed over. File's five entries thus give three
            // items, and marked[i] still belongs to items[i].
            if (it == titles_.end()) continue;
            items << a;
            texts << title(it->second);
            keys << englishTitle(it->second);
        }
        const QStringList marked = withMnemonics(texts, keys);
        for (qsizetype i = 0; i < items.size(); ++i) items[i]->setText(marked[i]);
    }
    const QStringList marked = withMnemonics(menuTitles, menuKeys);
    // The menu titles are marked as a set of their own, apart from the items. The accessible name
    // is the same title with the mark taken out.
    for (std::size_t i = 0; i < menus_.size(); ++i) {
        menus_[i].first->setTitle(marked[qsizetype(i)]);
        menus_[i].first->setAccessibleName(withoutMnemonic(marked[qsizetype(i)]));
    }
}

void HelpCommands::updateEnabled() {
    // Show Server Log needs only the configuration directory, so it stays enabled without an
    // agent.
    const bool agent = delegate_.serverAgent() != nullptr;
    action(QStringLiteral("actionRestartServer"))->setEnabled(agent);
    action(QStringLiteral("actionRepairServer"))->setEnabled(agent);
}

} // namespace brevanto::utility
