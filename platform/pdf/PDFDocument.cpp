#include "platform/pdf/PDFDocument.h"

#include <poppler.h>

#include <mutex>
#include <string>

#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/pdf/PDFInternal.h"

namespace brevanto::pdf {

namespace {

struct PageRef {
    PopplerPage* page = nullptr;
    explicit PageRef(PopplerPage* p) : page(p) {}
    ~PageRef() { if (page) g_object_unref(page); }
    PageRef(const PageRef&) = delete;
    PageRef& operator=(const PageRef&) = delete;
};

// A one-page PDF with nothing on it, its cross-reference table at the right
// offsets so that poppler reads it without repairing it.
std::string emptyPDF() {
    std::string pdf = "%PDF-1.4\n";
    const char* objects[] = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 1 1]>>",
    };
    std::string xref = "xref\n0 4\n0000000000 65535 f \n";
    int number = 1;
    for (const char* object : objects) {
        std::string offset = std::to_string(pdf.size());
        xref += std::string(10 - offset.size(), '0') + offset + " 00000 n \n";
        pdf += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
    }
    const std::string start = std::to_string(pdf.size());
    pdf += xref;
    pdf += "trailer\n<</Size 4/Root 1 0 R>>\nstartxref\n" + start + "\n%%EOF\n";
    return pdf;
}

// poppler builds its process-wide parameters (the encodings, character maps
// and font tables read from its data folders) when the first document is
// made and throws them away when the last one is freed, so every job that
// opens a document alone would read those folders again. One empty document
// kept for the life of the process keeps them.
void keepPopplerParameters() {
    static PopplerDocument* const keeper = [] {
        const std::string pdf = emptyPDF();
        GBytes* bytes = g_bytes_new(pdf.data(), pdf.size());
        PopplerDocument* document = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
        g_bytes_unref(bytes); // the document holds its own reference
        return document;
    }();
    (void)keeper;
}

} // namespace

void releaseKeptFonts() {
    // As many as cairo keeps (CAIRO_SCALED_FONT_MAX_HOLDOVERS in 1.16 and
    // later). Each is created and let go of in turn, so it goes to the end of
    // the list and the oldest kept font leaves; one still kept from the last
    // round only moves to the end. A user font face draws nothing here and
    // needs no font file, so each of these costs a table entry.
    constexpr int keptFonts = 256;
    static cairo_font_face_t* const face = cairo_user_font_face_create();
    static cairo_font_options_t* const options = cairo_font_options_create();
    cairo_matrix_t identity;
    cairo_matrix_init_identity(&identity);
    for (int i = 0; i < keptFonts; ++i) {
        cairo_matrix_t size;
        cairo_matrix_init_scale(&size, i + 1, i + 1);
        cairo_scaled_font_destroy(cairo_scaled_font_create(face, &size, &identity, options));
    }
}

Document::Impl::~Impl() {
    if (document) g_object_unref(document);
    if (bytes) g_bytes_unref(bytes);
    if (drawn) releaseKeptFonts();
}

PopplerPage* Document::Impl::page(int index) const {
    if (index < 0 || index >= poppler_document_get_n_pages(document)) return nullptr;
    return poppler_document_get_page(document, index);
}

Document::Document(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

std::expected<Document, PDFError> Document::open(std::span<const std::uint8_t> data) {
    // Poppler reads an empty buffer as "no data" rather than failing cleanly.
    if (data.empty()) return std::unexpected(PDFError{PDFErrorCode::notPDF, "The document is empty."});
    auto impl = std::make_unique<Impl>();
    impl->bytes = g_bytes_new(data.data(), data.size());
    GError* error = nullptr;
    {
        // poppler sets up its process-wide parameters on the first document
        // without a lock of its own; conversions open documents on many threads.
        static std::mutex openLock;
        std::lock_guard lock(openLock);
        keepPopplerParameters();
        impl->document = poppler_document_new_from_bytes(impl->bytes, nullptr, &error);
    }
    if (!impl->document) {
        PDFError e;
        e.code = (error && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED)
                     ? PDFErrorCode::encrypted : PDFErrorCode::notPDF;
        e.message = error && error->message ? error->message : "The document is not a PDF.";
        if (error) g_error_free(error);
        return std::unexpected(std::move(e));
    }
    return Document(std::move(impl));
}

std::expected<Document, PDFError> Document::open(std::string_view data) {
    return open(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

std::expected<Document, PDFError> Document::openFile(const std::filesystem::path& path) {
    auto content = files::readRegularFileFollowingLinks(path, maxFileBytes);
    if (!content)
        return std::unexpected(PDFError{PDFErrorCode::unreadable,
                                        "Couldn't read " + path.string() + ": " +
                                            files::describeReadFault(content.error(), maxFileBytes)});
    return open(std::string_view(*content));
}

int Document::pageCount() const { return poppler_document_get_n_pages(impl_->document); }

std::optional<PageSize> Document::pageSize(int index) const {
    PageRef p(impl_->page(index));
    if (!p.page) return std::nullopt;
    PageSize size;
    poppler_page_get_size(p.page, &size.width, &size.height);
    return size;
}

std::string Document::pageText(int index) const {
    PageRef p(impl_->page(index));
    if (!p.page) return {};
    char* text = poppler_page_get_text(p.page);
    if (!text) return {};
    std::string out(text);
    g_free(text);
    return out;
}

std::string Document::text() const {
    std::string out;
    const int n = pageCount();
    for (int i = 0; i < n; ++i) {
        if (i > 0) out += '\n';
        out += pageText(i);
    }
    return out;
}

} // namespace brevanto::pdf
