// The main window's content on a real store: the printers in store order,
// following inserts, renames and deletions, names kept as plain text, the
// settings opener it installs when shown, and the network checks following
// the rows that change rather than the whole list.
#include <QApplication>
#include <QListView>
#include <QtTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>
#include <utility>

#include "BrevantoPrintUtility/app/SettingsRouter.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/mainwindow/ContentView.h"
#include "BrevantoPrintUtility/mainwindow/PrinterListModel.h"
#include "BrevantoPrintUtility/mainwindow/tests/MainWindowTestSupport.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/services/devices/PrinterDevice.h"
#include "platform/testing/LoopbackPort.h"

using namespace brevanto::utility;

namespace {

// Reads the rows through the display role, as the list does, so one comparison covers both the
// texts and their order. An empty model gives an empty list.
QStringList names(const PrinterListModel& model) {
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i) out << model.index(i).data().toString();
    return out;
}

// Nothing here deletes the printer made: the caller gets a bare pointer and hands it on to a
// context's insert or insertNew.
PrinterSettings* printer(const char* id, const QString& name) {
    auto* p = new PrinterSettings;
    p->setId(QString::fromLatin1(id));
    p->setName(name);
    return p;
}

// The id doubles as the name and must be Latin-1. The temporary byte array behind constData()
// lives until the call to printer() has returned, which has copied the bytes by then.
PrinterSettings* networkPrinter(const QString& id, const std::string& address) {
    auto* p = printer(id.toLatin1().constData(), id);
    p->setConnectionType(PrinterSettings::ConnectionType::Network);
    p->setDeviceURI(QString::fromStdString(address));
    return p;
}

// A store of many printers being read in the background, its list on screen.
struct LoadingView {
    // Members are initialised in this order whatever the initialiser list says: the store opens,
    // its load starts, and only then is the view built on the context. Destruction runs backwards,
    // so the view is gone before the container that owns its context.
    std::unique_ptr<ModelContainer> container;
    ModelContext& context;
    ContentView view;
    LoadingView(const std::filesystem::path& path, ContentView::Environment environment)
        : container(openModelContainer(path)), context(startLoad(container->mainContext())),
          view(context, std::move(environment)) {
        view.show();
    }
    // A function so that the load can start inside the initialiser list, between opening the store
    // and building the view. It returns the context it was given for the reference member to bind
    // to.
    static ModelContext& startLoad(ModelContext& context) {
        context.loadInBackground();
        return context;
    }
};

} // namespace

