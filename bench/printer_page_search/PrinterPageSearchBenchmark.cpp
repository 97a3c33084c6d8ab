// One keystroke in the settings page's search field with the whole form
// built: the text changes, the search runs over every section and row, the
// form shows and hides them, and the page paints into an image of its size.
// A frame is 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdlib>
#include <memory>
#include <string>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/printerpage/PrinterDetailsView.h"
#include "platform/usb/fake/FakeUSBBackend.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

QApplication& application() {
    static int argc = 3;
    static char name[] = "bench_printer_page_search";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

struct NoBrowser final : model::ServiceBrowserHandle {};

// Nothing is saved, but the page reads printers.json: a home of its own.
void temporaryHome() {
    static char folder[] = "/tmp/bench-printer-page-XXXXXX";
    static const bool made = [] {
        if (!::mkdtemp(folder)) return false;
        ::setenv("HOME", folder, 1);
        ::setenv("XDG_DATA_HOME", (std::string(folder) + "/.local/share").c_str(), 1);
        return true;
    }();
    (void)made;
}

struct PageFixture {
    std::unique_ptr<ModelStore> store = std::move(ModelStore::openInMemory().value());
    ModelContext context{*store};
    PrinterSettings* printer = PrinterSettings::initNewPrinter("Bench");
    std::unique_ptr<PrinterDetailsView> view;

    explicit PageFixture(PrinterSettings::ConnectionType type) {
        context.insert(printer);
        printer->setConnectionType(type);
        printer->setDeviceURI(type == PrinterSettings::ConnectionType::PDF ? "PDF" : "10.0.0.5");
        PrinterPageServices services;
        services.usbBackend = std::make_shared<usb::FakeUSBBackend>();
        services.bonjourBrowsers = [](const std::string&, auto, auto) {
            return std::unique_ptr<model::ServiceBrowserHandle>(new NoBrowser);
        };
        view = std::make_unique<PrinterDetailsView>(*printer, context, services);
        view->resize(860, 900);
        view->show();
        QApplication::processEvents();
    }
};

// Typing "darkness" letter by letter, then clearing it, over and over: each
// iteration is one keystroke and one paint.
void keystroke(benchmark::State& state, PrinterSettings::ConnectionType type) {
    temporaryHome();
    application();
    PageFixture page(type);
    QPixmap frame(page.view->size());
    const QString word = QStringLiteral("darkness");
    int at = 0;
    for (auto _ : state) {
        page.view->searchField()->setText(at == int(word.size()) ? QString() : word.left(at + 1));
        at = (at + 1) % (int(word.size()) + 1);
        page.view->render(&frame);
        benchmark::DoNotOptimize(frame.cacheKey());
    }
}

} // namespace

BENCHMARK_CAPTURE(keystroke, network, PrinterSettings::ConnectionType::Network)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(keystroke, pdf, PrinterSettings::ConnectionType::PDF)->Unit(benchmark::kMillisecond);
