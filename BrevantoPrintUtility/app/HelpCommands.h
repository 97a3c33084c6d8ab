#pragma once
// The app's menu commands: New Printer…, Settings…, Quit, Show Jobs, Find,
// the Server menu, and Help with About. One set of actions for the whole app:
// the main window's menu bar shows them, and every other window carries them
// so their shortcuts work there too. Keys are the desktop's standard ones
// where Qt has one; menus and items have mnemonics, F10 opens the menu bar,
// and the other windows close with Ctrl+W or Esc. Titles follow the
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
    // Gives a window other than the main one its Close Window action (the
    // desktop's Close keys and Esc).
    QAction* addCloseAction(QWidget* window);

    // By object name ("actionNewPrinter", …), for tests.
    QAction* action(const QString& objectName) const;
    QList<QAction*> actions() const;
    // Every action that has keys, once each, for the table of shortcuts: the
    // menu commands, F10 and Close Window.
    QList<QAction*> shortcutActions() const;
    ServerLogRevealer& logRevealer() { return *revealer_; }

    // The titles in the current language.
    void retranslate();

private:
    QAction* add(const char* objectName, const char* title, std::function<void()> run);
    static QString title(const char* key);
    void updateEnabled();

    AppDelegate& delegate_;
    WindowOpener openWindow_;
    QString configurationDirectory_;
    ServerLogRevealer* revealer_;
    std::map<QAction*, const char*> titles_;
    QList<QAction*> order_;
    std::vector<std::pair<QPointer<QMenu>, const char*>> menus_;
    QPointer<QAction> menuBarAction_;
    std::vector<QPointer<QAction>> closeActions_;
    bool retranslatePending_ = false;
};

} // namespace brevanto::utility
