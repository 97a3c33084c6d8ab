#pragma once
// PDFs made on the spot for tests, with cairo's PDF surface: sizes in points,
// text in a real font so that it can be read back, bars for barcodes.
#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace brevanto::pdf::fixtures {

// A PDF held in a string, as the byte span the conversion takes.
inline std::span<const std::uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using PageDrawer = std::function<void(cairo_t*, int pageIndex)>;

struct PageSpec {
    double width = 288;
    double height = 432;
    PageDrawer draw;
};

inline cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

inline std::string makePDF(const std::vector<PageSpec>& pages) {
    std::string out;
    if (pages.empty()) return out;
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(appendBytes, &out, pages[0].width, pages[0].height);
    cairo_t* cr = cairo_create(surface);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        cairo_pdf_surface_set_size(surface, pages[i].width, pages[i].height);
        cairo_save(cr);
        if (pages[i].draw) pages[i].draw(cr, static_cast<int>(i));
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

inline std::string blankPDF(double width, double height, int pageCount = 1) {
    return makePDF(std::vector<PageSpec>(static_cast<std::size_t>(pageCount), PageSpec{width, height, {}}));
}

// Lines of text from the top-left margin, in a monospaced face.
inline void drawLines(cairo_t* cr, const std::vector<std::string>& lines, double size = 10,
                      double x = 18, double y = 24) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, "Nimbus Mono PS", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cairo_move_to(cr, x, y + static_cast<double>(i) * size * 1.4);
        cairo_show_text(cr, lines[i].c_str());
    }
}

inline std::string textPDF(const std::vector<std::string>& lines, double width = 612, double height = 792) {
    return makePDF({PageSpec{width, height, [lines](cairo_t* cr, int) { drawLines(cr, lines); }}});
}

// Black bars of the given widths (in points) with gaps of the same widths
// between them, like a linear barcode.
inline void drawBars(cairo_t* cr, double x, double y, double height, const std::vector<double>& widths) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    bool bar = true;
    for (double w : widths) {
        if (bar) cairo_rectangle(cr, x, y, w, height);
        x += w;
        bar = !bar;
    }
    cairo_fill(cr);
}

// A 4 × 6 in shipping label: a frame, a heading, an address block and a
// barcode.
inline std::string shippingLabelPDF() {
    return makePDF({PageSpec{288, 432, [](cairo_t* cr, int) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 2);
        cairo_rectangle(cr, 9, 9, 270, 414);
        cairo_stroke(cr);
        cairo_select_font_face(cr, "Nimbus Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(cr, 28);
        cairo_move_to(cr, 24, 54);
        cairo_show_text(cr, "PRIORITY");
        cairo_set_font_size(cr, 12);
        const char* lines[] = {"Ada Example", "12 Harbour Road", "Springfield 40412"};
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, 24, 100 + i * 16);
            cairo_show_text(cr, lines[i]);
        }
        std::vector<double> widths;
        for (int i = 0; i < 60; ++i) widths.push_back(1.0 + (i * 7 % 4) * 0.75);
        drawBars(cr, 30, 250, 90, widths);
    }}});
}

} // namespace brevanto::pdf::fixtures
