// The icon sheets' work per user step, each to fit a 16 ms frame: the
// editor's preview drawn at 96 px for each step of the size slider (a system
// symbol, a pack glyph and a picture), the whole sheet brought up to date
// for that step, and the symbol picker filtering every source per keystroke,
// with and without the grid laying out its rows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QListView>

#include "BrevantoPrintUtility/icons/PrinterIcon.h"
#include "BrevantoPrintUtility/icons/sheets/IconEditorSheet.h"
#include "BrevantoPrintUtility/icons/sheets/SymbolPickerSheet.h"
#include "BrevantoPrintUtility/model/PrinterIconWriter.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"

using namespace brevanto::utility;

namespace {

void styled(PrinterSettings& p, const QString& symbol) {
    p.setIconSymbol(symbol);
    p.setIconStyle(QStringLiteral("roundedSquare"));
    p.setIconGradient(true);
    p.setIconShadow(true);
    p.setIconColor({1, 1, 1});
}

void previewPerSliderStep(benchmark::State& state, const QString& symbol, bool picture) {
    PrinterSettings printer;
    styled(printer, symbol);
    if (picture) {
        QImage photo(1600, 1200, QImage::Format_RGB32);
        photo.fill(QColor(30, 120, 200));
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG");
        printer.setIconImage(jpeg);
        printer.setIconImageTemplate(true);
    }
    qint64 scale = 10;
    for (auto _ : state) {
        printer.setIconScale(scale);
        scale = scale >= 148 ? 10 : scale + 1;
        QImage icon = renderPrinterIcon(printer, 96);
        benchmark::DoNotOptimize(icon.constBits());
    }
}

void BM_PreviewPerSliderStep_SystemSymbol(benchmark::State& state) {
    previewPerSliderStep(state, QStringLiteral("printer.fill"), false);
}
void BM_PreviewPerSliderStep_PackGlyph(benchmark::State& state) {
    previewPerSliderStep(state, QStringLiteral("tabler:printer"), false);
}
void BM_PreviewPerSliderStep_TemplatePhoto(benchmark::State& state) {
    previewPerSliderStep(state, QString(), true);
}
BENCHMARK(BM_PreviewPerSliderStep_SystemSymbol)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPerSliderStep_PackGlyph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPerSliderStep_TemplatePhoto)->Unit(benchmark::kMillisecond);

class NoWriter final : public PrinterIconWriter {
public:
    void writeIconFiles(const PrinterSettings&) override {}
};

// The slider's step through the controller: the printer changes, the sheet
// reads every row again and draws the preview.
void BM_EditorSheetPerSliderStep(benchmark::State& state) {
    PrinterSettings printer;
    styled(printer, QStringLiteral("tabler:printer"));
    NoWriter writer;
    IconEditorSheet sheet(printer, writer);
    sheet.show();
    QApplication::processEvents();
    double value = 10;
    for (auto _ : state) {
        sheet.controller().setSliderValue(value);
        value = value >= 148 ? 10 : value + 1;
    }
}
BENCHMARK(BM_EditorSheetPerSliderStep)->Unit(benchmark::kMillisecond);

// Typing "printer" into the search over all sources and deleting it again,
// one keystroke per iteration.
void pickerPerKeystroke(benchmark::State& state, bool withGrid) {
    SymbolPickerSheet sheet(QStringLiteral("printer.fill"));
    if (withGrid) {
        sheet.show();
        QApplication::processEvents();
    }
    sheet.controller().setLibrary(QStringLiteral("All"));
    QLineEdit* search = sheet.findChild<QLineEdit*>(QStringLiteral("symbolPickerSearch"));
    const QString word = QStringLiteral("printer");
    QStringList steps;
    for (qsizetype n = 1; n <= word.size(); ++n) steps << word.left(n);
    for (qsizetype n = word.size() - 1; n >= 0; --n) steps << word.left(n);
    qsizetype i = 0;
    for (auto _ : state) {
        search->setText(steps[i]);
        i = (i + 1) % steps.size();
        if (withGrid) QApplication::processEvents(); // the grid's delayed layout and paint
    }
    state.counters["rows"] = double(symbolPickerEntries().size());
}
void BM_PickerFilterPerKeystroke_AllSources(benchmark::State& state) {
    pickerPerKeystroke(state, false);
}
void BM_PickerFilterPerKeystroke_WithGrid(benchmark::State& state) {
    pickerPerKeystroke(state, true);
}
BENCHMARK(BM_PickerFilterPerKeystroke_AllSources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickerFilterPerKeystroke_WithGrid)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
