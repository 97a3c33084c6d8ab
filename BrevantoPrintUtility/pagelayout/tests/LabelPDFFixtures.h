#pragma once
// Label PDFs made on the spot: pages in millimetres with label outlines,
// filled boxes, a /Rotate or a crop box of their own, as shops print them.
#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif
#include <cairo-pdf.h>
#include <cairo.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "platform/files/Files.h"

namespace brevanto::utility::fixtures {

inline constexpr double pointsPerMM = 72.0 / 25.4;
inline constexpr double a4W = 210, a4H = 297;
inline constexpr double letterW = 215.9, letterH = 279.4;

struct Rect {
    double x, y, w, h; // mm from the page's top-left corner
};

// One page; `draw` works in millimetres, y downwards.
inline std::string pagePDF(double widthMM, double heightMM, const std::function<void(cairo_t*)>& draw) {
    std::string out;
    auto append = [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    };
    cairo_surface_t* surface =
        cairo_pdf_surface_create_for_stream(append, &out, widthMM * pointsPerMM, heightMM * pointsPerMM);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pointsPerMM, pointsPerMM);
    cairo_set_source_rgb(cr, 0, 0, 0);
    if (draw) draw(cr);
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return out;
}

// Label outlines 0.6 mm wide, with a little content inside as labels have.
inline std::string outlinesPDF(double widthMM, double heightMM, const std::vector<Rect>& labels) {
    return pagePDF(widthMM, heightMM, [&](cairo_t* cr) {
        for (const Rect& r : labels) {
            cairo_set_line_width(cr, 0.6);
            cairo_rectangle(cr, r.x, r.y, r.w, r.h);
            cairo_stroke(cr);
            cairo_rectangle(cr, r.x + r.w * 0.2, r.y + r.h * 0.2, r.w * 0.6, r.h * 0.1);
            cairo_fill(cr);
        }
    });
}

inline std::string filledPDF(double widthMM, double heightMM, const std::vector<Rect>& boxes) {
    return pagePDF(widthMM, heightMM, [&](cairo_t* cr) {
        for (const Rect& r : boxes) cairo_rectangle(cr, r.x, r.y, r.w, r.h);
        cairo_fill(cr);
    });
}

// An outline whose top and bottom edges are broken in the middle by a gap,
// so that it falls into a left and a right half.
inline std::string brokenOutlinePDF(double widthMM, double heightMM, Rect r, double gap) {
    return pagePDF(widthMM, heightMM, [&](cairo_t* cr) {
        cairo_set_line_width(cr, 0.6);
        const double mid = r.x + r.w / 2;
        for (double y : {r.y, r.y + r.h}) {
            cairo_move_to(cr, r.x, y);
            cairo_line_to(cr, mid - gap / 2, y);
            cairo_move_to(cr, mid + gap / 2, y);
            cairo_line_to(cr, r.x + r.w, y);
        }
        cairo_move_to(cr, r.x, r.y);
        cairo_line_to(cr, r.x, r.y + r.h);
        cairo_move_to(cr, r.x + r.w, r.y);
        cairo_line_to(cr, r.x + r.w, r.y + r.h);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_stroke(cr);
    });
}

// The first page's /Rotate and /CropBox set (a box in mm from the media
// box's bottom-left corner, as PDF measures), through qpdf.
struct PageBoxes {
    int rotate = 0;
    std::optional<Rect> cropBox; // x, y of the lower-left corner
};
inline std::string withPageBoxes(const std::string& pdf, const PageBoxes& boxes) {
    QPDF doc;
    doc.processMemoryFile("fixture.pdf", pdf.data(), pdf.size());
    auto pages = QPDFPageDocumentHelper(doc).getAllPages();
    QPDFObjectHandle page = pages.at(0).getObjectHandle();
    if (boxes.rotate != 0) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(boxes.rotate));
    if (boxes.cropBox) {
        const Rect& c = *boxes.cropBox;
        page.replaceKey("/CropBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                        c.x * pointsPerMM, c.y * pointsPerMM, (c.x + c.w) * pointsPerMM,
                                        (c.y + c.h) * pointsPerMM)));
    }
    QPDFWriter writer(doc);
    writer.setOutputMemory();
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

inline std::filesystem::path writeFixture(const std::filesystem::path& dir, const std::string& name,
                                          const std::string& bytes) {
    const auto path = dir / name;
    (void)files::atomicWrite(path, bytes);
    return path;
}

} // namespace brevanto::utility::fixtures
