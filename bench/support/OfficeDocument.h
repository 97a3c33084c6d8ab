/*
 * Builds the PDF from a list of page specs, each a size in points plus a drawing callback, which
 * makePDF turns into the returned string.
 */
#pragma once
// The A4 office document the benchmarks print: a heading, a page of text and
// a barcode on each page.
#include <string>
#include <vector>

#include "platform/pdf/tests/PDFFixtures.h"

namespace brevanto::benchsupport {

inline std::string a4Document(int pageCount) {
    using namespace pdf::fixtures;
    std::vector<std::string> lines;
    for (int i = 0; i < 48; ++i)
        lines.push_back("Line " + std::to_string(i + 1) + ": order 4711, 12 boxes, aisle 7, shelf C, checked.");
    std::vector<PageSpec> pages;
    // The callback captures its own copy of the lines, so it does not depend on this function's
    // locals.
    for (int p = 0; p < pageCount; ++p)
        pages.push_back(PageSpec{595, 842, [lines](cairo_t* cr, int index) {
            cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
            cairo_set_font_size(cr, 20);
            cairo_move_to(cr, 48, 60);
            cairo_show_text(cr, ("Delivery note, page " + std::to_string(index + 1)).c_str());
            drawLines(cr, lines, 10, 48, 100);
            std::vector<double> widths;
            // The widths cycle through 1.0, 3.25, 2.5 and 1.75; index 0 starts at 1.0 and index 1
            // at 3.25.
            for (int i = 0; i < 60; ++i) widths.push_back(1.0 + ((i + index) * 7 % 4) * 0.75);
            drawBars(cr, 48, 760, 50, widths);
        }});
    return makePDF(pages);
}

} // namespace brevanto::benchsupport
