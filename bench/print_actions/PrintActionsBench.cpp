// The editors' frames while the user drags (target under 16 ms each): the
// watermark moved over an A4 sample page drawn at 2×, the change going
// through the draft and the whole sheet repainted; the same for a region's
// destination in the region editor. And the backdrop the region editor
// builds when the selection changes, with 10 regions before the selected one.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstdlib>
#include <filesystem>

#include "BrevantoPrintUtility/actions/ActionsEditorController.h"
#include "BrevantoPrintUtility/actions/BeforeActionsPreview.h"
#include "BrevantoPrintUtility/actions/PageImage.h"
#include "BrevantoPrintUtility/actions/RegionEditorSheet.h"
#include "BrevantoPrintUtility/actions/WatermarkEditorSheet.h"
#include "BrevantoPrintUtility/model/ModelContainer.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

// The argument storage is static because QApplication refers to it for as long as it exists. The
// instance is made on the first call and never deleted.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_print_actions";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// The first call also points HOME and XDG_DATA_HOME at the new folder, replacing earlier values.
// Anything that looks them up before that call would still find the user's own directories, so
// call this before opening a store or settings.
const std::filesystem::path& folder() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/bench-print-actions-XXXXXX";
        std::filesystem::path d(::mkdtemp(pattern));
        ::setenv("HOME", d.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (d / "data").c_str(), 1);
        return d;
    }();
    return dir;
}

// An A4 page with bars and blocks, as a sample page.
QString a4Page() {
    // The file is drawn once and then reused. The folder is new in each process, so a file found
    // here comes from this run.
    const auto file = folder() / "a4.pdf";
    if (!std::filesystem::exists(file)) {
        const std::string pdf = pdf::fixtures::makePDF({pdf::fixtures::PageSpec{595, 842, [](cairo_t* cr, int) {
            for (int i = 0; i < 30; ++i) {
                cairo_set_source_rgb(cr, (i % 3) / 3.0, (i % 5) / 5.0, 0.6);
                // The bars step through five columns while each lies 25 points below the last. The
                // final one starts at 430, 755 and ends at 520, 773, within the 595 × 842 point
                // page.
                cairo_rectangle(cr, 30 + (i % 5) * 100, 30 + i * 25, 90, 18);
                cairo_fill(cr);
            }
        }}});
        (void)files::atomicWrite(file, pdf);
    }
    return QString::fromStdString(file.string());
}

// The order of the members matters: the printer is inserted into the container's context, and the
// controller is built from both. Destruction runs the other way, so the controller goes before the
// container.
struct Editor {
    std::unique_ptr<ModelContainer> container = openModelContainer(folder() / "utility.store");
    PrinterSettings* printer = [this] {
        auto* p = new PrinterSettings;
        p->setId(QStringLiteral("bench"));
        (void)container->mainContext().insert(p);
        return p;
    }();
    ActionsEditorController controller{container->mainContext(), *printer, {}};
};

void BM_WatermarkDragFrameA4At2x(benchmark::State& state) {
    app();
    Editor editor;
    QImage stamp(400, 200, QImage::Format_ARGB32);
    // An alpha of 200 out of 255 makes the stamp partly transparent, so drawing it has to blend
    // with the page.
    stamp.fill(QColor(200, 30, 60, 200));
    const QString stampFile = QString::fromStdString((folder() / "stamp.png").string());
    stamp.save(stampFile);
    WatermarkEditorSheet sheet(&editor.controller, {});
    sheet.show();
    sheet.importChosenImage(stampFile);
    sheet.loadPreviewPage(a4Page());
    // Handles the events that showing and loading have queued, so they are not left to the timed
    // loop.
    QApplication::processEvents();
    QImage frame(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    sheet.render(&frame); // the page scaled once, as on screen
    int step = 0;
    for (auto _ : state) {
        // The offset runs from 0 to 58.5 across and from 0 to 28.8 down. The two cycles of 40 and
        // 25 steps meet again after 200 frames, and no two frames in a row share an offset.
        sheet.moveBy(QPointF((step % 40) * 1.5, (step % 25) * 1.2));
        ++step;
        sheet.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Called once after the loop, so the frames belong to one move and the cost of ending it is
    // not timed.
    sheet.endMove();
}
BENCHMARK(BM_WatermarkDragFrameA4At2x)->Unit(benchmark::kMillisecond);

// Sources step right and down while destinations step left and down. For the last region, i = 9,
// the source is at 0.77, 0.68 and the destination at 0.13, 0.55. With the sizes added, the values
// stay below 1.
std::vector<model::MoveRegion> tenRegions() {
    std::vector<model::MoveRegion> regions;
    for (int i = 0; i < 10; ++i) {
        model::MoveRegion r;
        r.srcX = 0.05 + 0.08 * i;
        r.srcY = 0.05 + 0.07 * i;
        r.srcW = 0.1;
        r.srcH = 0.08;
        r.dstX = 0.85 - 0.08 * i;
        r.dstY = 0.1 + 0.05 * i;
        regions.push_back(r);
    }
    return regions;
}

void BM_RegionDestinationDragFrameA4At2x(benchmark::State& state) {
    app();
    Editor editor;
    // The regions go into the draft before the sheet is built, so that index 9 exists when it is
    // selected below.
    editor.controller.edit([](ActionDraft& d) { d.rgnRegions = tenRegions(); });
    RegionEditorSheet sheet(&editor.controller, {});
    sheet.show();
    sheet.loadPage(a4Page());
    // Selects the last region, which leaves nine before it.
    sheet.select(9);
    QApplication::processEvents();
    QImage frame(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    sheet.render(&frame);
    int step = 0;
    for (auto _ : state) {
        // The horizontal offset is negative, so the destination is dragged left, by up to 58.5,
        // and down by up to 28.8.
        sheet.dragDestination(QPointF(-(step % 40) * 1.5, (step % 25) * 1.2));
        ++step;
        sheet.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    sheet.endDestinationDrag();
}
BENCHMARK(BM_RegionDestinationDragFrameA4At2x)->Unit(benchmark::kMillisecond);

void BM_BackdropWith10Regions(benchmark::State& state) {
    app();
    // The page is loaded once, outside the timing. Each iteration then builds a backdrop from the
    // same image and the same ten regions.
    auto page = loadPageImage(a4Page());
    const auto regions = tenRegions();
    for (auto _ : state) {
        QImage backdrop = previewRegionMoves(page->image, regions);
        benchmark::DoNotOptimize(backdrop.constBits());
    }
}
BENCHMARK(BM_BackdropWith10Regions)->Unit(benchmark::kMillisecond);

} // namespace
