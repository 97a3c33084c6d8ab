/*
 * Reads single values out of an information map and replaces each one that is absent or not a
 * string with a build-time or fixed default, so callers need no checks of their own.
 */
#include "BrevantoPrintUtility/settings/BundleInfo.h"

#include "shared-model/Edition.h"

namespace brevanto::utility::BundleInfo {

namespace {

// The app's one name, as its windows, menus and desktop entry show it.
QString displayName() {
    return QString::fromUtf8(model::Edition::displayName.data(), qsizetype(model::Edition::displayName.size()));
}

// The type must be exactly QString: a build number stored as an integer counts as missing, while
// an empty string counts as present.
std::optional<QString> text(const QVariantMap& info, const QString& key) {
    auto it = info.find(key);
    if (it == info.end() || it->typeId() != QMetaType::QString) return std::nullopt;
    return it->toString();
}

} // namespace

QVariantMap mainBundle() {
    return {{nameKey, displayName()},
            {versionKey, QStringLiteral(BREVANTO_UTILITY_VERSION)},
            {buildKey, QStringLiteral(BREVANTO_UTILITY_BUILD)},
            {websiteKey, QStringLiteral(BREVANTO_UTILITY_WEBSITE)}};
}

QString applicationName(const QVariantMap& info) {
    return text(info, nameKey).value_or(displayName());
}

// Version "1.4" with build "27" gives "1.4 (27)"; with build "1.4", or none, it gives "1.4".
QString versionString(const QVariantMap& info) {
    const QString version = text(info, versionKey).value_or(QStringLiteral("1.0"));
    const auto build = text(info, buildKey);
    if (build && *build != version) return version + QStringLiteral(" (") + *build + QLatin1Char(')');
    return version;
}

QString website(const QVariantMap& info) {
    return text(info, websiteKey).value_or(QStringLiteral(BREVANTO_UTILITY_WEBSITE));
}

} // namespace brevanto::utility::BundleInfo
