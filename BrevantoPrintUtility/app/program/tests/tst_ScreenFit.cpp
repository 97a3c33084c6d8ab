// Every window and sheet fits the screen it opens on: the window inside the
// screen's free area, and every button either inside the window and the
// screen or in a part of the window that scrolls. Run on the screen it is
// given (under Xvfb at 1920 × 1080 and 1024 × 700, and with QT_SCALE_FACTOR=2),
// in English and German, light and dark; under Xvfb it keeps a screenshot of
// each window in each of those.
#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStyleFactory>
#include <QtTest>

#include <functional>
#include <memory>

#include "BrevantoPrintUtility/app/AppAppearance.h"
#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/LanguageSetting.h"
#include "BrevantoPrintUtility/app/program/ProgramServices.h"
#include "BrevantoPrintUtility/app/program/Scenes.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/mainwindow/tests/ViewTestSupport.h"
#include "BrevantoPrintUtility/app/program/tests/ProgramTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/CustomCommandSheet.h"
#include "BrevantoPrintUtility/setup/tests/SetupTestSupport.h"
#include "platform/testing/TempHome.h"

using namespace brevanto::utility;
using namespace brevanto::utility::test;
using brevanto::localisation::AppLanguage;

namespace {

bool insideAScrollArea(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QScrollArea*>(p)) return true;
    return false;
}

// What lies outside the screen or out of reach, one line each; empty when
// the window fits.
QStringList outOfReach(QWidget* window) {
    QStringList out;
    const QRect screen = window->screen()->availableGeometry();
    if (!screen.contains(window->frameGeometry()))
        out << QStringLiteral("window %1 outside the screen %2")
                   .arg(QDebug::toString(window->frameGeometry()), QDebug::toString(screen));
    const QRect inWindow = window->rect();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || insideAScrollArea(b, window)) continue;
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        const QRect global(b->mapToGlobal(QPoint(0, 0)), b->size());
        if (!inWindow.contains(r) || !screen.contains(global))
            out << QStringLiteral("button %1 \"%2\" at %3 out of reach").arg(b->objectName(), b->text(),
                                                                              QDebug::toString(global));
    }
    return out;
}

// The screen's size in device pixels and its scale, for the screenshots' names.
QString screenName() {
    QScreen* s = QGuiApplication::primaryScreen();
    const QSize device = s->geometry().size() * s->devicePixelRatio();
    return QStringLiteral("%1x%2-%3").arg(device.width()).arg(device.height()).arg(qRound(s->devicePixelRatio() * 100));
}

} // namespace

class ScreenFitTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppTestHome> home_;
    std::unique_ptr<ModelContainer> container_;
    std::unique_ptr<HealthFixture> health_;
    std::unique_ptr<PrinterAvailability> availability_;
    std::unique_ptr<brevanto::test::TempDir> devices_;
    std::unique_ptr<ProgramServices> services_;
    std::unique_ptr<AppDelegate> delegate_;
    std::unique_ptr<Scenes> scenes_;

    ModelContext& context() { return container_->mainContext(); }

    ContentView::Environment environment() {
        return offlineContentEnvironment(*services_, context(), devices_->path(), health_->health.get(),
                                         availability_.get());
    }

    void check(QWidget* window, const QString& name) {
        QTest::qWait(150);
        const QStringList problems = outOfReach(window);
        QVERIFY2(problems.isEmpty(), qPrintable(name + QStringLiteral(": ") + problems.join(QStringLiteral("; "))));
        QVERIFY(screenshot(window, QStringLiteral("fit-%1-%2").arg(name, screenName())));
    }

    // Each window in each language and appearance.
    void everyLook(const std::function<void(const QString&)>& body) {
        for (AppLanguage language : {AppLanguage::english, AppLanguage::german})
            for (auto appearance : {AppAppearance::light, AppAppearance::dark}) {
                LanguageSetting::shared().setLanguage(language);
                AppAppearance::apply(false, appearance);
                QTest::qWait(100);
                body(QStringLiteral("%1-%2").arg(language == AppLanguage::german ? QStringLiteral("de")
                                                                                   : QStringLiteral("en"),
                                                 appearance == AppAppearance::dark ? QStringLiteral("dark")
                                                                                   : QStringLiteral("light")));
                if (QTest::currentTestFailed()) break;
            }
        LanguageSetting::shared().setLanguage(AppLanguage::english);
        AppAppearance::apply(false, AppAppearance::system);
    }

