/*
 * Builds test PDFs that carry encoder-made barcode images and reads back the squares of an
 * archived PDF. encode runs an external encoder to write a PNG, barcodePDF draws such images at
 * chosen places, and squaresSeenByQpdf lists the squares page by page, so a test can compare where
 * a barcode was put with where a square ended up.
 */
#pragma once
// PDFs with real barcodes on their pages, and the square annotations qpdf
// reads from an archived PDF, for the archive's tests and the road's.
#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/json/Json.h"
#include "platform/pdf/tests/PDFFixtures.h"
#include "platform/process/Process.h"
#include "platform/vision/tests/BarcodeFixtures.h"

namespace brevanto::server::archivetest {

namespace fs = std::filesystem;

struct Placed {
    std::string png; // the encoder's image
    double x, y;     // top-left corner on the page, points
    double scale;    // points per image pixel
};

// A page with real barcodes pasted where `placed` says.
inline std::string barcodePDF(const std::vector<std::vector<Placed>>& pages, double width = 288, double height = 432) {
    std::vector<pdf::fixtures::PageSpec> specs;
    for (const auto& page : pages)
        specs.push_back({width, height, [page](cairo_t* cr, int) {
                             for (const auto& p : page) {
                                 cairo_surface_t* img = cairo_image_surface_create_from_png(p.png.c_str());
                                 // Save and restore keep one image's offset and scale from
                                 // carrying over to the next on the same page.
                                 cairo_save(cr);
                                 // Translating before scaling keeps x and y in points; the other
                                 // way round they would be multiplied by the scale.
                                 cairo_translate(cr, p.x, p.y);
                                 cairo_scale(cr, p.scale, p.scale);
                                 cairo_set_source_surface(cr, img, 0, 0);
                                 // Nearest-neighbour sampling keeps the bars hard-edged; a
                                 // smoothing filter would blur narrow ones into grey.
                                 cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                                 cairo_paint(cr);
                                 cairo_restore(cr);
                                 cairo_surface_destroy(img);
                             }
                         }});
    return pdf::fixtures::makePDF(specs);
}

struct Encoded {
    std::string path;
    int width = 0, height = 0;
};

// Writes the named symbol as a PNG into `dir` and reads its pixel size back from the image. An
// unknown name or a failed encoder run gives an empty path and zero sizes.
inline Encoded encode(const char* name, const fs::path& dir) {
    for (const auto& s : test::barcodes::symbols()) {
        if (std::string(s.name) != name) continue;
        // A copy, because the output path is appended to it below.
        auto argv = s.argv;
        const fs::path out = dir / (std::string(name) + ".png");
        argv.push_back(out.string());
        if (!test::barcodes::run(argv)) return {};
        cairo_surface_t* img = cairo_image_surface_create_from_png(out.c_str());
        Encoded e{out.string(), cairo_image_surface_get_width(img), cairo_image_surface_get_height(img)};
        cairo_surface_destroy(img);
        return e;
    }
    return {};
}

struct Square {
    // Counted from 0 in page order.
    int page;
    std::vector<double> rect;
    double border;
    bool transparent;
};

// The /Square annotations as qpdf reads them from the archived file.
inline std::vector<Square> squaresSeenByQpdf(const fs::path& path) {
    auto run = process::run({"qpdf", "--json", "--json-key=qpdf", "--json-key=pages", path.string()});
    EXPECT_TRUE(run && run->succeeded());
    if (!run || !run->succeeded()) return {};
    auto doc = json::parse(run->output);
    // qpdf's JSON puts a header in element 0 and the objects in element 1, keyed by reference: a
    // page whose object is "3 0 R" is found under "obj:3 0 R".
    const auto& objects = (*doc)["qpdf"][1];
    std::vector<Square> found;
    int index = 0;
    for (const auto& page : (*doc)["pages"]) {
        const auto& dict = objects["obj:" + page["object"].get<std::string>()]["value"];
        if (dict.contains("/Annots"))
            for (const auto& ref : dict["/Annots"]) {
                const auto& a = objects["obj:" + ref.get<std::string>()]["value"];
                if (a.value("/Subtype", "") != "/Square") continue;
                std::vector<double> rect;
                for (const auto& v : a["/Rect"]) rect.push_back(v.get<double>());
                found.push_back({index, rect, a["/BS"]["/W"].get<double>(), a["/C"].empty() && a["/IC"].empty()});
            }
        // Pages without annotations count too, so the index stays the page's position in the
        // document.
        ++index;
    }
    return found;
}

} // namespace brevanto::server::archivetest
