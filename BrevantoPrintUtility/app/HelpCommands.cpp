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
#include "BrevantoPrintUtility/app/SoftwareUpdater.h"
#include "BrevantoPrintUtility/app/UpdaterModel.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"

namespace brevanto::utility {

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
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    add("actionSettings", "Settings\u2026", [this] { openWindow_(QStringLiteral("settings")); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    add("actionQuit", "Quit", [this] { delegate_.requestQuit(QApplication::activeWindow()); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    add("actionShowJobs", "Show Jobs", [this] {
        openWindow_(QStringLiteral("utility"));
        UtilityRouter::shared().requestJobs();
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    add("actionRestartServer", "Restart Print Server", [this] {
        if (ServerAgent* agent = delegate_.serverAgent()) agent->restartServer();
    });
    add("actionRepairServer", "Repair Print Server", [this] {
        if (ServerAgent* agent = delegate_.serverAgent()) agent->repairServer();
    });
    add("actionShowServerLog", "Show Server Log", [this] { revealer_->reveal(configurationDirectory_); });
    add("actionHelp", "Brevanto Print Help", [this] {
        HelpRouter::shared().setTopic(HelpRouter::startTopic);
        openWindow_(QStringLiteral("help"));
    })->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Question));
    add("actionKeyboardShortcuts", "Keyboard Shortcuts", [this] {
        HelpRouter::shared().setTopic(HelpRouter::shortcutsTopic);
        openWindow_(QStringLiteral("help"));
    });
    add("actionCheckForUpdates", "Check For Updates...", [] {
        AppDelegate* shared = AppDelegate::shared();
        if (!shared) return;
        if (SoftwareUpdater* updater = shared->updaterController().updater()) updater->checkForUpdates();
    });
    add("actionAbout", "About Brevanto Print", [this] { openWindow_(QStringLiteral("about")); });

    connect(&UpdaterModel::shared(), &UpdaterModel::canCheckChanged, this, &HelpCommands::updateEnabled);
    connect(&delegate_, &AppDelegate::serverAgentChanged, this, &HelpCommands::updateEnabled);
    connect(&LanguageSetting::shared(), &LanguageSetting::languageChanged, this, [this] {
        // After the translator has the new language (it is told right after
        // the published value changes).
        if (retranslatePending_) return;
        retranslatePending_ = true;
        QMetaObject::invokeMethod(this, &HelpCommands::retranslate, Qt::QueuedConnection);
    });
    retranslate();
    updateEnabled();
}

HelpCommands::~HelpCommands() = default;

QAction* HelpCommands::add(const char* objectName, const char* title, std::function<void()> run) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(objectName));
    connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
    titles_[a] = title;
    order_.push_back(a);
    return a;
}

QAction* HelpCommands::action(const QString& objectName) const {
    for (QAction* a : order_)
        if (a->objectName() == objectName) return a;
    return nullptr;
}

QList<QAction*> HelpCommands::actions() const { return order_; }

void HelpCommands::populate(QMenuBar* bar) {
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
    menu("menuView", "View", {"actionShowJobs"});
    menu("menuServer", "Server", {"actionRestartServer", "actionRepairServer", nullptr, "actionShowServerLog"});
    menu("menuHelp", "Help",
         {"actionHelp", "actionKeyboardShortcuts", nullptr, "actionCheckForUpdates", nullptr, "actionAbout"});
    retranslate();
}

void HelpCommands::attach(QWidget* window) { window->addActions(order_); }

void HelpCommands::retranslate() {
    retranslatePending_ = false;
    for (auto& [a, title] : titles_) a->setText(localised(title));
    for (auto it = menus_.begin(); it != menus_.end();) {
        if (!it->first) {
            it = menus_.erase(it);
            continue;
        }
        it->first->setTitle(localised(it->second));
        it->first->setAccessibleName(it->first->title());
        ++it;
    }
}

void HelpCommands::updateEnabled() {
    action(QStringLiteral("actionCheckForUpdates"))->setEnabled(UpdaterModel::shared().canCheck());
    const bool agent = delegate_.serverAgent() != nullptr;
    action(QStringLiteral("actionRestartServer"))->setEnabled(agent);
    action(QStringLiteral("actionRepairServer"))->setEnabled(agent);
}

} // namespace brevanto::utility
