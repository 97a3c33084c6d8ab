#pragma once
// The "bvprint" URL that hands a document to the print server:
//   bvprint://file=%2Fhome%2Fme%2Flabel.pdf&printer=desk
// Everything after "://" is a list of items split at "&" (no host, path or
// query), each split at its first "="; keys are compared in lower case and
// a later item replaces an earlier one with the same key. "url" names a
// document to download, "file" a local one; "printer", "sender" and
// "notify" fill the inbox job.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shared-model/InboxJob.h"

namespace brevanto::utility {

// The items of a "bvprint" URL's absolute text, by lower-case key; none
// without "://". Values are percent-decoded, or kept raw when that fails.
std::optional<std::map<std::string, std::string>> directPrintItems(std::string_view absoluteURL);

// "%41" → "A"; none for a malformed escape or bytes that are no UTF-8.
std::optional<std::string> percentDecodedUTF8(std::string_view text);

struct DirectPrintRequest {
    enum class Kind {
        none,      // nothing to do
        download,  // fetch `address`, then queue the copy with `job`'s other fields
        localFile, // queue `job` as it is
    };
    Kind kind = Kind::none;
    std::string address;
    model::InboxJob job;
};

// What a "bvprint" URL asks for. A "url" that forms an absolute URL is the
// document, whatever its scheme (the download refuses all but http and
// https); otherwise a non-empty "file", with "/" put in front when it
// starts with neither "/" nor "~", and "~" expanded.
DirectPrintRequest interpretDirectPrintURL(std::string_view absoluteURL);

// The scheme of a URL's text in lower case: the letters before the first
// ":"; empty when there is none.
std::string urlScheme(std::string_view absoluteURL);

} // namespace brevanto::utility
