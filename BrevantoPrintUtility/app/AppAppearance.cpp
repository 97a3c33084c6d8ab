/*
 * Turns the stored appearance choice into the application's palette. The raw string in the user
 * defaults is matched back to a case, and apply() installs that case's palette, writing the string
 * first if asked. At launch stored() feeds apply() with storing off, so a missing or odd value
 * reads as system without being rewritten. The light palette starts from Fusion's own and changes
 * a few roles, while the dark one is set role by role.
 */
#include "BrevantoPrintUtility/app/AppAppearance.h"

#include <QApplication>
#include <QColor>
#include <QStyle>
#include <QStyleFactory>

#include <memory>

#include "BrevantoPrintUtility/app/UserDefaults.h"

namespace brevanto::utility {

const std::array<AppAppearance, 3>& AppAppearance::allCases() {
    static const std::array<AppAppearance, 3> cases{system, light, dark};
    return cases;
}

QString AppAppearance::rawValue() const {
    switch (case_) {
    case light: return QStringLiteral("light");
    case dark: return QStringLiteral("dark");
    case system: break;
    }
    return QStringLiteral("system");
}

// The spellings live in rawValue() alone, since each case is compared by what that method returns
// for it.
std::optional<AppAppearance> AppAppearance::initRawValue(const QString& raw) {
    for (AppAppearance a : allCases())
        if (a.rawValue() == raw) return a;
    return std::nullopt;
}

AppAppearance AppAppearance::stored() {
    const QVariant v = UserDefaults::value(defaultsKey);
    // The type is tested before the conversion because toString() would also turn a number into
    // text. An unset value, the number 1 and the string "Dark" all end as system.
    if (v.typeId() != QMetaType::QString) return system;
    return initRawValue(v.toString()).value_or(system);
}

QPalette AppAppearance::lightPalette() {
    // The factory hands over ownership and returns null for a style it doesn't know. The
    // unique_ptr frees this temporary style once its palette has been copied; without Fusion, Qt
    // derives a palette from the light grey.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p = fusion ? fusion->standardPalette() : QPalette(QColor(0xef, 0xef, 0xef));
    // Fusion's own blue carries white text at 3.7 : 1 and its placeholders
    // are the text at half strength (4 : 1); these meet 4.5 : 1.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, QColor(0x25, 0x66, 0xa8));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    // Set without a group, so it reaches Disabled too, unlike the highlight pair above.
    p.setColor(QPalette::PlaceholderText, QColor(0x6b, 0x6b, 0x6b));
    return p;
}

QPalette AppAppearance::darkPalette() {
    QPalette p;
    // The window dark enough that the accent, which must carry white text,
    // still stands out from it by 3 : 1 as a symbol or a ring.
    const QColor window(0x25, 0x25, 0x28), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8),
        button(0x3a, 0x3a, 0x3d), disabledText(0x80, 0x80, 0x80), highlight(0x2f, 0x6f, 0xd0);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x29));
    p.setColor(QPalette::ToolTipBase, QColor(0x3c, 0x3c, 0x40));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8c, 0x8c, 0x8c));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x5a, 0x5a));
    p.setColor(QPalette::Light, QColor(0x50, 0x50, 0x54));
    p.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x48));
    p.setColor(QPalette::Mid, QColor(0x2a, 0x2a, 0x2d));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1c));
    p.setColor(QPalette::Shadow, QColor(0x0c, 0x0c, 0x0c));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x5a, 0xa0, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xb0, 0x8c, 0xff));
    // setColor() without a group writes all three groups, so the disabled colours have to come
    // after the lines above; placed earlier, they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x54));
    return p;
}

void AppAppearance::apply(bool store, AppAppearance appearance) {
    if (store) UserDefaults::setValue(defaultsKey, appearance.rawValue());
    switch (appearance.value()) {
    case light: QApplication::setPalette(lightPalette()); break;
    case dark: QApplication::setPalette(darkPalette()); break;
    // A palette that sets no role resolves entirely against the platform
    // theme's, so the application follows the platform again.
    case system: QApplication::setPalette(QPalette()); break;
    }
}

} // namespace brevanto::utility
