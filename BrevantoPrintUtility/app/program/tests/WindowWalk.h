#pragma once
// The app's windows with two printers, jobs in every state and a running
// server's health, for tests that walk every window and sheet in each
// interface language: the main window, the printer page and its sheets, the
// jobs, every settings tab, About, every help topic and each step of the
// setup assistant; and the sheets and alerts opened from those.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QListView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>

#include "BrevantoLocalisation/Translator.h"
#include "BrevantoPrintUtility/actions/ActionFormView.h"
#include "BrevantoPrintUtility/actions/ActionsEditorSheet.h"
#include "BrevantoPrintUtility/actions/ActionsView.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/BrevantoPrintUtilityApp.h"
#include "BrevantoPrintUtility/app/HelpRouter.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/LocalisedRoot.h"
#include "BrevantoPrintUtility/app/QuitCheck.h"
#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/UtilityRouter.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/program/tests/ProgramTestSupport.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/pieces/ChoiceCard.h"
#include "BrevantoPrintUtility/mainwindow/pieces/TileChoice.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionAssistantSheet.h"
#include "BrevantoPrintUtility/pagelayout/ExtractionsSheet.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/printerpage/PresetsSectionView.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "BrevantoPrintUtility/settings/HelpTopics.h"
#include "BrevantoPrintUtility/settings/SettingsRootView.h"
#include "BrevantoPrintUtility/setup/ConnectStepView.h"
#include "BrevantoPrintUtility/setup/SetupAssistantController.h"
#include "BrevantoPrintUtility/setup/SetupAssistantSheet.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/testing/TempHome.h"

namespace brevanto::utility::test {

// What a test of the program's windows stands on: a home of its own, the
// program's services, a store of printers, the server's health, the
// printers' availability and a folder of devices. openServices() once per
// run (the shared configuration store keeps the first folder it sees), then
// openStore() for a store of printers and closeStore() for an end to it.
class ProgramFixture : public QObject {
protected:
    std::unique_ptr<AppTestHome> home_;
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<HealthFixture> health_;
    std::unique_ptr<PrinterAvailability> availability_;
    std::unique_ptr<brevanto::test::TempDir> devices_;
    std::unique_ptr<ProgramServices> services_;

    ModelContext& context() { return container_->mainContext(); }

    // The home, then `setUp` (the app's own start or a translator of its
    // own), then the services made in it.
    void openServices(const std::function<void()>& setUp) {
        home_ = std::make_unique<AppTestHome>();
        setUp();
        services_ = std::make_unique<ProgramServices>();
    }
    void openStore(const std::filesystem::path& store) {
        container_ = openModelContainer(store);
        health_ = std::make_unique<HealthFixture>();
        availability_ = fakeAvailability();
        devices_ = std::make_unique<brevanto::test::TempDir>();
    }
    void closeStore() {
        availability_.reset();
        health_.reset();
        container_.reset();
        devices_.reset();
    }

    // A saved printer on the network (a Zebra GK420d: ZPL) or on another
    // connection; null when the store refuses it.
    PrinterSettings* addPrinter(const char* id, const QString& name, const QString& uri,
                                PrinterSettings::ConnectionType type = PrinterSettings::ConnectionType::Network) {
        auto* p = PrinterSettings::initNewPrinter(name);
        p->setId(QString::fromLatin1(id));
        p->setConnectionType(type);
        p->setDeviceURI(uri);
        p->setSaved(true);
        return context().insert(p) ? p : nullptr;
    }

    // The program's environment with discoveries that never reach the
    // system's USB bus, Avahi or /dev.
    ContentView::Environment environment() {
        return offlineContentEnvironment(*services_, context(), devices_->path(), health_->health.get(),
                                         availability_.get());
    }
};

// The base of a test that walks the windows: its initTestCase calls
// openWindows() and its cleanupTestCase closeWindows().
class WindowWalk : public ProgramFixture {
protected:
    using AppLanguage = brevanto::localisation::AppLanguage;
    using State = brevanto::server::JobRecord::State;

    std::shared_ptr<brevanto::test::HotPlugUSBBus> bus_ = std::make_shared<brevanto::test::HotPlugUSBBus>();
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<Scenes> scenes_;

