#pragma once
// The one error type every generator returns, so that callers (job
// conversion, the IPP service, the app) handle every language alike and can
// show `message` to the user as it stands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brevanto::printing {

enum class GeneratorErrorCode {
    unsupportedLanguage,  // no generator for the language (`detail` = the language as given)
    invalidPage,          // a page breaks the bitmap-length invariant
    imageEncodingFailed,  // a page could not be turned into the language's image form (e.g. PNG)
    unreadableImage,      // a colour page could not be decoded, separated or drawn
    renderFailed,         // a raster encoder failed (`status` = its status code)
    invalidOptions,       // the options cannot be expressed in the language
    pageTooLarge,         // a size taken from a page does not fit the language's command fields
};

struct GeneratorError {
    GeneratorErrorCode code = GeneratorErrorCode::invalidPage;
    std::string message;      // complete, user-facing sentence
    std::string detail;       // the value the error is about, when one applies
    std::int64_t status = 0;  // numeric detail (encoder status), 0 when none

    // The human-readable description; the same as `message`.
    const std::string& description() const { return message; }

    // "The command language '<language>' is not supported yet."
    static GeneratorError unsupportedLanguage(const std::string& language);
    // A page whose bitmap is not height × (width + 7) / 8 bytes long.
    static GeneratorError invalidPage(std::int64_t pageIndex, std::int64_t width, std::int64_t height,
                                      std::size_t bitmapSize);

    // A page whose size, or a length computed from it, does not fit the
    // numbers of `language`'s commands (or, with no language, memory).
    static GeneratorError pageTooLarge(std::int64_t pageIndex, std::int64_t width, std::int64_t height,
                                       std::string_view language = {});
    // A setting whose value, converted to the language's units, does not fit
    // its command field ("the horizontal offset", "the gap"); `detail` holds
    // the value.
    static GeneratorError settingTooLarge(std::string_view language, std::string_view setting, std::int64_t value);

    // A page that could not be turned into the PNG image a colour printer
    // receives.
    static GeneratorError imageEncodingFailed(std::int64_t pageIndex);

    // A colour page whose image could not be decoded, separated or drawn.
    static GeneratorError unreadableImage(std::int64_t pageIndex);
    // A raster encoder that stopped with `status` (its own numbering), the
    // reason in `message`.
    static GeneratorError renderFailed(std::string_view encoder, std::int64_t status, std::string_view reason);

    bool operator==(const GeneratorError&) const = default;
};

} // namespace brevanto::printing
