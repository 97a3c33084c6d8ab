// Writes the documents both roads print in the side-by-side run: the 4 × 6 in
// shipping label the other benchmarks use, and A4 office documents of 10 and
// 50 pages (a heading, a page of text and a barcode on each page).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace fs = std::filesystem;
using namespace brevanto::pdf::fixtures;

namespace {

std::string a4Document(int pageCount) {
    std::vector<std::string> lines;
    for (int i = 0; i < 48; ++i)
        lines.push_back("Line " + std::to_string(i + 1) + ": order 4711, 12 boxes, aisle 7, shelf C, checked.");
    std::vector<PageSpec> pages;
    for (int p = 0; p < pageCount; ++p)
        pages.push_back(PageSpec{595, 842, [lines](cairo_t* cr, int index) {
            cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, 20);
            cairo_move_to(cr, 48, 60);
            cairo_show_text(cr, ("Delivery note, page " + std::to_string(index + 1)).c_str());
            drawLines(cr, lines, 10, 48, 100);
            std::vector<double> widths;
            for (int i = 0; i < 60; ++i) widths.push_back(1.0 + ((i + index) * 7 % 4) * 0.75);
            drawBars(cr, 48, 760, 50, widths);
        }});
    return makePDF(pages);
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
    const bool ok = write(folder / "label-4x6.pdf", shippingLabelPDF()) && write(folder / "a4-10.pdf", a4Document(10)) &&
                    write(folder / "a4-50.pdf", a4Document(50));
    return ok ? 0 : 1;
}