// Qt Test runs init() before and cleanup() after each test, so every test has its own home folder,
// health and availability. The views are locals of the tests and are destroyed before cleanup()
// runs.
class ContentViewTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<test::HealthFixture> health_;
    std::unique_ptr<PrinterAvailability> availability_;

    // The view gets bare pointers to the fixture's health and availability, so it must not outlive
    // them. Without an argument the settings opener is an empty function.
    ContentView::Environment environment(std::function<void()> openSettings = {}) {
        ContentView::Environment env;
        env.openSettings = std::move(openSettings);
        env.health = health_->health.get();
        env.availability = availability_.get();
        return env;
    }

    // A store of `count` new printers, each made from its number.
    std::filesystem::path storeMany(int count, const std::function<PrinterSettings*(int)>& make) {
        const auto path = home_->path() / "utility.store";
        auto container = openModelContainer(path);
        // QVERIFY leaves with a plain return, which a function returning a path cannot do, so a
        // failure here ends the whole run through qFatal. The container closes on return, and the
        // tests open the file anew.
        for (int i = 0; i < count; ++i)
            if (!container->mainContext().insertNew(make(i))) qFatal("the store took no printer %d", i);
        if (!container->mainContext().save()) qFatal("the store was not saved");
        return path;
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
            // The inner scope closes this container, so the one opened below has to read the
            // printers back from the saved file.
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
        // Compared without waiting: the stored printers must be listed by the time show() returns.
        // The later changes get a QTRY, which runs the event loop until the model has followed.
        QCOMPARE(names(model), (QStringList{"Desk", "Shelf"}));
        QCOMPARE(view.printerList()->accessibleName(), QStringLiteral("Printers"));

        // The markup must come back letter for letter. As '<' sorts before 'D', finding this name
        // last also shows that a new printer goes to the end and not to an alphabetical place.
        auto* third = printer("C", QStringLiteral("<b>Store</b> room"));
        QVERIFY(context.insert(third));
        QTRY_COMPARE(names(model), (QStringList{"Desk", "Shelf", "<b>Store</b> room"}));

        (*context.fetchPrinters())[0]->setName(QStringLiteral("Front desk"));
        QTRY_COMPARE(names(model).first(), QStringLiteral("Front desk"));

        context.remove((*context.fetchPrinters())[1]);
        QTRY_COMPARE(names(model), (QStringList{"Front desk", "<b>Store</b> room"}));
    }

    // Each row that comes, goes or moves to another address hands over its
    // own printer and no other; a hidden list watches none.
    void watchesTheRowsThatChange() {
        brevanto::test::LoopbackPort first, second;
        QVERIFY(first.listen());
        QVERIFY(second.listen());
        const auto path = home_->path() / "utility.store";
        {
            auto container = openModelContainer(path);
            container->mainContext().insert(networkPrinter(QStringLiteral("A"), first.address()));
            container->mainContext().insert(printer("B", QStringLiteral("Shelf")));
            QVERIFY(container->mainContext().save());
        }
        auto container = openModelContainer(path);
        ModelContext& context = container->mainContext();
        ContentView view(context, environment());
        PrinterAvailability& availability = *availability_;
        // Asks whether an answer is held for the address, not whether it was yes. An address no
        // longer watched must go back to no value, which the negated checks below wait for.
        const auto answered = [&](const std::string& address) {
            PrinterDevice d;
            d.connectionType = "Network";
            d.deviceURI = address;
            return availability.networkReachable(d).has_value();
        };
        view.show();
        QTRY_VERIFY(answered(first.address()));
        std::size_t handed = availability.networkPrintersHandedOver();

        PrinterSettings* third = networkPrinter(QStringLiteral("C"), second.address());
        QVERIFY(context.insert(third));
        QTRY_VERIFY(answered(second.address()));
        // No event runs between the two calls, so both read the same count. The exchange subtracts
        // the previous reading and stores the new one, leaving each check with only what its own
        // step handed over.
        QCOMPARE(availability.networkPrintersHandedOver() - std::exchange(handed, availability.networkPrintersHandedOver()),
                 std::size_t(1));

        // Moved to the first printer's address: the second is let go.
        third->setDeviceURI(QString::fromStdString(first.address()));
        QTRY_VERIFY(!answered(second.address()));
        QVERIFY(answered(first.address()));
        // A move counts as two where the insert above counted as one.
        QCOMPARE(availability.networkPrintersHandedOver() - std::exchange(handed, availability.networkPrintersHandedOver()),
                 std::size_t(2));
        // A rename moves nothing.
        third->setName(QStringLiteral("Counter"));
        // Waiting for the new name first makes sure the list has handled the rename; read earlier,
        // the count could be unchanged merely because nothing had happened yet.
        QTRY_COMPARE(names(view.printers()).last(), QStringLiteral("Counter"));
        QCOMPARE(availability.networkPrintersHandedOver(), handed);

        // The first printer leaves its address, the third keeps it watched;
        // its deletion lets the address go.
        (*context.fetchPrinters())[0]->setDeviceURI(QString::fromStdString(second.address()));
        QTRY_VERIFY(answered(second.address()));
        QVERIFY(answered(first.address()));
        context.remove(third);
        QTRY_VERIFY(!answered(first.address()));
        QVERIFY(answered(second.address()));

        view.hide();
        // No QTRY here: hiding must drop the answers before hide() returns.
        QVERIFY(!answered(second.address()));
    }

    // A load of thousands of printers a batch at a time hands each printer
    // over once, however many are listed already, and the rows stand in the
    // store's order with a printer added during the load after them.
    void aLoadHandsEachPrinterOverOnce() {
        // Three full batches and seven printers more, so the load also has to end on a short
        // batch.
        constexpr int stored = 3 * ModelContext::loadBatchSize + 7;
        const auto path = storeMany(stored, [](int i) {
            auto* p = new PrinterSettings;
            p->setId(QStringLiteral("P%1").arg(i));
            p->setName(QStringLiteral("Printer %1").arg(i));
            return p;
        });
        LoadingView loading(path, environment());
        ModelContext& context = loading.context;
        ContentView& view = loading.view;
        QVERIFY(context.loading());
        // Read before the event loop has run. The full stored + 1 expected at the end holds only
        // if no batch was handed over before this point.
        const std::size_t before = availability_->networkPrintersHandedOver();
        bool added = false;
        // The signal can come many times during a load; the exchange lets only the first one
        // through, so one printer is added.
        connect(&context, &ModelContext::printersInserted, this, [&] {
            if (std::exchange(added, true)) return;
            // The zero timer moves the insert out of the signal's emission into a later turn of
            // the event loop.
            QTimer::singleShot(0, this, [&] { QVERIFY(context.insert(printer("new", QStringLiteral("Added")))); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(!context.loading(), 60000);
        QVERIFY(added);
        QCOMPARE(availability_->networkPrintersHandedOver() - before, std::size_t(stored + 1));
        const PrinterListModel& model = view.printers();
        QStringList expected;
        const auto listed = context.fetchPrinters();
        QVERIFY(listed);
        for (const PrinterSettings* p : *listed) expected << p->name();
        QCOMPARE(expected.size(), stored + 1);
        QCOMPARE(expected.last(), QStringLiteral("Added"));
        QCOMPARE(names(model), expected);
    }

    // An answer for one address costs the rows at it and no others: the
    // index of rows by address follows a load in batches, inserts, removals
    // and a printer moved to another address.
    void anAnswerCostsOnlyTheRowsAtItsAddress() {
        constexpr int stored = 2 * ModelContext::loadBatchSize + 5;
        constexpr int addresses = 5;
        // These ports are never told to listen; they only lend distinct addresses.
        std::vector<std::unique_ptr<brevanto::test::LoopbackPort>> refusing;
        for (int i = 0; i < addresses; ++i) refusing.push_back(std::make_unique<brevanto::test::LoopbackPort>());
        const auto uri = [&](int i) { return refusing[std::size_t(i)]->address(); };
        // For example, 7 is no network printer, while 8 is one at address 8 % 5 = 3. The setId
        // below gives the plain printers, made with an empty id, one of their own.
        const auto path = storeMany(stored, [&](int i) {
            // Every seventh is no network printer at all.
            auto* p = i % 7 == 0 ? printer("", QStringLiteral("Printer %1").arg(i))
                                 : networkPrinter(QStringLiteral("P%1").arg(i), uri(i % addresses));
            p->setId(QStringLiteral("P%1").arg(i));
            return p;
        });
        LoadingView loading(path, environment());
        ModelContext& context = loading.context;
        QTRY_VERIFY_WITH_TIMEOUT(!context.loading(), 60000);
        const PrinterListModel& model = loading.view.printers();
        QCOMPARE(model.rowCount(), stored);

        using Address = PrinterAvailability::NetworkAddress;
        const auto address = [&](int i) { return Address{"127.0.0.1", refusing[std::size_t(i)]->port()}; };
        // What the index must hold: the listed printers at the address.
        const auto listedAt = [&](int i) {
            // Built from the store and not from the model, so the index is checked against an
            // independent answer. Sets, because the order at an address does not matter.
            QSet<const PrinterSettings*> at;
            const auto listed = context.fetchPrinters();
            for (const PrinterSettings* p : *listed)
                if (p->connectionType() == PrinterSettings::ConnectionType::Network &&
                    p->deviceURI().toStdString() == uri(i))
                    at.insert(p);
            return at;
        };
        const auto indexedAt = [&](int i) {
            const QList<const PrinterSettings*> at = model.printersAt(address(i));
            return QSet<const PrinterSettings*>(at.begin(), at.end());
        };
        const auto costOf = [&](const PrinterAvailability::NetworkAddresses& answered) {
            const std::size_t before = model.statusesComputed();
            // Emitted by hand, with no network check behind it. The count is read straight
            // afterwards, so the model has to do its work within the emit.
            Q_EMIT availability_->networkPrintersChanged(answered);
            return model.statusesComputed() - before;
        };
        // A failing QCOMPARE leaves only this lambda: the test is marked as failed, but its
        // remaining steps still run.
        const auto checkIndex = [&] {
            for (int i = 0; i < addresses; ++i) {
                QCOMPARE(indexedAt(i), listedAt(i));
                QCOMPARE(costOf({address(i)}), std::size_t(listedAt(i).size()));
            }
            QCOMPARE(costOf({address(0), address(2)}), std::size_t(listedAt(0).size() + listedAt(2).size()));
            QCOMPARE(costOf({Address{"127.0.0.1", 1}}), std::size_t(0));
        };
        // Guards against comparing near-empty sets. Of every 35 printers seven have i % 5 == 1,
        // and one of those, 21, is a multiple of seven, which leaves six at this address.
        QVERIFY(listedAt(1).size() > 100);
        checkIndex();

        QVERIFY(context.insert(networkPrinter(QStringLiteral("new"), uri(1))));
        QTRY_COMPARE(model.rowCount(), stored + 1);
        checkIndex();

        PrinterSettings* moved = nullptr;
        PrinterSettings* removed = nullptr;
        const auto listed = context.fetchPrinters();
        for (PrinterSettings* p : *listed) {
            if (!moved && p->deviceURI().toStdString() == uri(2)) moved = p;
            else if (!removed && p->deviceURI().toStdString() == uri(3)) removed = p;
        }
        QVERIFY(moved && removed);
        const qsizetype wasAt2 = listedAt(2).size();
        moved->setDeviceURI(QString::fromStdString(uri(4)));
        // A move leaves the row count as it was, so the wait is on the index itself.
        QTRY_VERIFY(indexedAt(4).contains(moved));
        QCOMPARE(listedAt(2).size(), wasAt2 - 1);
        checkIndex();

        context.remove(removed);
        QTRY_COMPARE(model.rowCount(), stored);
        // The printer has left the store, so its pointer is only compared here, not followed.
        QVERIFY(!indexedAt(3).contains(removed));
        checkIndex();
    }

    void installsTheSettingsOpenerWhenShown() {
        auto container = openModelContainer(home_->path() / "utility.store");
        int opened = 0;
        // The router is shared by the whole process, so an opener left in it would defeat the
        // check that building the view alone installs none.
        SettingsRouter::shared().setOpenSettings({});
        SettingsRouter::shared().setWantsSettings(true); // asked for before the window was there
        ContentView view(container->mainContext(), environment([&opened] { ++opened; }));
        QVERIFY(!SettingsRouter::shared().openSettings());
        view.show();
        // Showing the view serves the waiting request once and clears it. The call below then goes
        // through the installed opener itself, bringing the count to two.
        QCOMPARE(opened, 1);
        QVERIFY(!SettingsRouter::shared().wantsSettings());
        SettingsRouter::shared().openSettings()();
        QCOMPARE(opened, 2);
        // The opener refers to the local counter, so it must not stay in the shared router after
        // this test.
        SettingsRouter::shared().setOpenSettings({});
    }
};

QTEST_MAIN(ContentViewTest)
#include "tst_ContentView.moc"
