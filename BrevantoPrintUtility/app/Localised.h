#pragma once
// The translator's texts as QString for widgets: the English text is the key
// (see BrevantoLocalisation/Translator.h).
#include <QString>

#include <concepts>
#include <string_view>
#include <utility>

#include "BrevantoLocalisation/Translator.h"

namespace brevanto::utility {

inline QString localised(std::string_view key) {
    return QString::fromStdString(localisation::Translator::tr(key));
}

template <class... Args>
    requires(sizeof...(Args) > 0 && (std::constructible_from<text::FormatArgument, Args> && ...))
QString localised(std::string_view key, Args&&... args) {
    return QString::fromStdString(localisation::Translator::tr(key, std::forward<Args>(args)...));
}

} // namespace brevanto::utility
