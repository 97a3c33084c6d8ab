#pragma once
// A PDF document opened for reading: pages, their sizes and text. Drawing a
// page into a bitmap goes through Canvas (Canvas.h).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevanto::pdf {

enum class PDFErrorCode {
    notPDF,        // the bytes do not parse as a PDF document
    encrypted,     // the document needs a password we do not have
    unreadable,    // the file cannot be read
};

struct PDFError {
    PDFErrorCode code = PDFErrorCode::notPDF;
    std::string message;
};

// Size of a page in PDF points (1/72 inch) as it is shown and printed: the
// crop box, with the page's /Rotate applied (a page rotated by 90° is as wide
// as its box is high).
struct PageSize {
    double width = 0;
    double height = 0;
};

class Document {
public:
    // The bytes are copied; the document does not refer to the caller's buffer.
    static std::expected<Document, PDFError> open(std::span<const std::uint8_t> bytes);
    static std::expected<Document, PDFError> open(std::string_view bytes);
    // The largest document file opened: the largest job the print server
    // takes in (its request body bound).
    static constexpr std::uintmax_t maxFileBytes = std::uintmax_t(512) << 20;
    // Only a regular file (a link is followed to one) of at most
    // maxFileBytes, never waited on when it is a FIFO or device: anything
    // else is `unreadable`, its message saying why.
    static std::expected<Document, PDFError> openFile(const std::filesystem::path& path);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    int pageCount() const;
    // nullopt when the index is out of range or the page cannot be loaded.
    std::optional<PageSize> pageSize(int index) const;
    // The page's text in reading order, lines separated by "\n"; empty when
    // the page has none or cannot be loaded.
    std::string pageText(int index) const;
    // Every page's text, pages joined by "\n".
    std::string text() const;

    struct Impl;
    const Impl& impl() const { return *impl_; }

private:
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

} // namespace brevanto::pdf
