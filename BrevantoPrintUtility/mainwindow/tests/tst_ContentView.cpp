// The main window's content on a real store: the printers in store order,
// following inserts, renames and deletions, names kept as plain text, and
// the settings opener it installs when shown.
#include <QApplication>
#include <QListView>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"

using namespace brevanto::utility;

namespace {

QStringList names(const PrinterListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) out << model.index(i).data().toString();
    return out;
}

PrinterSettings* printer(const char* id, const QString& name) {
    auto* p = new PrinterSettings;
    p->setId(QString::fromLatin1(id));
    p->setName(name);
    return p;
}

} // namespace

class ContentViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<test::HealthFixture> health_;
    std::unique_ptr<PrinterAvailability> availability_;

    ContentView::Environment environment(std::function<void()> openSettings = {}) {
        ContentView::Environment env;
        env.openSettings = std::move(openSettings);
        env.health = health_->health.get();
        env.availability = availability_.get();
        return env;
    }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<test::AppTestHome>();
        health_ = std::make_unique<test::HealthFixture>();
        availability_ = test::fakeAvailability();
    }
    void cleanup() {
        availability_.reset();
        health_.reset();
        home_.reset();
    }

    void listsTheStoresPrintersAndFollowsThem() {
        const auto path = home_->path() / "utility.store";
        {
            auto container = openModelContainer(path);
            container->mainContext().insert(printer("A", QStringLiteral("Desk")));
            container->mainContext().insert(printer("B", QStringLiteral("Shelf")));
            QVERIFY(container->mainContext().save());
        }
        auto container = openModelContainer(path);
        ModelContext& context = container->mainContext();
        ContentView view(context, environment());
        view.show();
        const PrinterListModel& model = view.printers();
        QCOMPARE(names(model), (QStringList{"Desk", "Shelf"}));
        QCOMPARE(view.printerList()->accessibleName(), QStringLiteral("Printers"));

        auto* third = printer("C", QStringLiteral("<b>Store</b> room"));
        QVERIFY(context.insert(third));
        QTRY_COMPARE(names(model), (QStringList{"Desk", "Shelf", "<b>Store</b> room"}));

        (*context.fetchPrinters())[0]->setName(QStringLiteral("Front desk"));
        QTRY_COMPARE(names(model).first(), QStringLiteral("Front desk"));

        context.remove((*context.fetchPrinters())[1]);
        QTRY_COMPARE(names(model), (QStringList{"Front desk", "<b>Store</b> room"}));
    }

    void installsTheSettingsOpenerWhenShown() {
        auto container = openModelContainer(home_->path() / "utility.store");
        int opened = 0;
        SettingsRouter::shared().setOpenSettings({});
        SettingsRouter::shared().setWantsSettings(true); // asked for before the window was there
        ContentView view(container->mainContext(), environment([&opened] { ++opened; }));
        QVERIFY(!SettingsRouter::shared().openSettings());
        view.show();
        QCOMPARE(opened, 1);
        QVERIFY(!SettingsRouter::shared().wantsSettings());
        SettingsRouter::shared().openSettings()();
        QCOMPARE(opened, 2);
        SettingsRouter::shared().setOpenSettings({});
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_ContentView.moc"
