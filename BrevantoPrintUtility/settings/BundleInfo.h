#pragma once
// The app's information dictionary: its name, marketing version and build
// number, as the About window and the shortcut table read them. Values that
// are missing or not text fall back where they are read.
#include <QString>
#include <QVariantMap>

namespace brevanto::utility {

namespace BundleInfo {

inline const QString nameKey = QStringLiteral("CFBundleName");
inline const QString versionKey = QStringLiteral("CFBundleShortVersionString");
inline const QString buildKey = QStringLiteral("CFBundleVersion");
// The product's web site, which the About window links to.
inline const QString websiteKey = QStringLiteral("BrevantoWebsite");

// The values this build was made with.
QVariantMap mainBundle();

// "CFBundleName" when it is text, else the app's display name, "Brevanto
// Print Colour" (the name of its windows and menus; the package and the
// server keep the name Brevanto Print).
QString applicationName(const QVariantMap& info);
// The marketing version ("1.0" when missing), followed by " (<build>)" when
// the build number is text and differs from it.
QString versionString(const QVariantMap& info);
// The web site as an absolute URL.
QString website(const QVariantMap& info);

} // namespace BundleInfo

} // namespace brevanto::utility
