/*
 * Lets code deep in a conversion find the job's already opened document without being handed it.
 * Each scope links to the one before it through a thread-local pointer, and OpenedDocument
 * searches that chain by address and length, opening its own copy when nothing matches.
 */
#include "BrevantoPrintServer/conversion/JobDocument.h"

namespace brevanto::server {

namespace {
thread_local JobDocumentScope* innermost = nullptr;
} // namespace

JobDocumentScope::JobDocumentScope(std::span<const std::uint8_t> document)
    : document_(document), outer_(innermost) {
    innermost = this;
}

// Restores the previous scope, so scopes must end in reverse order and on the thread that made
// them.
JobDocumentScope::~JobDocumentScope() { innermost = outer_; }

JobDocumentScope* JobDocumentScope::holding(std::span<const std::uint8_t> document) {
    for (JobDocumentScope* s = innermost; s; s = s->outer_)
        if (s->document_.data() == document.data() && s->document_.size() == document.size()) return s;
    return nullptr;
}

const std::expected<pdf::Document, pdf::PDFError>& JobDocumentScope::opened() {
    // A failed opening is kept too, so a broken document is not parsed again.
    if (!opened_) opened_.emplace(pdf::Document::open(document_));
    return *opened_;
}

OpenedDocument::OpenedDocument(std::span<const std::uint8_t> bytes) {
    if (JobDocumentScope* scope = JobDocumentScope::holding(bytes)) {
        document_ = &scope->opened();
    } else {
        own_.emplace(pdf::Document::open(bytes));
        document_ = &*own_;
    }
}

} // namespace brevanto::server
