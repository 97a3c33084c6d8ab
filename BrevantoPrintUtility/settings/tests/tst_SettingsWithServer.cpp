// The settings tabs with the print server itself running on the same home:
// a folder added in the Watched Folders tab prints what is dropped into it,
// and a held job of a device approved in the Devices tab prints within the
// server's watcher tick.
#include <QtTest>

#include <fstream>

#include "BrevantoPrintServer/testsupport/RunningServer.h"
#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "BrevantoPrintUtility/settings/WatchedFoldersController.h"
#include "BrevantoPrintUtility/settings/tests/SettingsTestSupport.h"
#include "platform/pdf/tests/PDFFixtures.h"

using namespace brevanto::utility;
using namespace std::chrono_literals;
using brevanto::server::testsupport::RunningServer;
using brevanto::server::testsupport::waitFor;
namespace fs = std::filesystem;

namespace {

// The error_code form of the iterator makes a missing or unreadable folder give an empty list
// instead of an exception. Subfolders are left out.
std::vector<fs::path> filesIn(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) out.push_back(e.path());
    return out;
}

std::string readAll(const fs::path& p) { return brevanto::files::readFile(p).value_or(std::string()); }

} // namespace

// One home, one server and one output folder serve both tests, so what a test leaves in printed_
// is seen by the next. The second waits for exactly one file there, which holds because the first
// removes its own output.
class SettingsWithServerTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SettingsTestHome> home_;
    // Declared after home_, so it is destroyed before the home it runs on, even where
    // cleanupTestCase() is not reached.
    std::unique_ptr<RunningServer> server_;
    fs::path printed_;

private Q_SLOTS:
    // The document with its one printer is written before the server starts, so the server finds
    // it from the outset.
    void initTestCase() {
        home_ = std::make_unique<test::SettingsTestHome>();
        test::resetTranslator();
        printed_ = home_->path() / "printed";
        fs::create_directories(printed_);
        brevanto::model::PrinterConfig printer = test::printer("labels", "Warehouse Labels");
        // With this connection type a job ends as a file in the deviceURI folder, which is how the
        // tests see what was printed.
        printer.connectionType = "RawToFile";
        printer.deviceURI = printed_.string();
        printer.language = "ZPL";
        brevanto::model::PrinterConfigDocument doc;
        doc.printers = {printer};
        home_->write(doc);
        server_ = std::make_unique<RunningServer>(SERVER_PATH);
        QVERIFY2(server_->port() > 0, server_->output().c_str());
        // An open port does not show that the folder watcher runs, so its log line is awaited as
        // well.
        QVERIFY(waitFor([&] { return server_->output().find("[Watch] folder watcher started") != std::string::npos; },
                        10s));
    }
    void cleanupTestCase() { server_.reset(); }

    void aFolderAddedInTheTabPrints() {
        const fs::path drop = home_->path() / "Drop";
        fs::create_directories(drop);
        WatchedFoldersController folders(home_->store());
        folders.loadFromDocument();
        folders.addFolder();
        QCOMPARE(folders.folders()[0].printerID, std::string("labels"));
        // The path is committed before the file is dropped. From here the server has to learn of
        // the folder from the stored document, as the controller has no other link to it.
        folders.commitPath(0, QString::fromStdString(drop.string()));
        const std::string zpl = "^XA\n^FO40,40^A0N,30,30^FDFrom the settings^FS\n^XZ\n";
        std::ofstream(drop / "label.zpl", std::ios::binary) << zpl;
        // A new folder moves its files to "Printed" after printing, so the moved file is the sign
        // that the job is done and the output can be counted without a further wait.
        QVERIFY2(waitFor([&] { return fs::exists(drop / "Printed" / "label.zpl"); }, 20s), server_->output().c_str());
        const auto out = filesIn(printed_);
        QCOMPARE(out.size(), std::size_t(1));
        QCOMPARE(readAll(out[0]), zpl);
        // Emptied so that the check below, and the count of one in the next test, see new output
        // alone.
        fs::remove(out[0]);
        // Switched off in the tab, the folder is left alone.
        folders.updateFolder(0, [](brevanto::model::WatchedFolderConfig& f) { f.enabled = false; });
        std::ofstream(drop / "later.zpl", std::ios::binary) << zpl;
        // Nothing happens that could be waited for, so the test sleeps for longer than the 2500 ms
        // that the next test takes as a watcher tick.
        std::this_thread::sleep_for(4500ms);
        QVERIFY(fs::exists(drop / "later.zpl"));
        QVERIFY(filesIn(printed_).empty());
    }

    void aDeviceApprovedInTheTabGetsItsHeldJobPrinted() {
        // A job held for a device the server does not know, as its IPP service stores it.
        brevanto::model::HeldJob job;
        job.jobName = "Shipping label";
        job.mac = "A4:83:E7:0A:0B:0C";
        job.ip = "192.168.77.23";
        job.userName = "Ann's iPhone";
        job.printerID = "labels";
        job.documentFile = job.id + ".pdf";
        const std::string pdf = brevanto::pdf::fixtures::makePDF({brevanto::pdf::fixtures::PageSpec{
            288, 432, [](cairo_t* cr, int) { brevanto::pdf::fixtures::drawLines(cr, {"SHIP TO", "Dock 4"}, 14); }}});
        QVERIFY(home_->store().saveHeldJob(job, pdf));

        // The controller and the server share nothing but the store: the controller lists the
        // device from the held job, and the approval it writes is what lets the server release
        // that job.
        DevicesController devices(home_->store());
        devices.appear();
        // The QTRY macros keep the event loop running while they wait, so the controller's own
        // updates can arrive.
        QTRY_COMPARE_WITH_TIMEOUT(devices.pendingDevices().size(), std::size_t(1), 10000);
        // A watcher tick passes: still held.
        std::this_thread::sleep_for(2500ms);
        QCOMPARE(home_->store().heldJobs().size(), std::size_t(1));
        devices.approveDevice(devices.pendingDevices()[0].id);
        QVERIFY2(waitFor([&] { return filesIn(printed_).size() == 1; }, 10s), server_->output().c_str());
        // The job went in as a PDF and the printer's language is ZPL, so a "^XA" in the output
        // shows that it was converted.
        QVERIFY(readAll(filesIn(printed_)[0]).find("^XA") != std::string::npos);
        // Waited for separately, since the output file can appear before the job has left the
        // store.
        QVERIFY(waitFor([&] { return home_->store().heldJobs().empty(); }, 5s));
        // The tab's refresh sees the released job go.
        QTRY_VERIFY_WITH_TIMEOUT(devices.heldJobs().empty(), 5000);
        QVERIFY(server_->output().find("[Access] releasing held job " + job.id) != std::string::npos);
    }
};

QTEST_MAIN(SettingsWithServerTest)
#include "tst_SettingsWithServer.moc"
