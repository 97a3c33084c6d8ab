#pragma once
// Printers with every field changed, comparisons over the whole field table,
// and a configuration store of its own on a temporary home.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <set>
#include <string>
#include <thread>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/ModelStore.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/tests/ModelTestValues.h"
#include "platform/files/Files.h"
#include "platform/testing/TempHome.h"
#include "shared-model/ConfigStore.h"

namespace brevanto::utility::test {

// Queued calls need an application object; one for the whole test process.
inline void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "UtilityModel_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs queued calls until `done` holds or about five seconds have passed.
template <class Done>
bool processEventsUntil(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents();
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Every stored value changed from what the printer holds (its id too
// unless `keepId`); `salt` picks one of several different changes.
inline void changeEveryField(PrinterSettings& p, int salt, bool keepId = true) {
    for (const auto& f : PrinterSettings::fields()) {
        if (f.isRelationship() || (keepId && f.name == "id")) continue;
        ASSERT_TRUE(f.set(p, otherValue(f, f.get(p), salt))) << f.name;
    }
}

// Two sizes (the same twice), two extractions with all their numbers, a
// named and an unnamed action out of `order`, and two extraction groups.
inline void addChildren(PrinterSettings& p) {
    p.setSizes({new LabelSize(QStringLiteral("4x6 Inch"), 10160, 15240),
                new LabelSize(QStringLiteral("62 mm Ünï"), 6200, 10000)});
    auto* e = new LabelExtraction(QStringLiteral("A4 half"), 21000, 29700, new LabelSize(QStringLiteral("A6"), 10500, 14800),
                                  80, 150, -200);
    e->setRotation(270);
    e->setMultiLabelHGap(30);
    e->setMultiLabelVGap(20);
    p.setExtractions({e, new LabelExtraction(QStringLiteral("Letter"), 21590, 27940,
                                             new LabelSize(QStringLiteral("4x6"), 10160, 15240), 100, 0, 0)});
    auto* mail = new PrintAction();
    mail->setName(QStringLiteral("Mail the office"));
    mail->setType(QStringLiteral("email"));
    mail->setParameters({{QStringLiteral("to"), QStringLiteral("office@example.org")},
                         {QStringLiteral("subject"), QStringLiteral("Label \"%n\"")}});
    mail->setOrder(2);
    auto* stamp = new PrintAction();
    stamp->setType(QStringLiteral("watermark"));
    stamp->setTiming(QStringLiteral("before"));
    stamp->setOrder(1);
    p.setActions({mail, stamp});
    model::ExtractionGroupConfig g;
    g.name = "Two up";
    g.gridAcross = 2;
    g.installMode = "printer";
    model::ExtractionRegionConfig r;
    r.cropTop = 500;
    g.regions = {r};
    p.setExtractionGroups({g, model::ExtractionGroupConfig{}});
}

// Every field of the table equal, except those in `skip`; children by value.
inline void expectSameValues(const PrinterSettings& a, const PrinterSettings& b,
                             const std::set<std::string>& skip = {}) {
    for (const auto& f : PrinterSettings::fields()) {
        if (f.isRelationship() || skip.contains(std::string(f.name))) continue;
        EXPECT_EQ(f.get(a), f.get(b)) << f.name;
    }
    ASSERT_EQ(a.sizes().size(), b.sizes().size());
    for (qsizetype i = 0; i < a.sizes().size(); ++i) EXPECT_EQ(a.sizes()[i]->makeConfig(), b.sizes()[i]->makeConfig());
    ASSERT_EQ(a.extractions().size(), b.extractions().size());
    for (qsizetype i = 0; i < a.extractions().size(); ++i)
        for (const auto& f : LabelExtraction::fields()) {
            if (f.isRelationship()) continue;
            EXPECT_EQ(f.get(*a.extractions()[i]), f.get(*b.extractions()[i])) << f.name;
        }
    ASSERT_EQ(a.actions().size(), b.actions().size());
    for (qsizetype i = 0; i < a.actions().size(); ++i)
        for (const auto& f : PrintAction::fields()) EXPECT_EQ(f.get(*a.actions()[i]), f.get(*b.actions()[i])) << f.name;
}

// An in-memory model store with its context.
struct MemoryContext {
    std::unique_ptr<ModelStore> store = std::move(ModelStore::openInMemory().value());
    ModelContext context{*store};
};

// A temporary home with its own printers.json.
struct ConfigHome {
    brevanto::test::TempHome home;
    model::ConfigStore store{{"Brevanto", "BrevantoPrintColour"}, "printers.json"};

    void write(const std::string& text) {
        ASSERT_TRUE(files::createDirectories(store.directory(), 0700));
        ASSERT_TRUE(files::atomicWrite(store.fileURL(), text, 0600));
    }
    std::string read() const {
        auto bytes = files::readFile(store.fileURL());
        return bytes ? *bytes : std::string();
    }
    bool exists() const { return std::filesystem::exists(store.fileURL()); }
};

} // namespace brevanto::utility::test
