// Writes the documents both roads print in the side-by-side run: the 4 × 6 in
// shipping label the other benchmarks use, the same label with real symbols
// (a Code 128 and a QR code drawn as vectors), and A4 office documents of 10
// and 50 pages (a heading, a page of text and a barcode on each page); and in
// corpus/ the shipping labels of the barcode corpus, which corpus_compare.py
// prints on two builds to show that they print the same.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/LabelCorpus.h"
#include "bench/support/OfficeDocument.h"
#include "platform/files/Files.h"
#include "platform/graphics/BarcodeSymbols.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFWriter.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace fs = std::filesystem;
using namespace brevanto::pdf::fixtures;
using brevanto::benchsupport::a4Document;

namespace {

constexpr double labelHeight = 432;

// The symbol's dark modules as filled squares of `module` points, its top
// left corner at (x, top) from the page's top left; a linear symbol's one
// row `height` points tall.
void drawSymbol(brevanto::pdf::PDFWriter& page, brevanto::graphics::BarcodeKind kind, const std::string& message,
                double x, double top, double module, double height = 0) {
    const auto symbol = brevanto::graphics::encodeBarcode(
        kind, {reinterpret_cast<const std::uint8_t*>(message.data()), message.size()});
    if (!symbol) return;
    const double rowHeight = height > 0 ? height : module;
    for (int row = 0; row < symbol->height; ++row)
        for (int col = 0; col < symbol->width; ++col)
            if (symbol->row(row)[col] == 0)
                page.fillRect(x + col * module, labelHeight - top - (row + 1) * rowHeight, module, rowHeight, 0);
}

// The shipping label with real symbols: a Code 128 of its tracking number
// over the bars that read as nothing, and a QR code of its tracking link
// beside the address.
std::optional<std::string> barcodeLabelPDF() {
    using brevanto::graphics::BarcodeKind;
    const auto label = brevanto::pdf::Document::open(shippingLabelPDF());
    auto page = brevanto::pdf::PDFWriter::make(288, labelHeight);
    if (!label || !page) return std::nullopt;
    page->beginPage();
    page->drawPage(*label, 0);
    page->fillRect(26, labelHeight - 345, 200, 100, 1);
    drawSymbol(*page, BarcodeKind::code128, "1Z999AA10123456784", 30, 250, 1.0, 70);
    drawSymbol(*page, BarcodeKind::qr, "https://example.com/track/1Z999AA10123456784", 185, 70, 2.5);
    page->endPage();
    return page->finish();
}

bool write(const fs::path& path, const std::string& bytes) {
    if (brevanto::files::atomicWrite(path, bytes, 0644)) return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool ok = write(folder / "label-4x6.pdf", shippingLabelPDF()) &&
                    write(folder / "label-4x6-barcodes.pdf", barcodeLabelPDF().value_or("")) && write(folder / "a4-10.pdf", a4Document(10)) &&
                    write(folder / "a4-50.pdf", a4Document(50));
    if (!ok) return 1;
    fs::create_directories(folder / "corpus", ec);
    const auto corpus = brevanto::benchsupport::corpus::labelCorpus(folder / "corpus");
    if (corpus.empty()) {
        std::fprintf(stderr, "the barcode corpus could not be made (is zint installed?)\n");
        return 1;
    }
    for (const auto& page : corpus)
        if (!write(folder / "corpus" / (page.name + ".pdf"), page.pdf)) return 1;
    fs::remove(folder / "corpus" / "datamatrix.png", ec);
    return 0;
}
