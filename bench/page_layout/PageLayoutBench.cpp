// The label finder's time on the pages shops print (target under 300 ms),
// its time and peak memory on a page just under the pixel cap, and one frame
// of a grid drag (target under 16 ms): the drag's change through the layout
// controller, the diagram's new input and its repaint at 800 × 700 points over
// a page picture with 144 labels, and the whole editor's frame of it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <cstdlib>
#include <filesystem>

#include "BrevantoPrintUtility/pagelayout/LabelPDFIntake.h"
#include "BrevantoPrintUtility/pagelayout/PDFPageAnalysis.h"
#include "BrevantoPrintUtility/pagelayout/PageDiagramWidget.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutController.h"
#include "BrevantoPrintUtility/pagelayout/PageLayoutEditorView.h"
#include "BrevantoPrintUtility/pagelayout/tests/LabelPDFFixtures.h"
#include "bench/support/PeakMemory.h"

using namespace brevanto;
using namespace brevanto::utility;

namespace {

// Every fixture of a run goes into one folder, made on the first call by the static initialiser.
// The pattern has to be a writable array because mkdtemp replaces its six X characters in place.
std::filesystem::path fixture(const std::string& name, const std::string& bytes) {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/bench-pagelayout-XXXXXX";
        return std::filesystem::path(::mkdtemp(pattern));
    }();
    return fixtures::writeFixture(dir, name, bytes);
}

// The size asked for, 101.6 × 152.4 mm, is a 4 × 6 inch label. Each iteration starts again from
// the path, while writing the fixture stays with the caller, outside the timed loop. A page whose
// analysis yields no label is reported as an error, so a quick failure can't pass for a good time.
void findOn(benchmark::State& state, const std::filesystem::path& file) {
    for (auto _ : state) {
        auto analysis = PDFPageAnalysis::analyse(file, 101.6, 152.4);
        if (!analysis || !analysis->label) state.SkipWithError("no label found");
        benchmark::DoNotOptimize(analysis);
    }
}

void BM_FindLabelA4(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count;
    // static keeps the file from being written again. Passing the height as the width makes the
    // page landscape: the outlines run from 20 to 121.6 mm and from 150 to 251.6 mm, which an
    // upright A4 page, 210 mm wide, could not hold.
    static const auto file = fixture("a4.pdf", fixtures::outlinesPDF(fixtures::a4H, fixtures::a4W,
                                                                     {{20, 30, 101.6, 152.4}, {150, 30, 101.6, 152.4}}));
    findOn(state, file);
}
BENCHMARK(BM_FindLabelA4)->Unit(benchmark::kMillisecond);

// One label close to the middle of an upright Letter page: (215.9 − 101.6) / 2 is 57.15 mm from
// the left and (279.4 − 152.4) / 2 is 63.5 mm from the top.
void BM_FindLabelLetter(benchmark::State& state) {
    static const auto file =
        fixture("letter.pdf", fixtures::outlinesPDF(fixtures::letterW, fixtures::letterH, {{57, 63.5, 101.6, 152.4}}));
    findOn(state, file);
}
BENCHMARK(BM_FindLabelLetter)->Unit(benchmark::kMillisecond);

// 1500 × 1599.8 mm is 7500 × 7999 pixels, 7,500 short of the cap.
void BM_FindLabelNearTheCap(benchmark::State& state) {
    // At 5 pixels per millimetre the page has 59,992,500 pixels, which puts the cap at 60,000,000.
    // A larger page size here would go past it.
    static const auto file = fixture("near-cap.pdf", fixtures::outlinesPDF(1500, 1599.8, {{700, 800, 101.6, 152.4}}));
    std::int64_t peakKiB = 0;
    for (auto _ : state) {
        // The high-water mark only rises until it is reset, so without this an iteration would
        // report the peak of an earlier one. The resident size is read next, as the base that the
        // peak is measured from.
        benchsupport::resetPeak();
        const std::int64_t before = benchsupport::statusKiB("VmRSS:");
        auto analysis = PDFPageAnalysis::analyse(file, 101.6, 152.4);
        if (!analysis || !analysis->label) state.SkipWithError("no label found");
        // The largest rise of the iterations is kept. It includes whatever the analysis still
        // holds, as the result is alive here.
        peakKiB = std::max(peakKiB, benchsupport::statusKiB("VmHWM:") - before);
        benchmark::DoNotOptimize(analysis);
    }
    state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024;
}
// The count is fixed at three, so the library doesn't repeat this large page until a minimum time
// is reached.
BENCHMARK(BM_FindLabelNearTheCap)->Unit(benchmark::kMillisecond)->Iterations(3);

// QApplication keeps using argc and argv after its constructor returns, so they are static and not
// locals of the call.
QApplication& app() {
    static int argc = 1;
    static char name[] = "bench_page_layout";
    static char* argv[] = {name, nullptr};
    // Never destroyed: it must outlive every widget the benchmarks leave.
    static QApplication* instance = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // The platform plugin is chosen during construction, so the variable must be set before
        // this. The 0 passed to setenv leaves a value already in the environment as it is.
        return new QApplication(argc, argv);
    }();
    return *instance;
}

