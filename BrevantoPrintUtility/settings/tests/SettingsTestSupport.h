/*
 * Lets the settings tests run against a real configuration store on disk instead of a mock. A test
 * empties the home, prepares printers.json either as a document through the store or as raw bytes
 * past it, runs the code under test, and then reads the file back in either form. The helpers
 * outside the class build printer entries for such a document and save pictures of widgets.
 */
#pragma once
// What the settings tests share: a home of their own with its configuration
// store, and documents written into it.
#include <QDir>
#include <QGuiApplication>
#include <QString>
#include <QWidget>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BrevantoPrintUtility/app/tests/AppTestHome.h"
#include "platform/files/Files.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility::test {

class SettingsTestHome {
public:
    SettingsTestHome() : store_(std::make_unique<model::ConfigStore>(
                             std::vector<std::string>{"Brevanto", "BrevantoPrintColour"}, "printers.json")) {}
    // clear() destroys the store this refers to, so neither a reference nor a controller built on
    // it may be used across that call.
    model::ConfigStore& store() { return *store_; }
    const std::filesystem::path& path() const { return home_.path(); }
    std::filesystem::path documentPath() const { return store_->fileURL(); }

    // Starts from nothing: no printers.json, no held jobs, and a store that
    // has read nothing yet.
    void clear() {
        std::error_code ec;
        std::filesystem::remove_all(store_->directory(), ec);
        store_ = std::make_unique<model::ConfigStore>(std::vector<std::string>{"Brevanto", "BrevantoPrintColour"},
                                                      "printers.json");
    }
    void write(const model::PrinterConfigDocument& doc) { requireSaved(store_->save(doc)); }
    // Writes past the store, so the bytes need not form a valid document. The folder is created
    // first because an ofstream does not create one.
    void writeBytes(const std::string& bytes) {
        std::filesystem::create_directories(store_->directory());
        std::ofstream(documentPath(), std::ios::binary | std::ios::trunc) << bytes;
    }
    // A file that cannot be read gives the same empty string as an empty file.
    std::string bytes() const { return files::readFile(documentPath()).value_or(std::string()); }
    model::PrinterConfigDocument document() { return store_->loadDocument(); }
    // Files beside printers.json (an undecodable file moved aside would show here).
    std::size_t filesInDirectory() const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(store_->directory())) ++n;
        return n;
    }

private:
    static void requireSaved(const model::ConfigStore::Result& r) {
        // qFatal ends the whole program, so no test goes on with a document that was not saved.
        if (!r) qFatal("printers.json could not be written: %s", r.error().message.c_str());
    }
    // Declared before store_, so it is set up before the store is built and outlives it.
    AppTestHome home_;
    std::unique_ptr<model::ConfigStore> store_;
};

inline model::PrinterConfig printer(std::string id, std::string name, std::vector<std::int64_t> resolution = {203, 203},
                                    std::vector<std::string> sizes = {}) {
    model::PrinterConfig p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.resolution = std::move(resolution);
    for (auto& s : sizes) {
        model::LabelSizeConfig size;
        size.name = std::move(s);
        p.sizes.push_back(std::move(size));
    }
    return p;
}

// Under Xvfb only (real fonts): the widget as build/artifacts/screenshots/<name>.png.
inline void screenshot(QWidget* w, const QString& name) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    QDir().mkpath(QStringLiteral(BREVANTO_SCREENSHOT_DIR));
    QVERIFY(w->grab().save(QStringLiteral(BREVANTO_SCREENSHOT_DIR "/") + name + QStringLiteral(".png")));
}

// Breaks off after a key with no value, so no JSON parser can accept it.
inline const std::string undecodableDocument = "{\"printers\": [ {\"id\": \"p1\", \"name\": ";

} // namespace brevanto::utility::test
