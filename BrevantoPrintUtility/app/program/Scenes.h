#pragma once
// The app's four windows, made on first use and kept: the main window
// "utility", "about", "help" and "settings". Each window's content sits in a
// LocalisedRoot, so it is built afresh in a new interface language; the main
// window's title is the app's one name, "Brevanto Print Colour", in every
// language. The windows but the main one close with Ctrl+W or Esc.
// Closing the last open window asks the quit check first.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>

#include "BrevantoPrintUtility/app/HelpCommands.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"

namespace brevanto::utility {

class AppDelegate;

class Scenes : public QObject {
    Q_OBJECT
public:
    static inline const QString utility = QStringLiteral("utility");
    static inline const QString about = QStringLiteral("about");
    static inline const QString help = QStringLiteral("help");
    static inline const QString settings = QStringLiteral("settings");

    // `mainContent` builds the main window's content; `configurationDirectory`
    // holds server.log for the Server menu.
    Scenes(AppDelegate& delegate, QString configurationDirectory, LocalisedRoot::ContentFactory mainContent,
           QObject* parent = nullptr);
    ~Scenes() override;

    // The window with this id, made when first asked for (none for an
    // unknown id); `existing` does not make it.
    QWidget* window(const QString& id);
    QWidget* existing(const QString& id) const;
    // Shows the window and brings it forward.
    void openWindow(const QString& id);

    HelpCommands& commands() { return *commands_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* make(const QString& id);
    void retitle();

    AppDelegate& delegate_;
    LocalisedRoot::ContentFactory mainContent_;
    HelpCommands* commands_;
    std::map<QString, QPointer<QWidget>> windows_;
    bool terminating_ = false;
};

} // namespace brevanto::utility
