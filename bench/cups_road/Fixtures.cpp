// Writes the documents both roads print in the side-by-side run: the 4 × 6 in
// shipping label the other benchmarks use, and A4 office documents of 10 and
// 50 pages (a heading, a page of text and a barcode on each page).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/OfficeDocument.h"
#include "platform/files/Files.h"
#include "platform/pdf/tests/PDFFixtures.h"

namespace fs = std::filesystem;
using namespace brevanto::pdf::fixtures;
using brevanto::benchsupport::a4Document;

namespace {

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
