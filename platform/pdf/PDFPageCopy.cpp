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

std::string writeToMemory(QPDF& document) {
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setStaticID(false);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

} // namespace

std::expected<std::vector<std::optional<std::string>>, PDFError> copyEachPage(std::string_view pdfBytes) {
    QPDF source;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        source.setSuppressWarnings(true);
        source.processMemoryFile("document", pdfBytes.data(), pdfBytes.size());
        // Inherited attributes (media box, resources, rotation) move onto
        // the pages themselves first, so each copy shows what its page showed.
        source.pushInheritedAttributesToPage();
        pages = QPDFPageDocumentHelper(source).getAllPages();
    } catch (const QPDFExc& e) {
        bool password = e.getErrorCode() == qpdf_e_password;
        return std::unexpected(PDFError{password ? PDFErrorCode::encrypted : PDFErrorCode::notPDF, e.what()});
    } catch (const std::exception& e) {
        return std::unexpected(PDFError{PDFErrorCode::notPDF, e.what()});
    }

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

} // namespace brevanto::pdf
