// BrevantoPrintUtility: the configuration app. One runs per user: a second
// start hands its arguments (the URLs it was asked to open) to the first one
// and exits.
#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/SingleInstance.h"
#include "BrevantoPrintUtility/app/StartNotice.h"
#include "BrevantoPrintUtility/app/TerminationSignals.h"
#include "BrevantoPrintUtility/app/UnappliedPrinters.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/QuitWait.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/program/ServicesBridge.h"
#include "BrevantoPrintUtility/app/SharedModelContainer.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/pieces/AccessibleInterfaces.h"
#include "BrevantoPrintUtility/mainwindow/pieces/LayoutTabOrder.h"
#include "BrevantoPrintUtility/model/ConfigSync.h"
#include "BrevantoPrintUtility/model/MainThread.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/services/urls/URLHandler.h"
#include "BrevantoPrintUtility/setup/SetupAssistantSheet.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto::utility;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Brevanto"));
    QApplication::setApplicationName(QStringLiteral("BrevantoPrintColour"));
    const QStringList arguments = QApplication::arguments().mid(1);
    installAccessibleInterfaces();
    installLayoutTabOrder();

    SingleInstance instance;
    switch (instance.start(arguments)) {
    case SingleInstance::Role::handedOver: return 0;
    case SingleInstance::Role::failed:
        std::fprintf(stderr, "BrevantoPrintUtility: %s\n", instance.failure().toUtf8().constData());
        return 1;
    case SingleInstance::Role::primary: break;
    }

    BrevantoPrintUtilityApp::init();
    AppDelegate delegate;
    TerminationSignals terminationSignals;

    // Made once, for everything that applies a printer's changes.
    ProgramServices services;
    const ChangeServices& changeServices = services.changeServices();
    // On workers: the window opens at once and fills in as the stored
    // printers are read and those of a large printers.json come into the
    // store; the quit check waits for the last of the stored ones.
    delegate.setRestore([&changeServices] {
        ModelContext& context = sharedModelContainer().mainContext();
        context.loadInBackground();
        ConfigImporter::restoreInBackground(context, *changeServices.store);
    });
    delegate.setBeforeQuitCheck(
        [](std::function<void()> check) { sharedModelContainer().mainContext().whenLoaded(std::move(check)); });
    delegate.setUnappliedPrinters(
        [&changeServices] { return unappliedPrinters(sharedModelContainer().mainContext(), changeServices); });
    Scenes* scenesRef = nullptr;
    // The main window's content is the first user of the model store, unless
    // the restore at launch came first.
    Scenes scenes(delegate, QString::fromStdString(brevanto::model::ConfigStore::shared().directory().string()), [&] {
        ContentView::Environment environment = services.contentEnvironment(sharedModelContainer().mainContext());
        environment.openSettings = [&] { scenesRef->openWindow(Scenes::settings); };
        environment.makeSetupAssistant = makeSetupAssistantSheet;
        return new ContentView(sharedModelContainer().mainContext(), std::move(environment));
    });
    scenesRef = &scenes;
    QApplication::setQuitOnLastWindowClosed(false);

    ManagedServerAgent serverAgent;
    delegate.setServerAgent(&serverAgent);
    SettingsPageRouter pageRouter([&scenes] { scenes.openWindow(Scenes::utility); });
    URLHandler::Environment urlEnvironment;
    urlEnvironment.router = &pageRouter;
    URLHandler urls(std::move(urlEnvironment));
    delegate.setURLHandler([&urls](const QStringList& list) { urls.routeURLs(list); });

    // Once the quit check agrees, the queues its Save is installing are
    // waited for with the window open; a termination signal waits for
    // nothing.
    QuitWait quitWait(services);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &delegate, [&] {
        quitWait.quitNow();
        delegate.terminate();
    });
    QObject::connect(&delegate, &AppDelegate::terminateRequested, &quitWait, [&] {
        QWidget* window = scenes.existing(Scenes::utility);
        if (!window || !window->isVisible()) window = QApplication::activeWindow();
        quitWait.run(window && window->isVisible() ? window : nullptr);
    });
    QObject::connect(&quitWait, &QuitWait::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate, [&](const QStringList& received) {
        if (received.isEmpty())
            scenes.openWindow(Scenes::utility);
        else
            delegate.openURLs(received);
    });

    delegate.didFinishLaunching();
    scenes.openWindow(Scenes::utility);
    showInMemoryStoreNotice(scenes.existing(Scenes::utility), sharedModelContainer().outcome());
    showSettingsFileNotice(scenes.existing(Scenes::utility));
    if (!arguments.isEmpty()) {
        QTimer::singleShot(0, &delegate, [&delegate, arguments] { delegate.openURLs(arguments); });
    }
    const int status = QApplication::exec();
    // What is left of the queue installations (those the user quit
    // without, ending now) is recorded before the model store closes.
    if (sharedModelContainerIsOpen()) services.finishPendingWork();
    // A preview, a PDF's analysis or a test label still under way ends
    // before the objects it uses do. One that does not end in time (a
    // printer that holds its connection open) is left with the process:
    // ending it past the destructors is safer than destroying under it.
    if (!waitForBackgroundWork(std::chrono::seconds(10))) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
