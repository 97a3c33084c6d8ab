// What the quit check asks about in the real app: the printers of the store
// whose settings differ from printers.json, restored there at launch, and
// the two answers (apply, revert) on each, through the delegate's alert.
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "BrevantoPrintUtility/app/AppDelegate.h"
#include "BrevantoPrintUtility/app/UnappliedPrinters.h"
#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "shared-model/ConfigStore.h"
#include "shared-model/Edition.h"

using namespace brevanto::utility;
using brevanto::model::ConfigStore;
using brevanto::model::PrinterConfig;

namespace {

// Records what it is asked to install and answers with success on a thread
// of its own, as the real installer does.
class RecordingInstaller : public PrintQueueInstaller {
public:
    std::vector<std::pair<PrinterConfig, std::string>> installs;
    void install(const PrinterConfig& printer, const std::string& previous, Completion done) override {
        installs.emplace_back(printer, previous);
        std::thread([done, queue = printer.name + "_queue"] { done({true, queue, "Installed.", true}); }).join();
    }
    void remove(const std::string&, Completion done) override { done({}); }
};

// A record as the app itself writes it, so that the printer restored from
// it has nothing unapplied.
PrinterConfig record(const std::string& id, const std::string& name) {
    std::unique_ptr<PrinterSettings> printer(PrinterSettings::initNewPrinter(QString::fromStdString(name)));
    printer->setId(QString::fromStdString(id));
    printer->setConnectionType(PrinterSettings::ConnectionType::RawToFile);
    printer->setDeviceURI(QStringLiteral("/tmp/labels"));
    return printer->makeConfig();
}

QPushButton* button(QMessageBox* box, const char* name) { return box->findChild<QPushButton*>(QString::fromLatin1(name)); }

} // namespace

class UnappliedPrintersTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::AppTestHome> home_;
    std::unique_ptr<ConfigStore> store_;
    std::unique_ptr<ModelContainer> container_;
    RecordingInstaller installer_;

    ModelContext& context() { return container_->mainContext(); }
    ChangeServices services() { return {store_.get(), nullptr, &installer_}; }
    PrinterSettings* printer(const QString& id) { return context().printerWithId(id); }
    // The names offered, one line each.
    static QString names(const std::vector<UnappliedPrinter>& list) {
        QStringList out;
        for (const UnappliedPrinter& p : list) out.append(p.name);
        return out.join(QLatin1Char('\n'));
    }

