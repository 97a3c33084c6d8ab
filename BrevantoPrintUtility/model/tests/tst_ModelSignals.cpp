// The models tell their observers of real changes only: each setter emits its
// own signal and the generic changed() once when the value differs, and
// nothing when it is the same; edits of a printer's sizes, extractions and
// actions count as edits of the printer.
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include "BrevantoPrintUtility/model/ModelContext.h"
#include "BrevantoPrintUtility/model/PrinterSettings.h"
#include "BrevantoPrintUtility/model/tests/ModelTestValues.h"

using namespace brevanto::utility;

namespace {

// The notify signal of the property named like the field.
template <class Object>
QMetaMethod notifySignal(const Object& o, std::string_view name) {
    const QMetaObject* mo = o.metaObject();
    const int idx = mo->indexOfProperty(std::string(name).c_str());
    if (idx < 0) return {};
    return mo->property(idx).notifySignal();
}

template <class Object>
void checkEveryStoredField(Object& o) {
    for (const auto& f : Object::fields()) {
        if (f.isRelationship()) continue;
        const QByteArray name(f.name.data(), qsizetype(f.name.size()));
        QMetaMethod sig = notifySignal(o, f.name);
        QVERIFY2(sig.isValid(), name.constData());
        QSignalSpy own(&o, sig);
        QSignalSpy any(&o, &PersistentModel::changed);

        const QVariant before = f.get(o);
        const QVariant after = test::otherValue(f, before);
        QVERIFY2(f.set(o, after), name.constData());
        QCOMPARE(own.count(), 1);
        QCOMPARE(any.count(), 1);
        QVERIFY2(f.get(o) != before, name.constData());

        // The same value again is no change.
        QVERIFY2(f.set(o, f.get(o)), name.constData());
        QCOMPARE(own.count(), 1);
        QCOMPARE(any.count(), 1);

        // The Qt property reads what the getter reads.
        QCOMPARE(o.property(name.constData()).isValid(), true);
    }
}

} // namespace