    // The content of the main window, with the Settings window and the
    // setup assistant behind its buttons.
    ContentView* makeContent() {
        ContentView::Environment env = environment();
        env.openSettings = [this] { scenes_->openWindow(Scenes::settings); };
        env.makeSetupAssistant = [this](QWidget* parent, std::function<void(PrinterSettings*)> onCreate,
                                        std::function<void()> onBlank) -> QDialog* {
            SetupAssistantController::Environment setup;
            setup.usbBackend = bus_;
            setup.bonjourBrowsers = quietBrowsers();
            setup.onCreate = std::move(onCreate);
            setup.onBlank = std::move(onBlank);
            return new SetupAssistantSheet(new SetupAssistantController(std::move(setup)), parent);
        };
        return new ContentView(context(), std::move(env));
    }

    // The app's delegate and its windows, the main window's content made by
    // `content`; no window is open yet.
    void openScenes(std::function<ContentView*()> content) {
        delegate_ = std::make_unique<AppDelegate>();
        scenes_ = std::make_unique<Scenes>(*delegate_, QString::fromStdString(home_->configurationDirectory().string()),
                                           std::move(content));
        delegate_->didFinishLaunching();
    }

    QMainWindow* mainWindow() { return qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility)); }
    ContentView* content() {
        auto* root = qobject_cast<LocalisedRoot*>(mainWindow()->centralWidget());
        return root ? qobject_cast<ContentView*>(root->content()) : nullptr;
    }
    SettingsRootView* settingsView() {
        auto* root = scenes_->existing(Scenes::settings)->findChild<LocalisedRoot*>();
        return root ? qobject_cast<SettingsRootView*>(root->content()) : nullptr;
    }

    // Chooses the language as the General tab does, and waits until every
    // open window has its new content.
    void switchTo(AppLanguage language) {
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (LocalisedRoot* root : roots()) spies.push_back(std::make_unique<QSignalSpy>(root, &LocalisedRoot::rebuilt));
        LanguageSetting::shared().setLanguage(language);
        for (auto& spy : spies) QTRY_VERIFY(spy->count() >= 1);
        QTest::qWait(50); // the windows' titles follow, queued
    }
    std::vector<LocalisedRoot*> roots() {
        std::vector<LocalisedRoot*> out;
        for (const QString& id : {Scenes::utility, Scenes::settings, Scenes::about, Scenes::help})
            if (QWidget* w = scenes_->existing(id))
                for (LocalisedRoot* r : w->findChildren<LocalisedRoot*>()) out.push_back(r);
        return out;
    }

    void showPrinterPage() {
        ContentView* view = content();
        view->controller().setShowJobs(false); // the jobs view may be up from an earlier walk
        QListView* list = view->printerList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->printers().index(0)).center());
        QCOMPARE(view->detailShown(), QStringLiteral("printer"));
        QTest::qWait(200); // the page's first refresh
    }
    SetupAssistantSheet* openSetup() {
        UtilityRouter::shared().requestSetup();
        if (!QTest::qWaitFor([this] { return content()->setupSheet() && content()->setupSheet()->isVisible(); }))
            return nullptr;
        return qobject_cast<SetupAssistantSheet*>(content()->setupSheet());
    }

    PrinterDetailsView* printerPage() { return qobject_cast<PrinterDetailsView*>(content()->detailPage()); }

    // Shows one of the printer page's sheets through its flag, hands it to
    // `look` and closes it again.
    void lookAtSheet(const char* what, void (PrinterPageController::*show)(bool), QDialog* (PrinterDetailsView::*sheet)() const,
                     const std::function<void(QWidget*, const QString&)>& look) {
        PrinterDetailsView* page = printerPage();
        QVERIFY(page);
        (page->controller().*show)(true);
        QTRY_VERIFY2((page->*sheet)() && (page->*sheet)()->isVisible(), what);
        look((page->*sheet)(), QString::fromLatin1(what));
        (page->controller().*show)(false);
        QTRY_VERIFY2(!(page->*sheet)(), what);
    }

    // Every window, every settings tab and help topic, the printer page's
    // sheets and each step of the setup assistant, handed to `look` in the
    // language chosen now.
    void walkEveryWindow(const std::function<void(QWidget*, const QString&)>& look) {
        for (const QString& id : {Scenes::settings, Scenes::about, Scenes::help}) scenes_->openWindow(id);
        showPrinterPage();
        look(mainWindow(), QStringLiteral("printer page"));
        lookAtSheet("label sizes sheet", &PrinterPageController::setShowSizes, &PrinterDetailsView::sizesSheet, look);
        lookAtSheet("extractions sheet", &PrinterPageController::setShowExtractions,
                    &PrinterDetailsView::extractionsSheet, look);
        lookAtSheet("print actions sheet", &PrinterPageController::setShowActions, &PrinterDetailsView::actionsSheet,
                    look);
        lookAtSheet("icon editor", &PrinterPageController::setShowIconEditor, &PrinterDetailsView::iconEditorSheet,
                    look);
        lookAtSheet("label preview", &PrinterPageController::setShowPreview, &PrinterDetailsView::previewSheet, look);
        {
            // The symbol picker the icon editor opens, on its first library.
            SymbolPickerSheet picker(QStringLiteral("printer.fill"), mainWindow());
            picker.open();
            QVERIFY(QTest::qWaitForWindowExposed(&picker));
            look(&picker, QStringLiteral("symbol picker"));
        }
        content()->controller().setShowJobs(true);
        QCOMPARE(content()->detailShown(), QStringLiteral("jobs"));
        look(mainWindow(), QStringLiteral("jobs"));
        for (SettingsTab tab : {SettingsTab::general, SettingsTab::watchedFolders, SettingsTab::devices, SettingsTab::email}) {
            SettingsRouter::shared().setSelectedTab(tab);
            QTRY_COMPARE(settingsView()->tab(), tab);
            look(scenes_->existing(Scenes::settings), QStringLiteral("settings tab %1").arg(int(tab)));
        }
        look(scenes_->existing(Scenes::about), QStringLiteral("about"));
        for (const HelpTopic& topic : helpTopics()) {
            HelpRouter::shared().setTopic(topic.id);
            look(scenes_->existing(Scenes::help), QStringLiteral("help topic ") + topic.id);
        }
        HelpRouter::shared().setTopic(HelpRouter::startTopic);
        SetupAssistantSheet* sheet = openSetup();
        QVERIFY(sheet);
        look(sheet, QStringLiteral("setup, first step"));
        qobject_cast<ConnectStepView*>(sheet->stepView())->pdfCard()->click();
        for (const char* step : {"setup, label step", "setup, page step", "setup, last step"}) {
            sheet->continueButton()->click();
            look(sheet, QString::fromLatin1(step));
        }
        sheet->cancelButton()->click();
        QTRY_VERIFY(!content()->setupSheet());
    }

    // The sheets and alerts walkEveryWindow leaves out, handed to
    // `look` in the language chosen now: the print action form of each type
    // with the watermark and region editors, the extraction assistant, the
    // custom command and preset sheets, the test size picker, the delete
    // and quit confirmations and the mail account's form.
    void walkTheOtherSheets(const std::function<void(QWidget*, const QString&)>& look) {
        showPrinterPage();
        PrinterDetailsView* page = printerPage();
        QVERIFY(page);
        PrinterPageController& c = page->controller();
        c.setShowActions(true);
        QTRY_VERIFY(page->actionsSheet() && page->actionsSheet()->isVisible());
        auto* actions = qobject_cast<ActionsEditorSheet*>(page->actionsSheet());
        QVERIFY(actions);
        actions->view()->addButton(true)->click();
        ActionFormView* form = actions->view()->form();
        QVERIFY(form);
        for (ActionType type : allActionTypes()) {
            if (form->typeTile(type)->isHidden()) continue;
            form->typeTile(type)->click();
            look(actions, QStringLiteral("action form, ") + rawValue(type));
            for (const char* button : {"watermarkEditorButton", "regionEditorButton"}) {
                auto* open = actions->findChild<QAbstractButton*>(QString::fromLatin1(button));
                if (!open || !open->isVisible()) continue;
                open->click();
                const auto editor = [&]() -> QDialog* {
                    if (QLatin1String(button) == QLatin1String("watermarkEditorButton")) return actions->watermarkEditor();
                    return actions->regionEditor();
                };
                QTRY_VERIFY(editor() && editor()->isVisible());
                QDialog* shown = editor();
                look(shown, QString::fromLatin1(button));
                shown->reject();
                QTRY_VERIFY(!shown->isVisible());
            }
        }
        form->cancelButton()->click();
        c.setShowActions(false);
        QTRY_VERIFY(!page->actionsSheet());

        c.setShowExtractions(true);
        QTRY_VERIFY(page->extractionsSheet() && page->extractionsSheet()->isVisible());
        auto* extractions = qobject_cast<ExtractionsSheet*>(page->extractionsSheet());
        QVERIFY(extractions);
        extractions->openAssistant(std::nullopt);
        QTRY_VERIFY(extractions->assistant() && extractions->assistant()->isVisible());
        look(extractions->assistant(), QStringLiteral("extraction assistant"));
        extractions->assistant()->reject();
        QTRY_VERIFY(!extractions->assistant() || !extractions->assistant()->isVisible());
        c.setShowExtractions(false);
        QTRY_VERIFY(!page->extractionsSheet());

        const std::vector<std::tuple<const char*, std::function<void(bool)>, std::function<QWidget*()>>> sheets{
            {"command sheet", [&c](bool on) { c.setShowCommandSheet(on); },
             [page]() -> QWidget* { return page->findChild<CustomCommandSheet*>(); }},
            {"save preset", [&c](bool on) { c.setShowSavePreset(on); },
             [page]() -> QWidget* { return page->findChild<SavePresetDialog*>(); }},
            {"test size picker", [&c](bool on) { c.setShowTestSizePicker(on); },
             [page]() -> QWidget* { return page->findChild<QMessageBox*>(QStringLiteral("testSizeDialog")); }},
            {"delete confirmation", [&c](bool on) { c.setShowingDeleteConfirmation(on); },
             [page]() -> QWidget* { return page->openAlert(); }}};
        for (const auto& [what, show, sheet] : sheets) {
            show(true);
            QTRY_VERIFY2(sheet() && sheet()->isVisible(), what);
            QPointer<QWidget> shown = sheet();
            look(shown, QString::fromLatin1(what));
            qobject_cast<QDialog*>(shown.data())->reject();
            QTRY_VERIFY2(!shown || !shown->isVisible(), what);
        }

        QuitCheck quit([] { return std::vector<UnappliedPrinter>{{QStringLiteral("Desk Labels"), {}, {}}}; });
        quit.run(mainWindow());
        QVERIFY(quit.alert());
        look(quit.alert(), QStringLiteral("quit confirmation"));
        quit.alert()->reject();
        QTRY_VERIFY(!quit.alert());

        scenes_->openWindow(Scenes::settings);
        SettingsRouter::shared().setSelectedTab(SettingsTab::email);
        QTRY_COMPARE(settingsView()->tab(), SettingsTab::email);
        QWidget* settings = scenes_->existing(Scenes::settings);
        auto* add = settings->findChild<QPushButton*>(QStringLiteral("addAccountButton"));
        QVERIFY(add);
        add->click();
        QTRY_VERIFY(settings->findChild<QWidget*>(QStringLiteral("accountEditor")));
        look(settings, QStringLiteral("mail account form"));
        auto* cancel = settings->findChild<QPushButton*>(QStringLiteral("cancelAccountButton"));
        QVERIFY(cancel);
        cancel->click();
        SettingsRouter::shared().setSelectedTab(SettingsTab::general);
    }

    // The printers, their jobs and the main window, open.
    void openWindows() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        openServices([] { BrevantoPrintUtilityApp::init(appResources()); });
        openStore(home_->path() / "utility.store");
        QVERIFY(addPrinter("desk", QStringLiteral("Desk Labels"), QStringLiteral("socket://192.0.2.10:9100")));
        QVERIFY(addPrinter("dock", QStringLiteral("Dock Shipping"), QStringLiteral("socket://192.0.2.11:9100")));
        QVERIFY(context().save());
        ConfigExporter::exportPrinters(context(), *services_->changeServices().store);

        auto printing = jobRecord("shipping-label", State::printing, 1);
        auto waiting = jobRecord("invoice-4711", State::waiting, 3);
        waiting.reason = "offline";
        auto failed = jobRecord("pallet-tag", State::failed, 12);
        failed.reason = "transmit";
        auto done = jobRecord("packing-slip", State::completed, 30);
        done.finished = done.submitted + std::chrono::seconds(4);
        health_->setRecords({printing, waiting, failed, done});
        health_->setRunning({printerStatus("desk", brevanto::server::PrinterStatus::State::ready),
                             printerStatus("dock", brevanto::server::PrinterStatus::State::offline)});
        QVERIFY(health_->poll());

        openScenes([this] { return makeContent(); });
        scenes_->openWindow(Scenes::utility);
        mainWindow()->resize(1180, 760);
        QVERIFY(QTest::qWaitForWindowExposed(mainWindow()));
    }
    // The windows first, then what they stand on.
    void closeWindows() {
        scenes_.reset();
        delegate_.reset();
        closeStore();
        services_.reset();
    }
};

} // namespace brevanto::utility::test
