#pragma once
// The application's delegate: runs the work at the end of
// launching, decides whether the app may quit, and receives the URLs the app
// is asked to open (from its own command line or from a second start).
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "BrevantoPrintUtility/app/QuitCheck.h"

class QWidget;

namespace brevanto::utility {

class ServerAgent;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The running delegate: none until didFinishLaunching sets it.
    static AppDelegate* shared();

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The print server's agent; none until the services layer sets one.
    void setServerAgent(ServerAgent* agent) {
        serverAgent_ = agent;
        Q_EMIT serverAgentChanged();
    }
    ServerAgent* serverAgent() const { return serverAgent_; }

    // The restore of printers.json into the store at launch.
    void setRestore(std::function<void()> restore) { restore_ = std::move(restore); }
    // What the quit check asks about.
    void setUnappliedPrinters(QuitCheck::Source source);
    // Runs the check it is given once the printers the quit check asks about
    // are all there (the store may still be being read at launch); none runs
    // it at once.
    void setBeforeQuitCheck(std::function<void(std::function<void()> check)> wait) {
        beforeQuitCheck_ = std::move(wait);
    }

    // Sets shared(), registers the server agent,
    // applies the language and the stored appearance, then restores the
    // printers.
    void didFinishLaunching();

    // The quit check; `terminateRequested` follows when the app may quit.
    // `window`: where the alert belongs (none: application-modal).
    void requestQuit(QWidget* window = nullptr);
    // Quits without the quit check: the app was told to end (a termination
    // signal at logout or shutdown), and an alert nobody may be there to
    // answer would only keep it from ending.
    void terminate();
    QuitCheck& quitCheck() { return *quitCheck_; }

    // Every URL the app is asked to open, in order, as the text it was given
    // (the app's schemes have a grammar of their own, which a URL parser
    // would reject or rewrite). The URL-scheme handler takes them once set;
    // until then they are logged and left alone.
    void openURLs(const QStringList& urls);
    void setURLHandler(std::function<void(const QStringList&)> handler) { urlHandler_ = std::move(handler); }

Q_SIGNALS:
    void terminateRequested();
    void serverAgentChanged();

private:
    ServerAgent* serverAgent_ = nullptr;
    std::function<void()> restore_;
    std::unique_ptr<QuitCheck> quitCheck_;
    std::function<void(std::function<void()>)> beforeQuitCheck_;
    std::function<void(const QStringList&)> urlHandler_;
};

} // namespace brevanto::utility
