/*
 * Adds square annotations with nothing to paint to a PDF held in memory and returns the rewritten
 * document. addSquareAnnotations() groups the requests by page, turns each box from fractions of
 * the page as shown into page coordinates, and appends the new annotations after those the page
 * already has. The changes are made on qpdf's object tree, and its exceptions become PDFError
 * values before they reach the caller.
 */
#include "platform/pdf/PDFAnnotations.h"

#include <algorithm>
#include <exception>
#include <map>

// qpdf 11 asks every includer to choose how its old PointerHolder behaves;
// 4 drops it (std::shared_ptr throughout).
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace brevanto::pdf {

namespace {

int normalisedRotation(int rotate) {
    // The remainder keeps the sign of a negative angle, so -90 has to be lifted to 270; 450
    // becomes 90, and 100 also ends at 90.
    int r = rotate % 360;
    if (r < 0) r += 360;
    return (r / 90) * 90; // /Rotate must be a multiple of 90; others round down
}

// A PDF rectangle may name either pair of opposite corners: [612 792 0 0] becomes x 0, y 0, width
// 612, height 792.
PageRect toPageRect(const QPDFObjectHandle::Rectangle& r) {
    const double llx = std::min(r.llx, r.urx), urx = std::max(r.llx, r.urx);
    const double lly = std::min(r.lly, r.ury), ury = std::max(r.lly, r.ury);
    return PageRect{llx, lly, urx - llx, ury - lly};
}

QPDFObjectHandle squareAnnotation(QPDF& qpdf, const PageRect& rect, double borderWidth) {
    auto annot = QPDFObjectHandle::newDictionary();
    annot.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
    annot.replaceKey("/Subtype", QPDFObjectHandle::newName("/Square"));
    // PDF wants two corners here, not a corner and a size.
    annot.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(
                                  rect.x, rect.y, rect.x + rect.width, rect.y + rect.height)));
    auto border = QPDFObjectHandle::newDictionary();
    border.replaceKey("/Type", QPDFObjectHandle::newName("/Border"));
    // At most three decimals, with trailing zeros dropped.
    border.replaceKey("/W", QPDFObjectHandle::newReal(borderWidth, 3, true));
    border.replaceKey("/S", QPDFObjectHandle::newName("/S"));
    annot.replaceKey("/BS", border);
    // An empty colour array is the transparent colour.
    annot.replaceKey("/C", QPDFObjectHandle::newArray());
    annot.replaceKey("/IC", QPDFObjectHandle::newArray());
    // With nothing to paint, an empty appearance keeps viewers from making
    // up a visible one of their own.
    auto appearance = qpdf.newStream("");
    auto apDict = appearance.getDict();
    apDict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    apDict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
    // The box has the size of the annotation's rectangle, so the appearance maps onto it without
    // scaling.
    apDict.replaceKey("/BBox", QPDFObjectHandle::newArray(
                                   QPDFObjectHandle::Rectangle(0, 0, rect.width, rect.height)));
    auto ap = QPDFObjectHandle::newDictionary();
    ap.replaceKey("/N", appearance);
    annot.replaceKey("/AP", ap);
    return qpdf.makeIndirectObject(annot);
}

} // namespace

// Takes a box measured from the top-left corner of the page as the reader sees it and gives it in
// unrotated page space, where y grows upwards. On a 612 by 792 page at the origin, the box x 0, y
// 0, width 0.5, height 0.25 becomes x 0, y 594, 306 by 198; with a rotation of 90 it becomes x 0,
// y 0, 153 by 396.
PageRect pageRectForShownBox(const PageRect& crop, int rotate, const ShownBox& box) {
    const double llx = crop.x, lly = crop.y, urx = crop.x + crop.width, ury = crop.y + crop.height;
    const double W = crop.width, H = crop.height;
    // (u, v): fractions of the shown width and height from the top-left corner.
    auto map = [&](double u, double v) -> std::pair<double, double> {
        switch (normalisedRotation(rotate)) {
        // At 90 and 270 the shown width runs along the page's height, so u goes with H and v with
        // W.
        case 90: return {llx + v * W, lly + u * H};
        case 180: return {urx - u * W, lly + v * H};
        case 270: return {urx - v * W, ury - u * H};
        default: return {llx + u * W, ury - v * H};
        }
    };
    // Two opposite corners are enough, because quarter turns keep the sides parallel to the axes.
    // The turn can swap which corner is lower, hence the minimum and the absolute difference.
    const auto [x1, y1] = map(box.x, box.y);
    const auto [x2, y2] = map(box.x + box.width, box.y + box.height);
    return PageRect{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
}

std::expected<std::string, PDFError> addSquareAnnotations(std::string_view pdfBytes,
                                                          const std::vector<SquareAnnotation>& annotations) {
    try {
        QPDF qpdf;
        qpdf.setSuppressWarnings(true);
        const std::string input(pdfBytes); // qpdf reads the buffer lazily, keep it alive
        qpdf.processMemoryFile("document", input.data(), input.size());

        // Grouping means the annotation array of a page is rebuilt once, with its boxes in the
        // caller's order. The pointers refer to the caller's vector, which does not change
        // meanwhile.
        std::map<int, std::vector<const SquareAnnotation*>> byPage;
        for (const auto& a : annotations) byPage[a.page].push_back(&a);

        auto pages = QPDFPageDocumentHelper(qpdf).getAllPages();
        for (const auto& [index, list] : byPage) {
            // Page numbers count from zero; a request for a page the document lacks is skipped
            // without an error.
            if (index < 0 || index >= static_cast<int>(pages.size())) continue;
            auto& page = pages[static_cast<std::size_t>(index)];
            // Without a crop box qpdf falls back to the media box. The false arguments ask for the
            // value only, with no copy stored in the page.
            const PageRect crop = toPageRect(page.getCropBox(false, false).getArrayAsRectangle());
            // Rotation may be inherited from the page tree, which getAttribute() follows and a
            // plain key lookup on the page would miss.
            auto rotateObj = page.getAttribute("/Rotate", false);
            const int rotate = rotateObj.isInteger() ? rotateObj.getIntValueAsInt() : 0;

            // A fresh array: /Annots may be an indirect array that other pages share.
            auto annots = QPDFObjectHandle::newArray();
            // Annotations are not inherited, so the page's own key is enough. When it is missing,
            // the new array holds just the added squares.
            auto old = page.getObjectHandle().getKey("/Annots");
            if (old.isArray())
                for (int i = 0; i < old.getArrayNItems(); ++i) annots.appendItem(old.getArrayItem(i));
            for (const SquareAnnotation* a : list)
                annots.appendItem(squareAnnotation(qpdf, pageRectForShownBox(crop, rotate, a->box), a->borderWidth));
            page.getObjectHandle().replaceKey("/Annots", annots);
        }

        QPDFWriter writer(qpdf);
        writer.setOutputMemory();
        writer.write();
        // getBuffer() hands over ownership of the buffer, so it is held here until its bytes are
        // copied into the result.
        std::unique_ptr<Buffer> buffer(writer.getBuffer());
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const QPDFExc& e) {
        const bool password = e.getErrorCode() == qpdf_e_password;
        return std::unexpected(PDFError{password ? PDFErrorCode::encrypted : PDFErrorCode::notPDF, e.what()});
    } catch (const std::exception& e) {
        return std::unexpected(PDFError{PDFErrorCode::notPDF, e.what()});
    }
}

} // namespace brevanto::pdf
