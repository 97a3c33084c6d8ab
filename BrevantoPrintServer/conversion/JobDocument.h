#pragma once
// The job's document opened once for the steps that read it: the
// raw-language check, the page memory the conversion reserves, and the
// rasteriser each opened and parsed it again, three copies of the bytes and
// three parses per job.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>

#include "BrevantoPrintServer/conversion/RawLanguage.h"
#include "platform/pdf/PDFDocument.h"

namespace brevanto::server {

// While one lives on a thread, those steps on that thread share one opened
// copy of the scope's document, and the raw-language check takes its text
// once (a job's printed look and its conversion both ask). The document is
// known by where it lies, so it must not change while the scope lives;
// other documents are opened as ever.
class JobDocumentScope {
public:
    explicit JobDocumentScope(std::span<const std::uint8_t> document);
    ~JobDocumentScope();
    JobDocumentScope(const JobDocumentScope&) = delete;
    JobDocumentScope& operator=(const JobDocumentScope&) = delete;

    // The innermost scope on this thread that holds `document`; nullptr when
    // none does.
    static JobDocumentScope* holding(std::span<const std::uint8_t> document);

    // The document, opened when first asked for.
    const std::expected<pdf::Document, pdf::PDFError>& opened();

    // The raw-language check's answer, once it has been given.
    std::optional<RawLanguageDetection> rawLanguage;

private:
    std::span<const std::uint8_t> document_;
    std::optional<std::expected<pdf::Document, pdf::PDFError>> opened_;
    JobDocumentScope* outer_;
};

// A document opened for reading: the scope's copy when a scope holds these
// bytes, else a copy of its own.
class OpenedDocument {
public:
    explicit OpenedDocument(std::span<const std::uint8_t> bytes);
    explicit operator bool() const { return document_->has_value(); }
    const pdf::Document& operator*() const { return **document_; }
    const pdf::Document* operator->() const { return &**document_; }

private:
    std::optional<std::expected<pdf::Document, pdf::PDFError>> own_;
    const std::expected<pdf::Document, pdf::PDFError>* document_;
};

} // namespace brevanto::server
