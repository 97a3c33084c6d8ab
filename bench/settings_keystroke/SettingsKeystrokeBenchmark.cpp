// One change of an approved device's name, which rewrites printers.json: the
// reading that checks the document still decodes, then the store's read,
// change and atomic write (with its fsyncs), on a document of about 0.5 MB
// (20 printers with many sizes and print actions). It takes longer than a
// frame (16 ms), which is why the name is written when its field commits
// rather than at every keystroke.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QString>

#include "BrevantoPrintUtility/settings/DevicesController.h"
#include "bench/support/LargeConfigStore.h"

using namespace brevanto;

namespace {

// The store's document with one approved device to rename.
model::PrinterConfigDocument documentWithADevice() {
    model::PrinterConfigDocument doc = benchsupport::largeConfigDocument();
    model::AllowedDevice device;
    device.mac = "A4:83:E7:01:02:03";
    doc.allowedDevices = {device};
    return doc;
}

void BM_DeviceNameKeystroke(benchmark::State& state) {
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name};
    QCoreApplication app(argc, argv);
    benchsupport::LargeConfigStore f(documentWithADevice());
    utility::DevicesController devices(*f.store);
    devices.reloadDevices();
    const std::string id = devices.allowedDevices().front().id;
    QString typed;
    for (auto _ : state) {
        typed += QLatin1Char('a' + static_cast<char>(typed.size() % 26));
        devices.setDeviceName(id, 0, typed);
    }
    state.counters["document_bytes"] = static_cast<double>(f.bytes);
}
// The write runs on the store's queue while the main thread waits: wall time.
BENCHMARK(BM_DeviceNameKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);

} // namespace
