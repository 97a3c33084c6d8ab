#pragma once
// The app's menu commands: New Printer…, Settings…, Quit, Show Jobs, the
// Server menu, and Help with About and the update check. One set of actions
// for the whole app: the main window's menu bar shows them, and every other
// window carries them so their shortcuts work there too. Titles follow the
// interface language without a restart.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace brevanto::utility {

class AppDelegate;
class ServerLogRevealer;

class HelpCommands : public QObject {
    Q_OBJECT
public:
    // Opens (or brings forward) the window with this id: "utility", "about",
    // "help" or "settings".
    using WindowOpener = std::function<void(const QString& id)>;

    // `configurationDirectory`: where server.log is.
    HelpCommands(AppDelegate& delegate, WindowOpener openWindow, QString configurationDirectory,
                 QObject* parent = nullptr);
    ~HelpCommands() override;

    // Adds the menus File, View, Server and Help to a menu bar.
    void populate(QMenuBar* bar);
    // Gives a window the actions, for their shortcuts.
    void attach(QWidget* window);

    // By object name ("actionNewPrinter", …), for tests.
    QAction* action(const QString& objectName) const;
    QList<QAction*> actions() const;
    ServerLogRevealer& logRevealer() { return *revealer_; }

    // The titles in the current language.
    void retranslate();

private:
    QAction* add(const char* objectName, const char* title, std::function<void()> run);
    void updateEnabled();

    AppDelegate& delegate_;
    WindowOpener openWindow_;
    QString configurationDirectory_;
    ServerLogRevealer* revealer_;
    std::map<QAction*, const char*> titles_;
    QList<QAction*> order_;
    std::vector<std::pair<QPointer<QMenu>, const char*>> menus_;
    bool retranslatePending_ = false;
};

} // namespace brevanto::utility
