#include "BrevantoPrinting/core/GeneratorError.h"

#include "platform/text/Numbers.h"

namespace brevanto::printing {

GeneratorError GeneratorError::unsupportedLanguage(const std::string& language) {
    return GeneratorError{GeneratorErrorCode::unsupportedLanguage,
                          "The command language '" + language + "' is not supported yet.", language, 0};
}

GeneratorError GeneratorError::invalidPage(std::int64_t pageIndex, std::int64_t width, std::int64_t height,
                                           std::size_t bitmapSize) {
    using numbers::toString;
    std::int64_t bpr = width > 0 ? (width + 7) / 8 : 0;
    std::int64_t expected = height > 0 ? height * bpr : 0;
    return GeneratorError{GeneratorErrorCode::invalidPage,
                          "Page " + toString(pageIndex + 1) + " could not be printed: its image of " +
                              toString(width) + " × " + toString(height) + " dots holds " +
                              toString(static_cast<std::uint64_t>(bitmapSize)) + " bytes instead of " +
                              toString(expected) + ".",
                          {}, 0};
}

} // namespace brevanto::printing
