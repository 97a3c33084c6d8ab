/*
 * Extracts pages from a PDF by moving qpdf objects between documents. Both public functions parse
 * the source through openPages, add a page to a fresh empty QPDF and serialise that with
 * writeToMemory. qpdf's exceptions are caught here and turned into a PDFError or, for one page
 * among many, an empty entry.
 */
#include "platform/pdf/PDFPageCopy.h"

// qpdf 11 warns unless told that no legacy PointerHolder use remains.
#define POINTERHOLDER_TRANSITION 4

#include <exception>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace brevanto::pdf {

namespace {

// The result is copied out of qpdf's buffer, so it outlives the writer. The file ID is not static,
// so two runs over the same page may differ in their bytes.
std::string writeToMemory(QPDF& document) {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// The pages of the document, each with the attributes it inherits (media
// box, resources, rotation) on itself, so that a copy shows what its page
// showed.
std::expected<std::vector<QPDFPageObjectHelper>, PDFError> openPages(QPDF& source, std::string_view pdfBytes) {
    try {
        source.setSuppressWarnings(true);
        // qpdf reads from the caller's buffer without copying it, so pdfBytes has to stay valid
        // until the copies are written.
        source.processMemoryFile("document", pdfBytes.data(), pdfBytes.size());
        // Has to run before a page is copied: a /MediaBox set only on the page tree would
        // otherwise stay behind with the source's tree.
        source.pushInheritedAttributesToPage();
        return QPDFPageDocumentHelper(source).getAllPages();
    } catch (const QPDFExc& e) {
        bool password = e.getErrorCode() == qpdf_e_password;
        return std::unexpected(PDFError{password ? PDFErrorCode::encrypted : PDFErrorCode::notPDF, e.what()});
    } catch (const std::exception& e) {
        return std::unexpected(PDFError{PDFErrorCode::notPDF, e.what()});
    }
}

} // namespace

// A page that fails adds an empty entry and the loop goes on, so entry i is always page i of the
// source.
std::expected<std::vector<std::optional<std::string>>, PDFError> copyEachPage(std::string_view pdfBytes) {
    QPDF source;
    auto opened = openPages(source, pdfBytes);
    if (!opened) return std::unexpected(opened.error());
    std::vector<QPDFPageObjectHelper>& pages = *opened;

    std::vector<std::optional<std::string>> copies;
    copies.reserve(pages.size());
    for (auto& page : pages) {
        try {
            QPDF single;
            single.setSuppressWarnings(true);
            single.emptyPDF();
            QPDFPageDocumentHelper(single).addPage(page, false);
            copies.emplace_back(writeToMemory(single));
        } catch (const std::exception&) {
            copies.emplace_back(std::nullopt);
        }
    }
    return copies;
}

std::expected<std::string, PDFError> mediaBoxPage(std::string_view pdfBytes, int index) {
    QPDF source;
    auto pages = openPages(source, pdfBytes);
    if (!pages) return std::unexpected(pages.error());
    // The index counts from 0 but the message from 1: index 3 in a three-page document reports no
    // page 4.
    if (index < 0 || static_cast<std::size_t>(index) >= pages->size())
        return std::unexpected(PDFError{PDFErrorCode::notPDF, "The document has no page " + std::to_string(index + 1) + "."});
    try {
        QPDF single;
        single.setSuppressWarnings(true);
        single.emptyPDF();
        QPDFPageDocumentHelper(single).addPage((*pages)[static_cast<std::size_t>(index)], false);
        // Fetched again from the new document, because the handle in `pages` belongs to the source
        // and changing that one would leave the copy as it was.
        QPDFObjectHandle page = QPDFPageDocumentHelper(single).getAllPages().front().getObjectHandle();
        QPDFObjectHandle mediaBox = page.getKey("/MediaBox");
        if (!mediaBox.isRectangle())
            return std::unexpected(PDFError{PDFErrorCode::notPDF, "The page has no media box."});
        page.replaceKey("/CropBox", QPDFObjectHandle::newFromRectangle(mediaBox.getArrayAsRectangle()));
        return writeToMemory(single);
    } catch (const std::exception& e) {
        return std::unexpected(PDFError{PDFErrorCode::notPDF, e.what()});
    }
}

} // namespace brevanto::pdf
