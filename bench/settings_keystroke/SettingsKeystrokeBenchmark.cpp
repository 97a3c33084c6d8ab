// One change of an approved device's name, which rewrites printers.json: the
// reading that checks the document still decodes, then the store's read,
// change and atomic write (with its fsyncs), on a document of about 0.5 MB
// (20 printers with many sizes and print actions). It takes longer than a
// frame (16 ms), which is why the name is written when its field commits
// rather than at every keystroke.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <filesystem>

#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "shared-model/ConfigStore.h"

using namespace brevanto;

namespace {

struct Fixture {
    std::filesystem::path dir;
    std::unique_ptr<model::ConfigStore> store;
    std::size_t bytes = 0;

    Fixture() {
        char pattern[] = "/tmp/bench-keystroke-XXXXXX";
        dir = ::mkdtemp(pattern);
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        store = std::make_unique<model::ConfigStore>(std::vector<std::string>{"Brevanto", "BrevantoPrintColour"},
                                                     "printers.json");
        model::PrinterConfigDocument doc;
        for (int p = 0; p < 20; ++p) {
            model::PrinterConfig printer;
            printer.id = "printer-" + std::to_string(p);
            printer.name = "Warehouse printer " + std::to_string(p);
            for (int s = 0; s < 80; ++s) {
                model::LabelSizeConfig size;
                size.name = "Label " + std::to_string(s) + " × " + std::to_string(s + 10) + " mm";
                printer.sizes.push_back(size);
            }
            for (int a = 0; a < 30; ++a) {
                model::PrintActionConfig action;
                action.name = "Save a copy " + std::to_string(a);
                action.parameters = {{"folder", "/home/user/Archive/Labels/" + std::to_string(a)},
                                     {"mode", "single"},
                                     {"regions", std::string(120, 'r')}};
                printer.actions.push_back(action);
            }
            doc.printers.push_back(printer);
        }
        model::AllowedDevice device;
        device.mac = "A4:83:E7:01:02:03";
        doc.allowedDevices = {device};
        (void)store->save(doc);
        bytes = std::filesystem::file_size(store->fileURL());
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
};

void BM_DeviceNameKeystroke(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    Fixture f;
    utility::DevicesController devices(*f.store);
    devices.reloadDevices();
    QString typed;
    for (auto _ : state) {
        typed += QLatin1Char('a' + static_cast<char>(typed.size() % 26));
        devices.setDeviceName(0, typed);
    }
    state.counters["document_bytes"] = static_cast<double>(f.bytes);
}
// The write runs on the store's queue while the main thread waits: wall time.
BENCHMARK(BM_DeviceNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

} // namespace
