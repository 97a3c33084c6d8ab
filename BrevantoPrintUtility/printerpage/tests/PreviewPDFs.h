#pragma once
// Small PDFs written here for the label preview's tests and benchmarks: one
// page with a media box, an optional smaller crop box, an optional /Rotate
// and a content stream, its cross-reference table at the right offsets.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace brevanto::utility::previewtest {

struct PagePDF {
    std::string mediaBox = "[0 0 288 432]"; // 4 × 6 inches
    std::string cropBox = {};               // none unless set
    int rotate = 0;
    std::string content = {}; // the page's drawing, in PDF operators
};

inline std::string pdfOf(const PagePDF& page) {
    std::string pdf = "%PDF-1.4\n";
    std::string pageDictionary = "<</Type/Page/Parent 2 0 R/MediaBox" + page.mediaBox;
    if (!page.cropBox.empty()) pageDictionary += "/CropBox" + page.cropBox;
    if (page.rotate) pageDictionary += "/Rotate " + std::to_string(page.rotate);
    pageDictionary += "/Contents 4 0 R/Resources<<>>>>";
    const std::vector<std::string> objects{
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        pageDictionary,
        "<</Length " + std::to_string(page.content.size()) + ">>\nstream\n" + page.content + "\nendstream",
    };
    std::string xref = "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    int number = 1;
    for (const std::string& object : objects) {
        const std::string offset = std::to_string(pdf.size());
        xref += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
        pdf += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::string start = std::to_string(pdf.size());
    pdf += xref;
    pdf += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" + start +
           "\n%%EOF\n";
    return pdf;
}

inline void writePDF(const std::filesystem::path& file, const PagePDF& page) {
    std::ofstream(file, std::ios::binary) << pdfOf(page);
}

// The left half of a 4 × 6 inch page black, in PDF's own coordinates (y up).
inline const char* leftHalfBlack = "0 g 0 0 144 432 re f";

} // namespace brevanto::utility::previewtest
