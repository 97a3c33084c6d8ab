/*
 * Converts between generic values and the field types without coercion: an input of the wrong type
 * yields a failure, which the descriptors' setters turn into false before touching the object.
 */
#include "BrevantoPrintUtility/model/ModelField.h"

namespace brevanto::utility {

namespace field_detail {

std::optional<qint64> integerFromVariant(const QVariant& v) {
    // The type is checked first because toLongLong() would also convert booleans, doubles and
    // numeric text.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
        return qint64(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar: {
        const qulonglong u = v.toULongLong();
        // 9223372036854775808 would otherwise turn negative in the cast.
        if (u > qulonglong(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QString> textFromVariant(const QVariant& v) {
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
}

// Passing the size keeps text after an embedded NUL.
QString textFromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

std::string utf8(const QString& s) { return s.toStdString(); }

} // namespace field_detail

Json FieldValue<std::optional<QByteArray>>::toJSON(const std::optional<QByteArray>& v) {
    if (!v) return nullptr;
    return v->toBase64().toStdString();
}

Decoded<std::optional<QByteArray>> FieldValue<std::optional<QByteArray>>::fromJSON(const Json& j) {
    // Success holding an absent value, unlike the `{}` below, whose ok is false.
    if (j.is_null()) return std::optional<QByteArray>();
    auto s = json::asString(j);
    if (!s) return {};
    // Without the abort flag, invalid characters would be skipped and damaged bytes accepted.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*s), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return std::optional<QByteArray>(*decoded);
}

} // namespace brevanto::utility