// Arguments: labels across and down, and whether a page picture lies under them.
void BM_DiagramDragFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool withPicture = state.range(1) != 0;
    app();
    static const auto file = fixture("grid.pdf", fixtures::pagePDF(fixtures::a4W, fixtures::a4H, {}));
    // The page has no outlines; this analysis is used for its preview picture, and the layout is
    // set by hand below.
    auto analysis = PDFPageAnalysis::analyse(file, 15, 20);
    PageLayoutController controller;
    controller.setLabelSize(15, 20);
    PageLayoutModel m;
    // With 12 labels each way the grid ends at 5 + 12 × 15 + 11 × 1 = 196 mm across and 5 + 12 ×
    // 20 + 11 × 1 = 256 mm down, inside the 210 × 297 mm page.
    m.across = n, m.down = n, m.gapH = 1, m.gapV = 1, m.marginLeft = 5, m.marginTop = 5;
    controller.setLayout(m);
    if (withPicture) controller.setPreview(previewImage(analysis->preview));
    controller.setMoveLabel(PageLayoutController::moveByMargins(&controller));

    PageDiagramWidget diagram;
    diagram.resize(800, 700);
    diagram.setPreview(controller.preview());
    // Carries the controller's layout and label footprint into the diagram. It holds references to
    // both objects, so it may run only while they live.
    auto sync = [&] {
        const PageLayoutModel& l = controller.layout();
        const auto f = controller.labelFootprint();
        diagram.setInput({l.pageWidth(), l.pageHeight(), f.width, f.height, l.columns(), l.rows(), l.marginLeft,
                          l.marginTop, l.gapH, l.gapV, l.crop});
    };
    // Both objects are in one thread, so sync runs inside the signal and the diagram has its new
    // input before the frame is rendered. Naming the diagram as context ends the connection when
    // it is destroyed.
    QObject::connect(&controller, &PageLayoutController::layoutChanged, &diagram, sync);
    PageDiagramGeometry::Callbacks c;
    // This closes the circle that a frame measures: mouse move, callback, controller,
    // layoutChanged, sync, diagram.
    c.onMove = [&](double x, double y) { controller.moveLabel(x, y); };
    c.onCrop = [&](CropInsets i) { controller.setCrop(i); };
    c.onGapH = [&](double g) { controller.setGapH(g); };
    c.onGapV = [&](double g) { controller.setGapV(g); };
    diagram.setCallbacks(c);
    // The layout was set before the connection existed, so the first input is handed over by hand.
    // It has to come before labelRect is asked where the label lies.
    sync();
    QImage frame(diagram.size(), QImage::Format_ARGB32_Premultiplied);
    // Dragging the last label (no gap role) back and forth over the page.
    const QPointF start = diagram.labelRect(n > 1 ? n * n - 1 : 0).center();
    // One press and no release: all iterations are moves within a single drag.
    QMouseEvent press(QEvent::MouseButtonPress, start, diagram.mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&diagram, &press);
    int step = 0;
    for (auto _ : state) {
        // Offsets count from the press point, up to 27.3 points right and 21.6 down. The pair
        // repeats after 200 steps and differs from one step to the next, so the pointer never
        // rests between frames.
        const QPointF at = start + QPointF((step % 40) * 0.7, (step % 25) * 0.9);
        ++step;
        // A move event names no button as its cause; the held left button goes in the second
        // argument.
        QMouseEvent move(QEvent::MouseMove, at, diagram.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&diagram, &move);
        diagram.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
// The first two runs differ only in the page picture, the first and third only in the number of
// labels, so each pair shows what that part costs.
BENCHMARK(BM_DiagramDragFrame)->Unit(benchmark::kMillisecond)->Args({12, 1})->Args({12, 0})->Args({1, 1});

// The whole editor's frame of the same drag: the diagram, the settings and
// the preview strip (its cut labels in view) drawn again.
void BM_EditorDragFrame12x12(benchmark::State& state) {
    app();
    static const auto file = fixture("grid.pdf", fixtures::pagePDF(fixtures::a4W, fixtures::a4H, {}));
    auto analysis = PDFPageAnalysis::analyse(file, 15, 20);
    PageLayoutController controller;
    controller.setLabelSize(15, 20);
    PageLayoutModel m;
    m.across = 12, m.down = 12, m.gapH = 1, m.gapV = 1, m.marginLeft = 5, m.marginTop = 5;
    controller.setLayout(m);
    controller.setPreview(previewImage(analysis->preview));
    controller.setMoveLabel(PageLayoutController::moveByMargins(&controller));
    // The editor gets the controller itself, so no sync or callbacks are set up here.
    PageLayoutEditorView editor(&controller);
    editor.resize(664, 1240);
    editor.show();
    // Showing the editor and handling its pending events lets the layout settle, so that the
    // label's position is read from the final geometry.
    QApplication::processEvents();
    QImage frame(editor.size(), QImage::Format_ARGB32_Premultiplied);
    PageDiagramWidget* diagram = editor.diagram();
    // Label 143 is the last of 12 × 12, counted from 0.
    const QPointF start = diagram->labelRect(143).center();
    QMouseEvent press(QEvent::MouseButtonPress, start, diagram->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(diagram, &press);
    int step = 0;
    for (auto _ : state) {
        // The offsets are subtracted here, so the label is dragged up and to the left of where it
        // was pressed.
        const QPointF at = start - QPointF((step % 40) * 0.7, (step % 25) * 0.9);
        ++step;
        QMouseEvent move(QEvent::MouseMove, at, diagram->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(diagram, &move);
        editor.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(BM_EditorDragFrame12x12)->Unit(benchmark::kMillisecond);

} // namespace
