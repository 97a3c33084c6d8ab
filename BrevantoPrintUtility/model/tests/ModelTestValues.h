/*
 * Derives a changed value of the right kind from a field's kind and its current value, so a test
 * can exercise setters by walking a field table. The caller passes the result to the field's set
 * and may try a higher salt if it is refused. Nothing is written or remembered here, so equal
 * arguments give equal results.
 */
#pragma once
// A value different from a field's current one, for tests that walk a field
// table: every kind gets a change that a setter must notice.
#include <QVariant>

#include "BrevantoPrintUtility/model/ModelField.h"

namespace brevanto::utility::test {

template <class Object>
QVariant otherValue(const ModelField<Object>& f, const QVariant& current, int salt = 1) {
    switch (f.kind) {
    case FieldKind::text:
        return current.toString() + QStringLiteral("-%1 ünï").arg(salt);
    case FieldKind::boolean:
        return !current.toBool();
    case FieldKind::integer:
        return QVariant::fromValue<qlonglong>(current.toLongLong() + 1000 * salt + 7);
    case FieldKind::uint8:
        // Wraps within 0 to 255: 255 with salt 1 becomes 257 % 256 = 1.
        return (current.toInt() + 1 + salt) % 256;
    case FieldKind::integerList: {
        QVariantList l = current.toList();
        l.append(QVariant::fromValue<qlonglong>(300 + salt));
        return l;
    }
    case FieldKind::enumeration:
    case FieldKind::optionalEnumeration: {
        const QStringList cases = f.cases();
        if (current.isNull()) return cases.value(salt % cases.size());
        const qsizetype i = cases.indexOf(current.toString());
        // Absent is a value of an optional enumeration too.
        if (f.kind == FieldKind::optionalEnumeration && salt % 2 == 0) return QVariant();
        // Steps salt places round the list: with 3 cases, index 2 and salt 2 give index 1.
        return cases.value((i + salt) % cases.size());
    }
    case FieldKind::optionalBytes:
        // The explicit length keeps the bytes after the embedded zero.
        if (current.isNull()) return QByteArray("\x89PNG\0\x01\xff", 7) + QByteArray::number(salt);
        return QVariant();
    case FieldKind::color: {
        auto c = current.value<ColorComponents>();
        // These fractions are exact in binary, so they can be compared for equality.
        c.red = c.red > 0.5f ? 0.125f : 0.75f;
        c.blue = 0.0625f * float(salt % 16);
        return QVariant::fromValue(c);
    }
    case FieldKind::stringMap: {
        QVariantMap m = current.toMap();
        m.insert(QStringLiteral("key%1").arg(salt), QStringLiteral("välue \"%1\"").arg(salt));
        return m;
    }
    case FieldKind::toOne:
    case FieldKind::toMany:
        break;
    }
    return {};
}

} // namespace brevanto::utility::test
