#pragma once
// What the icon tests share: a QGuiApplication (fonts and painting need one),
// a resources folder of the test's own, and pixel measurements.
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brevanto::test {

inline void ensureGuiApplication() {
    if (QGuiApplication::instance()) return;
    static int argc = 1;
    static char name[] = "icons_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

// The build tree's icon resources (fonts, code points, the symbol map).
inline std::filesystem::path buildIconResources() {
    return std::filesystem::path(TEST_BINARY_DIR) / "Resources";
}

// Points BREVANTO_RESOURCES at `folder` while it lives.
class ResourcesOverride {
public:
    explicit ResourcesOverride(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("BREVANTO_RESOURCES")) old_ = old;
        ::setenv("BREVANTO_RESOURCES", folder.c_str(), 1);
    }
    ~ResourcesOverride() {
        if (old_) ::setenv("BREVANTO_RESOURCES", old_->c_str(), 1);
        else ::unsetenv("BREVANTO_RESOURCES");
    }
    ResourcesOverride(const ResourcesOverride&) = delete;
    ResourcesOverride& operator=(const ResourcesOverride&) = delete;

private:
    std::optional<std::string> old_;
};

// The smallest rectangle holding every pixel that `keep` accepts; empty when
// none does.
inline QRect pixelBounds(const QImage& image, const std::function<bool(QRgb)>& keep) {
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    int left = img.width(), top = img.height(), right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (!keep(line[x])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

inline bool covered(QRgb p) { return qAlpha(p) > 127; }

} // namespace brevanto::test
