// Labels per second for a 20-field ZPL label interpreted and rendered into
// its grey bitmap, at 203 and 300 dpi; and the two halves apart.
#include <benchmark/benchmark.h>

#include <string>

#include "BrevantoPrintServer/conversion/RawLabelDrawing.h"
#include "BrevantoPrintServer/conversion/ZPLInterpreter.h"

namespace {

using namespace brevanto::server;

// A shipping label: ten texts, a Code 128, a Code 39, a QR symbol, a PDF417,
// and six lines and boxes.
const std::string& shippingLabel() {
    // Built once, on the first call, so the returned reference stays valid and later iterations
    // pay nothing for the text. ^PW812 and ^LL1218 are dots: at 203 dpi, 812 / 203 = 4 and 1218 /
    // 203 = 6 inches.
    static const std::string zpl =
        "^XA^PW812^LL1218\n"
        "^FO30,30^GB752,1158,4^FS\n"
        "^FO50,50^A0N,40,40^FDBrevanto Distribution^FS\n"
        "^FO50,100^A0N,28,28^FDUnit 4, Harbour Road^FS\n"
        "^FO50,135^A0N,28,28^FDPortsmouth PO1 3AX^FS\n"
        "^FO30,180^GB752,0,3^FS\n"
        "^FO50,200^A0N,30,30^FDSHIP TO:^FS\n"
        "^FO50,240^A0N,44,44^FDMaker's Workshop Ltd^FS\n"
        "^FO50,295^A0N,36,36^FD17 Canal Street^FS\n"
        "^FO50,340^A0N,36,36^FDManchester M1 3HE^FS\n"
        "^FO30,400^GB752,0,3^FS\n"
        "^FO60,430^BY3^BCN,160,Y^FD00340123450000012345^FS\n"
        "^FO30,660^GB752,0,3^FS\n"
        "^FO50,690^BQN,2,6^FDQA,https://brevanto.example/t/12345^FS\n"
        "^FO420,700^A0N,30,30^FDWeight: 2.4 kg^FS\n"
        "^FO420,750^A0N,30,30^FDParcel 1 of 1^FS\n"
        "^FO420,800^GB300,120,2^FS\n"
        "^FO50,960^B7N,6,2^FDBrevanto parcel 12345 route 7 bay 3^FS\n"
        "^FO60,1080^BY2^B3N,N,60^FDLOT-42^FS\n"
        "^FO600,1100^GB150,60,60^FS\n"
        "^XZ\n";
    return zpl;
}

// Parsing, scaling and rendering all sit inside the timed loop. Subtracting interpretOnly's time
// from the 203 dpi run leaves roughly the scaling and rendering share.
void interpretAndRender(benchmark::State& state) {
    const std::int64_t dpi = state.range(0);
    for (auto _ : state) {
        // The label's coordinates are written for 203 dpi, so parsing stays at 203 in both runs
        // and only the scaling below takes the run's resolution.
        auto label = parseZPL(shippingLabel(), 203, 203);
        const RawLabel scaled = label->scaled(dpi, dpi);
        auto image = renderRawLabelImage(scaled.widthDots, scaled.heightDots, scaled.elements);
        // Keeps the compiler from dropping the rendering because nothing reads the image.
        benchmark::DoNotOptimize(image);
    }
    // One iteration is one label, and kIsRate divides the count by the measured time: 500
    // iterations in 2 s show as 250.
    state.counters["labels/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(interpretAndRender)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

void interpretOnly(benchmark::State& state) {
    // The resolution comes from the registered argument, 203, which matches the fixed parse above.
    for (auto _ : state) benchmark::DoNotOptimize(parseZPL(shippingLabel(), state.range(0), state.range(0)));
    state.counters["labels/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// Reported in microseconds, while interpretAndRender reports milliseconds; convert before
// comparing the two.
BENCHMARK(interpretOnly)->Arg(203)->Unit(benchmark::kMicrosecond);

} // namespace