private Q_SLOTS:
    void initTestCase() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        home_ = std::make_unique<AppTestHome>();
        resetTranslator();
        services_ = std::make_unique<ProgramServices>();
        container_ = openModelContainer(home_->path() / "utility.store");
        health_ = std::make_unique<HealthFixture>();
        availability_ = fakeAvailability();
        devices_ = std::make_unique<brevanto::test::TempDir>();
        auto* p = PrinterSettings::initNewPrinter(QStringLiteral("Étiquettes Dock"));
        p->setId(QStringLiteral("dock"));
        p->setConnectionType(PrinterSettings::ConnectionType::Network);
        p->setDeviceURI(QStringLiteral("socket://192.0.2.11:9100"));
        p->setSaved(true);
        QVERIFY(context().insert(p));
        QVERIFY(context().save());
        delegate_ = std::make_unique<AppDelegate>();
        scenes_ = std::make_unique<Scenes>(*delegate_, QString::fromStdString(home_->configurationDirectory().string()),
                                           [this] { return new ContentView(context(), environment()); });
        delegate_->didFinishLaunching();
    }
    void cleanupTestCase() {
        scenes_.reset();
        delegate_.reset();
        availability_.reset();
        health_.reset();
        container_.reset();
        services_.reset();
    }

    void theMainWindowWithAPrinterPage() {
        scenes_->openWindow(Scenes::utility);
        auto* main = qobject_cast<QMainWindow*>(scenes_->existing(Scenes::utility));
        QVERIFY(main);
        QVERIFY(QTest::qWaitForWindowExposed(main));
        everyLook([&](const QString& look) {
            auto* view = main->centralWidget()->findChild<ContentView*>();
            QVERIFY(view);
            QListView* list = view->printerList();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(view->printers().index(0)).center());
            QTest::qWait(200);
            check(main, QStringLiteral("main-") + look);
        });
    }

    void theOtherWindows() {
        for (const QString& id : {Scenes::about, Scenes::help, Scenes::settings}) {
            scenes_->openWindow(id);
            QWidget* w = scenes_->existing(id);
            QVERIFY(QTest::qWaitForWindowExposed(w));
            everyLook([&](const QString& look) { check(w, id + QLatin1Char('-') + look); });
            if (QTest::currentTestFailed()) return;
            w->hide();
        }
    }

    void theSheets() {
        QWidget* main = scenes_->existing(Scenes::utility);
        everyLook([&](const QString& look) {
            {
                test::Assistant a;
                QVERIFY(QTest::qWaitForWindowExposed(a.sheet));
                for (int i = 0; i < 100 && a.sheet->transitioning(); ++i) QTest::qWait(10);
                check(a.sheet, QStringLiteral("setup-") + look);
            }
            if (QTest::currentTestFailed()) return;
            {
                SymbolPickerSheet sheet(QStringLiteral("printer.fill"), main);
                sheet.open();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                check(&sheet, QStringLiteral("symbols-") + look);
            }
            if (QTest::currentTestFailed()) return;
            {
                CustomCommandSheet sheet(QStringLiteral("ZPL"), [](std::vector<std::uint8_t>) {}, main);
                sheet.open();
                QVERIFY(QTest::qWaitForWindowExposed(&sheet));
                check(&sheet, QStringLiteral("command-") + look);
            }
        });
    }
};

QTEST_MAIN(ScreenFitTest)
#include "tst_ScreenFit.moc"
