/*
 * Turns a failure's raw facts into a finished sentence for the user, paired with the code that
 * callers can branch on. The factories share no state and can be called in any order. Page indexes
 * come in counted from 0 and are shown counted from 1, so index 0 reads "Page 1". Only a failed
 * encoder sets a status; the others leave it 0.
 */
#include "BrevantoPrinting/core/GeneratorError.h"

#include "BrevantoPrinting/core/CheckedArithmetic.h"
#include "platform/text/Numbers.h"

namespace brevanto::printing {

GeneratorError GeneratorError::unsupportedLanguage(const std::string& language) {
    return GeneratorError{GeneratorErrorCode::unsupportedLanguage,
                          "The command language '" + language + "' is not supported yet.", language, 0};
}

GeneratorError GeneratorError::invalidPage(std::int64_t pageIndex, std::int64_t width, std::int64_t height,
                                           std::size_t bitmapSize) {
    using numbers::toString;
    // Bytes per row, rounded up without first adding 7, which could overflow for a huge width: 812
    // dots give 101 + 1 = 102. A width of zero or less counts as 0 bytes.
    const std::int64_t bpr = width > 0 ? width / 8 + (width % 8 != 0) : 0;
    // With 102 bytes per row, 1218 rows need 124236 bytes. A product that cannot be computed is
    // reported as INT64_MAX, so even absurd sizes still yield a message.
    const std::int64_t expected = height > 0 ? checked::multiply(height, bpr).value_or(INT64_MAX) : 0;
    return GeneratorError{GeneratorErrorCode::invalidPage,
                          "Page " + toString(pageIndex + 1) + " could not be printed: its image of " +
                              toString(width) + " × " + toString(height) + " dots holds " +
                              toString(static_cast<std::uint64_t>(bitmapSize)) + " bytes instead of " +
                              toString(expected) + ".",
                          {}, 0};
}

GeneratorError GeneratorError::pageTooLarge(std::int64_t pageIndex, std::int64_t width, std::int64_t height,
                                            std::string_view language) {
    using numbers::toString;
    std::string message = "Page " + toString(pageIndex + 1) + " could not be printed: at " + toString(width) +
                          " × " + toString(height) + " dots it is too large";
    // Without a language the sentence ends after "too large"; `detail` is then empty as well.
    message += language.empty() ? std::string(".") : " for the " + std::string(language) + " commands.";
    return GeneratorError{GeneratorErrorCode::pageTooLarge, std::move(message), std::string(language), 0};
}

GeneratorError GeneratorError::settingTooLarge(std::string_view language, std::string_view setting,
                                               std::int64_t value) {
    // Shares its code with other option errors, so only the text tells which setting it was.
    // `setting` follows a colon, mid-sentence.
    return GeneratorError{GeneratorErrorCode::invalidOptions,
                          "The job could not be written: " + std::string(setting) + " of " +
                              numbers::toString(value) + " is too large for the " + std::string(language) +
                              " commands.",
                          numbers::toString(value), 0};
}

GeneratorError GeneratorError::imageEncodingFailed(std::int64_t pageIndex) {
    return GeneratorError{GeneratorErrorCode::imageEncodingFailed,
                          "Page " + numbers::toString(pageIndex + 1) +
                              " could not be turned into an image for the printer.",
                          {}, 0};
}

GeneratorError GeneratorError::unreadableImage(std::int64_t pageIndex) {
    return GeneratorError{GeneratorErrorCode::unreadableImage,
                          "Page " + numbers::toString(pageIndex + 1) + " could not be printed: its image could not be read.",
                          {}, 0};
}

GeneratorError GeneratorError::renderFailed(std::string_view encoder, std::int64_t status, std::string_view reason) {
    // The full stop is added here, so `reason` must come without one.
    return GeneratorError{GeneratorErrorCode::renderFailed,
                          "The " + std::string(encoder) + " job could not be written (status " +
                              numbers::toString(status) + "): " + std::string(reason) + ".",
                          std::string(encoder), status};
}

} // namespace brevanto::printing
