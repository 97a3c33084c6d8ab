// The main window's content on a real store: the printers in store order,
// following inserts, renames and deletions, names shown as plain text, and
// the settings opener it installs when shown.
#include <QApplication>
#include <QListWidget>
#include <QtTest>

#include <memory>

#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"

using namespace brevanto::utility;

namespace {

QStringList names(QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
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

private Q_SLOTS:
    void init() { home_ = std::make_unique<test::AppTestHome>(); }
    void cleanup() { home_.reset(); }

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
        ContentView view(context, {});
        view.show();
        QListWidget* list = view.printerList();
        QCOMPARE(names(list), (QStringList{"Desk", "Shelf"}));
        QCOMPARE(list->accessibleName(), QStringLiteral("Printers"));

        auto* third = printer("C", QStringLiteral("<b>Store</b> room"));
        QVERIFY(context.insert(third));
        QTRY_COMPARE(names(list), (QStringList{"Desk", "Shelf", "<b>Store</b> room"}));

        (*context.fetchPrinters())[0]->setName(QStringLiteral("Front desk"));
        QTRY_COMPARE(names(list).first(), QStringLiteral("Front desk"));

        context.remove((*context.fetchPrinters())[1]);
        QTRY_COMPARE(names(list), (QStringList{"Front desk", "<b>Store</b> room"}));
    }

    void installsTheSettingsOpenerWhenShown() {
        auto container = openModelContainer(home_->path() / "utility.store");
        int opened = 0;
        SettingsRouter::shared().setOpenSettings({});
        SettingsRouter::shared().setWantsSettings(true); // asked for before the window was there
        ContentView view(container->mainContext(), [&opened] { ++opened; });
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