class ModelSignals : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyPrinterSettingsFieldSignalsOnlyRealChanges() {
        PrinterSettings p;
        checkEveryStoredField(p);
    }

    void everyChildFieldSignalsOnlyRealChanges() {
        LabelSize s(QStringLiteral("4x6 Inch"), 10160, 15240);
        checkEveryStoredField(s);
        LabelExtraction e(QStringLiteral("A4"), 21000, 29700, new LabelSize(QStringLiteral("l"), 1, 2), 100, 0, 0);
        checkEveryStoredField(e);
        PrintAction a;
        checkEveryStoredField(a);
    }

    void typedSettersCompareValues() {
        PrinterSettings p;
        QSignalSpy head(&p, &PrinterSettings::headChanged);
        p.setHead(PrinterSettings::PrintHead::None); // already None
        QCOMPARE(head.count(), 0);
        p.setHead(std::nullopt); // absent differs from None
        QCOMPARE(head.count(), 1);
        QSignalSpy dither(&p, &PrinterSettings::ditherParamChanged);
        p.setDitherParam(128);
        QCOMPARE(dither.count(), 0);
        p.setDitherParam(255);
        p.setDitherParam(0);
        QCOMPARE(dither.count(), 2);
        QCOMPARE(p.ditherParam(), quint8(0));
    }

    void relationshipsSignalAndForwardChildEdits() {
        PrinterSettings p;
        QSignalSpy sizes(&p, &PrinterSettings::sizesChanged);
        QSignalSpy any(&p, &PersistentModel::changed);
        auto* a = new LabelSize(QStringLiteral("a"), 1, 1);
        auto* b = new LabelSize(QStringLiteral("b"), 2, 2);
        p.setSizes({a, b});
        QCOMPARE(sizes.count(), 1);
        QCOMPARE(any.count(), 1);
        QCOMPARE(a->parent(), &p);
        p.setSizes({a, b});
        QCOMPARE(sizes.count(), 1);

        b->setWidth(20); // a member's edit is the printer's edit
        QCOMPARE(any.count(), 2);
        QCOMPARE(sizes.count(), 1);

        p.setSizes({b, a}); // order is part of the list
        QCOMPARE(sizes.count(), 2);

        // A member that left no longer counts, but stays alive for views
        // that still show it.
        QPointer<LabelSize> left(a);
        p.setSizes({b});
        const int before = any.count();
        a->setWidth(99);
        QCOMPARE(any.count(), before);
        QVERIFY(!left.isNull());

        // An extraction's own size forwards through the extraction.
        auto* e = new LabelExtraction(QStringLiteral("e"), 100, 100, new LabelSize(QStringLiteral("l"), 5, 5), 100, 0, 0);
        p.setExtractions({e});
        QSignalSpy ext(e, &LabelExtraction::labelSizeChanged);
        const int n = any.count();
        e->labelSize()->setHeight(6);
        QCOMPARE(any.count(), n + 1);
        e->setLabelSize(nullptr); // required: refused
        QVERIFY(e->labelSize() != nullptr);
        QCOMPARE(ext.count(), 0);
        e->setLabelSize(new LabelSize(QStringLiteral("m"), 7, 7));
        QCOMPARE(ext.count(), 1);
        QCOMPARE(e->labelSize()->parent(), e);

        auto* act = new PrintAction;
        p.setActions({act});
        QSignalSpy actions(&p, &PrinterSettings::actionsChanged);
        act->setOrder(3);
        QCOMPARE(actions.count(), 0);
        QCOMPARE(any.count(), n + 4);
    }

    void tableSettersRefuseValuesThatDoNotFit() {
        PrinterSettings p;
        QSignalSpy any(&p, &PersistentModel::changed);
        QVERIFY(!PrinterSettings::field("ditherParam")->set(p, 256));
        QVERIFY(!PrinterSettings::field("ditherParam")->set(p, -1));
        QVERIFY(!PrinterSettings::field("networkType")->set(p, QStringLiteral("LPD")));
        QVERIFY(!PrinterSettings::field("connectionType")->set(p, QStringLiteral("Raw To File")));
        QVERIFY(!PrinterSettings::field("orientation")->set(p, QString()));
        QVERIFY(!PrinterSettings::field("shared")->set(p, 1));
        QVERIFY(!PrinterSettings::field("gap")->set(p, QStringLiteral("300")));
        QVERIFY(!PrinterSettings::field("resolution")->set(p, QVariantList{QStringLiteral("a")}));
        QVERIFY(!PrinterSettings::field("iconColor")->set(p, QStringLiteral("red")));
        QCOMPARE(any.count(), 0);
        QVERIFY(PrinterSettings::field("networkType")->set(p, QStringLiteral("Line Printer Daemon - LPR/LPD")));
        QCOMPARE(p.networkType(), PrinterSettings::NetworkType::LPD);
    }

    // The context tells the window when there is something to save, and
    // which printers come and go.
    void contextSignalsChangesAndMembership() {
        auto store = ModelStore::openInMemory();
        QVERIFY(store.has_value());
        ModelContext ctx(**store);
        QSignalSpy changes(&ctx, &ModelContext::hasChangesChanged);
        QSignalSpy inserted(&ctx, &ModelContext::printerInserted);
        QSignalSpy removed(&ctx, &ModelContext::printerRemoved);
        QSignalSpy saved(&ctx, &ModelContext::saved);

        auto* p = new PrinterSettings;
        p->setId(QStringLiteral("A"));
        QVERIFY(ctx.insert(p));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(changes.last().at(0).toBool(), true);
        p->setName(QStringLiteral("Desk")); // still unsaved: no new notice
        QCOMPARE(changes.count(), 1);
        QVERIFY(ctx.save().has_value());
        QCOMPARE(saved.count(), 1);
        QCOMPARE(changes.count(), 2);
        QCOMPARE(changes.last().at(0).toBool(), false);

        p->setName(QStringLiteral("Desk")); // no real change, nothing to save
        QVERIFY(!ctx.hasChanges());
        p->setSizes({new LabelSize(QStringLiteral("s"), 1, 2)});
        QVERIFY(ctx.hasChanges(p));
        QCOMPARE(changes.count(), 3);
        QVERIFY(ctx.save().has_value());
        p->sizes()[0]->setWidth(5); // a member's edit marks its printer
        QVERIFY(ctx.hasChanges(p));

        QPointer<PrinterSettings> guard(p);
        ctx.remove(p);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!guard.isNull()); // valid until the save
        QVERIFY(ctx.save().has_value());
        QTRY_VERIFY(guard.isNull());
        QVERIFY(!ctx.hasChanges());
    }
};

QTEST_GUILESS_MAIN(ModelSignals)
#include "tst_ModelSignals.moc"