private Q_SLOTS:
    void init() {
        cleanup(); // a failed init is not followed by cleanup
        home_ = std::make_unique<test::AppTestHome>();
        test::resetTranslator();
        store_ = std::make_unique<ConfigStore>(std::vector<std::string>{"Brevanto", std::string(brevanto::model::Edition::folderName)},
                                               "printers.json");
        QVERIFY(store_->setPrinters({record("A", "Desk"), record("B", "Shelf")}).has_value());
        container_ = openModelContainer(home_->configurationDirectory() / "utility.store");
        installer_.installs.clear();
        // The launch's restore: the file's printers come into the store as
        // they are, so nothing is unapplied yet.
        QCOMPARE(ConfigImporter::restore(context(), *store_), 2);
        QVERIFY(unappliedPrinters(context(), services()).empty());
    }
    void cleanup() {
        container_.reset();
        store_.reset();
        home_.reset();
    }

    void anEditedPrinterIsOfferedAndAppliedOnSave() {
        printer(QStringLiteral("B"))->setName(QStringLiteral("Shelf 2"));
        QCOMPARE(names(unappliedPrinters(context(), services())), QString::fromLatin1("Shelf 2"));

        AppDelegate delegate;
        delegate.setUnappliedPrinters([this] { return unappliedPrinters(context(), services()); });
        QSignalSpy terminate(&delegate, &AppDelegate::terminateRequested);
        delegate.requestQuit(nullptr);
        QMessageBox* box = delegate.quitCheck().alert();
        QVERIFY(box);
        QCOMPARE(box->informativeText(), QStringLiteral("\u201cShelf 2\u201d has changes that haven't been applied yet."));
        button(box, "quitSave")->click();
        QCOMPARE(terminate.count(), 1);

        // Written to printers.json and handed to the queue installer with
        // the queue it had (none).
        QCOMPARE(store_->document().printers.at(1).name, std::string("Shelf 2"));
        QCOMPARE(installer_.installs.size(), std::size_t(1));
        QCOMPARE(installer_.installs[0].first.name, std::string("Shelf 2"));
        QCOMPARE(installer_.installs[0].second, std::string());
        // The installer's outcome is recorded on the main thread.
        QTRY_VERIFY(printer(QStringLiteral("B"))->installed());
        QCOMPARE(printer(QStringLiteral("B"))->installedQueueName(), QStringLiteral("Shelf 2_queue"));
        QVERIFY(store_->document().printers.at(1).installed);
        QVERIFY(unappliedPrinters(context(), services()).empty());
    }

    void discardTakesTheFileValuesBack() {
        printer(QStringLiteral("A"))->setName(QStringLiteral("Desk 2"));
        auto list = unappliedPrinters(context(), services());
        QCOMPARE(names(list), QString::fromLatin1("Desk 2"));
        list[0].revertChanges();
        QCOMPARE(printer(QStringLiteral("A"))->name(), QStringLiteral("Desk"));
        QVERIFY(installer_.installs.empty());
        QVERIFY(unappliedPrinters(context(), services()).empty());

        // A printer the file does not hold yet goes when discarded.
        PrinterSettings* added = PrinterSettings::initNewPrinter(QStringLiteral("New"));
        QVERIFY(context().insert(added));
        added->setDeviceURI(QStringLiteral("/tmp/new"));
        list = unappliedPrinters(context(), services());
        QCOMPARE(names(list), QString::fromLatin1("New"));
        const QString id = added->id();
        list[0].revertChanges();
        QVERIFY(!printer(id));
    }

    void aPrinterWrittenElsewhereAndOnlyLookedAtHasNothingUnapplied() {
        // Records the app did not write: by hand with a few keys, and by the
        // shared model with every key at its default.
        using brevanto::json::Json;
        const Json size = {{"name", "4 x 6"}, {"width", 10160}, {"height", 15240}};
        const Json handWritten = {{"printers", Json::array({
            {{"id", "H"}, {"name", "Hand"}, {"connectionType", "RawToFile"}, {"deviceURI", "/tmp/hand"}},
            {{"id", "M"}, {"name", "Minimal"}},
            {{"id", "K"}, {"name", "Kids"}, {"connectionType", "Network"}, {"deviceURI", "socket://10.0.0.9:9100"},
             {"sizes", Json::array({size})},
             {"extractions", Json::array({{{"name", "Cut"}, {"paperWidth", 21000}, {"paperHeight", 29700}, {"labelSize", size}}})},
             {"actions", Json::array({{{"id", "A1"}, {"name", "Stamp"}, {"type", "watermark"}}, {{"type", "watermark"}}})}},
        })}};
        Json everything;
        {
            PrinterConfig full;
            full.id = "S";
            full.name = "Server";
            full.sizes = {brevanto::model::LabelSizeConfig{}};
            full.sizes[0].name = "2 x 1";
            full.extractions = {brevanto::model::LabelExtractionConfig{}};
            everything = {{"printers", Json::array({full.toJSON()})}};
        }
        for (const Json& text : {handWritten, everything}) {
            cleanup();
            home_ = std::make_unique<test::AppTestHome>();
            store_ = std::make_unique<ConfigStore>(std::vector<std::string>{"Brevanto", std::string(brevanto::model::Edition::folderName)},
                                                   "printers.json");
            std::filesystem::create_directories(store_->fileURL().parent_path());
            std::ofstream(store_->fileURL()) << text.dump();
            container_ = openModelContainer(home_->configurationDirectory() / "utility.store");
            QVERIFY(ConfigImporter::restore(context(), *store_) > 0);
            const auto document = store_->documentView();
            for (const PrinterConfig& written : document->printers) {
                PrinterSettings* p = printer(QString::fromStdString(written.id));
                QVERIFY(p);
                // The keys whose values come back otherwise, for the message.
                const Json made = p->makeConfig().toJSON(), was = written.toJSON();
                std::string differing = written.id + ":";
                for (auto it = was.begin(); it != was.end(); ++it)
                    if (made.value(it.key(), Json()) != it.value()) differing += " " + it.key();
                QVERIFY2(!p->hasUnappliedChanges(*document), differing.c_str());
            }
        }
        // A child's values are still compared.
        PrinterSettings* server = printer(QStringLiteral("S"));
        server->sizes().front()->setName(QStringLiteral("3 x 1"));
        QVERIFY(server->hasUnappliedChanges(*store_->documentView()));
    }

    void answersForAPrinterThatWentMeanwhileDoNothing() {
        printer(QStringLiteral("A"))->setName(QStringLiteral("Desk 2"));
        auto list = unappliedPrinters(context(), services());
        QCOMPARE(list.size(), std::size_t(1));
        QPointer<PrinterSettings> gone(printer(QStringLiteral("A")));
        context().remove(gone);
        QVERIFY(context().save().has_value());
        QTRY_VERIFY(gone.isNull());
        list[0].applyChanges();
        list[0].revertChanges();
        QVERIFY(installer_.installs.empty());
        QCOMPARE(store_->document().printers.size(), std::size_t(2)); // the file is as it was
    }
};

QTEST_MAIN(UnappliedPrintersTest)
#include "tst_UnappliedPrinters.moc"
