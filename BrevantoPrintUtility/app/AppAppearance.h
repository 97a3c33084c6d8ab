#pragma once
// The app's appearance: follow the platform, or always light or dark. Stored
// under the user default "appAppearance" by its raw value. Light and dark are
// Fusion palettes of the app's own; "system" hands the application back to
// the platform theme's palette.
#include <QPalette>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace brevanto::utility {

class AppAppearance {
public:
    enum Case : std::uint8_t { system, light, dark };

    constexpr AppAppearance(Case c) : case_(c) {}
    constexpr Case value() const { return case_; }
    friend constexpr bool operator==(AppAppearance, AppAppearance) = default;

    static const std::array<AppAppearance, 3>& allCases();
    // "system", "light", "dark".
    QString rawValue() const;
    // Exactly one of the three raw values (letter case counts).
    static std::optional<AppAppearance> initRawValue(const QString& raw);

    static inline const QString defaultsKey = QStringLiteral("appAppearance");

    // The stored choice; `system` when there is none or it is no raw value.
    static AppAppearance stored();
    // Stores the raw value when asked to, then gives every window of the
    // application the appearance's palette at once.
    static void apply(bool store, AppAppearance appearance);

    // The palettes of `light` and `dark`.
    static QPalette lightPalette();
    static QPalette darkPalette();

private:
    Case case_;
};

} // namespace brevanto::utility
