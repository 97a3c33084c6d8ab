/*
 * Ties launching, quitting and URL opening together through callbacks set on the delegate. A quit
 * request passes an optional wait step and then the quit check, whose decision comes back as a
 * signal and is passed on as terminateRequested. The server agent and the restore callback must be
 * set before didFinishLaunching(), which looks at each once.
 */
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/model/UtilityLog.h"

#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>


#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/ServerAgent.h"

namespace brevanto::utility {

namespace {

AppDelegate* sharedDelegate = nullptr;

void printLine(const QString& line) { utilityLog(line.toStdString()); }

} // namespace

AppDelegate* AppDelegate::shared() { return sharedDelegate; }

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {
    // Even an empty source gives a check, so quitCheck_ is there for requestQuit() and
    // terminate(), which use it without testing it.
    setUnappliedPrinters({});
}

AppDelegate::~AppDelegate() {
    // Another delegate's end must not clear the registered one.
    if (sharedDelegate == this) sharedDelegate = nullptr;
}

void AppDelegate::setUnappliedPrinters(QuitCheck::Source source) {
    // The old check is destroyed here and its connection goes with it, so a reference taken
    // earlier from quitCheck() no longer holds.
    quitCheck_ = std::make_unique<QuitCheck>(std::move(source));
    connect(quitCheck_.get(), &QuitCheck::decided, this, [this](bool terminate) {
        if (terminate) Q_EMIT terminateRequested();
    });
}

void AppDelegate::didFinishLaunching() {
    sharedDelegate = this;
    if (serverAgent_)
        serverAgent_->registerAgent([](const QString& message) { printLine(QStringLiteral("[ServerManager] ") + message); });
    LanguageSetting::shared().applyAppleLanguages();
    AppAppearance::apply(false, AppAppearance::stored());
    if (restore_) restore_();
}

void AppDelegate::requestQuit(QWidget* window) {
    if (!beforeQuitCheck_) {
        quitCheck_->run(window);
        return;
    }
    // The window may close while the check waits; its alert then has none.
    beforeQuitCheck_([self = QPointer<AppDelegate>(this), window = QPointer<QWidget>(window)] {
        if (self) self->quitCheck_->run(window);
    });
}

void AppDelegate::terminate() {
    if (QMessageBox* alert = quitCheck_->alert()) alert->close();
    Q_EMIT terminateRequested();
}

void AppDelegate::openURLs(const QStringList& urls) {
    if (urlHandler_) {
        urlHandler_(urls);
        return;
    }
    // Only the scheme: a download address may carry a token.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*(?=:)"));
    // From "abc:rest" only "abc" is logged, as the lookahead leaves the colon out of the match.
    for (const QString& url : urls) {
        const QString name = scheme.match(url).captured(0);
        printLine(name.isEmpty() ? QStringLiteral("[AppDelegate] no handler yet for an argument that is no URL")
                                 : QStringLiteral("[AppDelegate] no handler yet for a URL of the scheme \"") + name +
                                       QStringLiteral("\""));
    }
}

} // namespace brevanto::utility
