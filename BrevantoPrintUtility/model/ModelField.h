#pragma once
// The field tables of the app's persistent models. Each model lists its
// properties once, in schema order, as an X-macro; that list declares the
// typed getters, setters and change signals, and builds a table of
// descriptors (name, kind, default, generic get and set) from which the
// store's schema, loading and saving, and the conversion to and from the
// configuration records are driven. Nothing else spells out the fields.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "BrevantoPrintUtility/model/ColorComponents.h"
#include "platform/json/Json.h"

namespace brevanto::utility {

using Json = brevanto::json::Json;

// An action's settings, by parameter key.
using ActionParameters = QMap<QString, QString>;
// Dots per inch, horizontal then vertical.
using IntegerList = QList<qint64>;

// What a field holds; the store maps each kind to one column type.
enum class FieldKind {
    text,                // QString
    boolean,             // bool
    integer,             // qint64
    uint8,               // quint8 (0…255)
    integerList,         // IntegerList
    enumeration,         // an enumeration stored by its raw text
    optionalEnumeration, // the same, or absent
    optionalBytes,       // QByteArray, or absent
    color,               // ColorComponents
    stringMap,           // ActionParameters
    toOne,               // a related object of its own (cascade delete)
    toMany,              // an ordered list of related objects (cascade delete)
};

enum FieldFlag : unsigned {
    noFieldFlags = 0,
    uniqueField = 1, // no two stored objects share the value
    noDefault = 2,   // the creator gives the value; the schema records none
};

// ---- enumerations stored by their raw text --------------------------------

// Specialised for each enumeration: `cases`, an array of {case, raw text}
// pairs in declaration order.
template <class E>
struct EnumCases;

template <class E>
concept ModelEnum = requires { EnumCases<E>::cases; };

template <ModelEnum E>
QString rawValue(E e) {
    for (const auto& [c, raw] : EnumCases<E>::cases)
        if (c == e) return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    return {};
}

// The first case whose raw text equals `text` exactly (case-sensitive, no
// trimming); none when no case matches.
template <ModelEnum E>
std::optional<E> fromRawValue(QStringView text) {
    for (const auto& [c, raw] : EnumCases<E>::cases)
        if (text == QLatin1StringView(raw.data(), qsizetype(raw.size()))) return c;
    return std::nullopt;
}
template <ModelEnum E>
std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [c, raw] : EnumCases<E>::cases)
        if (text == raw) return c;
    return std::nullopt;
}

template <ModelEnum E>
QList<E> allCases() {
    QList<E> out;
    for (const auto& [c, raw] : EnumCases<E>::cases) out.append(c);
    return out;
}

template <ModelEnum E>
QStringList rawValues() {
    QStringList out;
    for (const auto& [c, raw] : EnumCases<E>::cases) out.append(QString::fromUtf8(raw.data(), qsizetype(raw.size())));
    return out;
}

// ---- one value in its generic forms -----------------------------------------
// The variant form: QString, bool, qlonglong, int (uint8), QVariantList of
// qlonglong, raw QString (enumerations; a null QVariant when absent),
// QByteArray or null, ColorComponents, QVariantMap of QString. The JSON form
// is the vocabulary of the configuration records: strings, booleans,
// integers, an integer array, raw texts or null, base64 text or null,
// {"red","green","blue"}, an object of strings.

namespace field_detail {
std::optional<qint64> integerFromVariant(const QVariant& v);
std::optional<QString> textFromVariant(const QVariant& v);
QString textFromUtf8(const std::string& s);
std::string utf8(const QString& s);
} // namespace field_detail

// A decoded value or a failure. Used where the value is itself optional:
// an optional of an optional trips g++'s maybe-uninitialized analysis.
template <class T>
struct Decoded {
    T value{};
    bool ok = false;
    Decoded() = default;
    Decoded(T v) : value(std::move(v)), ok(true) {}
    explicit operator bool() const { return ok; }
    const T& operator*() const { return value; }
};

template <class T>
struct FieldValue;

template <>
struct FieldValue<QString> {
    static constexpr FieldKind kind = FieldKind::text;
    static QVariant toVariant(const QString& v) { return v; }
    static std::optional<QString> fromVariant(const QVariant& v) { return field_detail::textFromVariant(v); }
    static Json toJSON(const QString& v) { return field_detail::utf8(v); }
    static std::optional<QString> fromJSON(const Json& j) {
        auto s = json::asString(j);
        if (!s) return std::nullopt;
        return field_detail::textFromUtf8(*s);
    }
};

template <>
struct FieldValue<bool> {
    static constexpr FieldKind kind = FieldKind::boolean;
    static QVariant toVariant(bool v) { return v; }
    static std::optional<bool> fromVariant(const QVariant& v) {
        if (v.typeId() != QMetaType::Bool) return std::nullopt;
        return v.toBool();
    }
    static Json toJSON(bool v) { return v; }
    static std::optional<bool> fromJSON(const Json& j) { return json::asBool(j); }
};

template <>
struct FieldValue<qint64> {
    static constexpr FieldKind kind = FieldKind::integer;
    static QVariant toVariant(qint64 v) { return QVariant::fromValue<qlonglong>(v); }
    static std::optional<qint64> fromVariant(const QVariant& v) { return field_detail::integerFromVariant(v); }
    static Json toJSON(qint64 v) { return static_cast<std::int64_t>(v); }
    static std::optional<qint64> fromJSON(const Json& j) {
        auto i = json::asInt(j);
        if (!i) return std::nullopt;
        return qint64(*i);
    }
};

template <>
struct FieldValue<quint8> {
    static constexpr FieldKind kind = FieldKind::uint8;
    static QVariant toVariant(quint8 v) { return int(v); }
    static std::optional<quint8> fromVariant(const QVariant& v) {
        auto i = field_detail::integerFromVariant(v);
        if (!i || *i < 0 || *i > 255) return std::nullopt;
        return quint8(*i);
    }
    static Json toJSON(quint8 v) { return int(v); }
    static std::optional<quint8> fromJSON(const Json& j) {
        auto i = json::asInt(j);
        if (!i || *i < 0 || *i > 255) return std::nullopt;
        return quint8(*i);
    }
};

template <>
struct FieldValue<IntegerList> {
    static constexpr FieldKind kind = FieldKind::integerList;
    static QVariant toVariant(const IntegerList& v) {
        QVariantList out;
        for (qint64 i : v) out.append(QVariant::fromValue<qlonglong>(i));
        return out;
    }
    static std::optional<IntegerList> fromVariant(const QVariant& v) {
        if (v.metaType() == QMetaType::fromType<IntegerList>()) return v.value<IntegerList>();
        if (v.typeId() != QMetaType::QVariantList) return std::nullopt;
        IntegerList out;
        for (const QVariant& e : v.toList()) {
            auto i = field_detail::integerFromVariant(e);
            if (!i) return std::nullopt;
            out.append(*i);
        }
        return out;
    }
    static Json toJSON(const IntegerList& v) {
        Json a = Json::array();
        for (qint64 i : v) a.push_back(static_cast<std::int64_t>(i));
        return a;
    }
    static std::optional<IntegerList> fromJSON(const Json& j) {
        if (!j.is_array()) return std::nullopt;
        IntegerList out;
        for (const Json& e : j) {
            auto i = json::asInt(e);
            if (!i) return std::nullopt;
            out.append(*i);
        }
        return out;
    }
};

template <ModelEnum E>
struct FieldValue<E> {
    static constexpr FieldKind kind = FieldKind::enumeration;
    static QVariant toVariant(E v) { return rawValue(v); }
    static std::optional<E> fromVariant(const QVariant& v) {
        auto s = field_detail::textFromVariant(v);
        if (!s) return std::nullopt;
        return fromRawValue<E>(QStringView(*s));
    }
    static Json toJSON(E v) { return field_detail::utf8(rawValue(v)); }
    static std::optional<E> fromJSON(const Json& j) {
        auto s = json::asString(j);
        if (!s) return std::nullopt;
        return fromRawValue<E>(std::string_view(*s));
    }
    static QStringList cases() { return rawValues<E>(); }
};

// An optional value reads as "absent" from a null variant or JSON null; any
// other value must be a valid value of the inner type. A failure copies a
// disengaged optional, whose unset payload g++ -O3 takes for a read of an
// uninitialised value.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <ModelEnum E>
struct FieldValue<std::optional<E>> {
    static constexpr FieldKind kind = FieldKind::optionalEnumeration;
    static QVariant toVariant(const std::optional<E>& v) { return v ? rawValue(*v) : QVariant(); }
    static Decoded<std::optional<E>> fromVariant(const QVariant& v) {
        if (v.isNull()) return std::optional<E>();
        auto e = FieldValue<E>::fromVariant(v);
        if (!e) return {};
        return std::optional<E>(*e);
    }
    static Json toJSON(const std::optional<E>& v) { return v ? FieldValue<E>::toJSON(*v) : Json(nullptr); }
    static Decoded<std::optional<E>> fromJSON(const Json& j) {
        if (j.is_null()) return std::optional<E>();
        auto e = FieldValue<E>::fromJSON(j);
        if (!e) return {};
        return std::optional<E>(*e);
    }
    static QStringList cases() { return rawValues<E>(); }
};
#pragma GCC diagnostic pop

template <>
struct FieldValue<std::optional<QByteArray>> {
    static constexpr FieldKind kind = FieldKind::optionalBytes;
    static QVariant toVariant(const std::optional<QByteArray>& v) { return v ? QVariant(*v) : QVariant(); }
    static Decoded<std::optional<QByteArray>> fromVariant(const QVariant& v) {
        if (v.typeId() == QMetaType::QByteArray) return std::optional<QByteArray>(v.toByteArray());
        if (v.isNull()) return std::optional<QByteArray>();
        return {};
    }
    static Json toJSON(const std::optional<QByteArray>& v);
    static Decoded<std::optional<QByteArray>> fromJSON(const Json& j);
};

template <>
struct FieldValue<ColorComponents> {
    static constexpr FieldKind kind = FieldKind::color;
    static QVariant toVariant(const ColorComponents& v) { return QVariant::fromValue(v); }
    static std::optional<ColorComponents> fromVariant(const QVariant& v) {
        if (v.metaType() != QMetaType::fromType<ColorComponents>()) return std::nullopt;
        return v.value<ColorComponents>();
    }
    static Json toJSON(const ColorComponents& v) { return v.toJSON(); }
    static std::optional<ColorComponents> fromJSON(const Json& j) { return ColorComponents::fromJSON(j); }
};

template <>
struct FieldValue<ActionParameters> {
    static constexpr FieldKind kind = FieldKind::stringMap;
    static QVariant toVariant(const ActionParameters& v) {
        QVariantMap out;
        for (auto it = v.begin(); it != v.end(); ++it) out.insert(it.key(), it.value());
        return out;
    }
    static std::optional<ActionParameters> fromVariant(const QVariant& v) {
        if (v.metaType() == QMetaType::fromType<ActionParameters>()) return v.value<ActionParameters>();
        if (v.typeId() != QMetaType::QVariantMap) return std::nullopt;
        ActionParameters out;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) {
            auto s = field_detail::textFromVariant(it.value());
            if (!s) return std::nullopt;
            out.insert(it.key(), *s);
        }
        return out;
    }
    static Json toJSON(const ActionParameters& v) {
        Json o = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) o[field_detail::utf8(it.key())] = field_detail::utf8(it.value());
        return o;
    }
    static std::optional<ActionParameters> fromJSON(const Json& j) {
        if (!j.is_object()) return std::nullopt;
        ActionParameters out;
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto s = json::asString(it.value());
            if (!s) return std::nullopt;
            out.insert(field_detail::textFromUtf8(it.key()), field_detail::textFromUtf8(*s));
        }
        return out;
    }
};

template <class T>
concept HasCases = requires { FieldValue<T>::cases(); };

template <class T>
QStringList fieldCases() {
    if constexpr (HasCases<T>) return FieldValue<T>::cases();
    else return {};
}

// ---- the descriptor ---------------------------------------------------------

// One persisted property of `Object`, in the model's field table. A table
// lists every property in schema order (position = index + 1), the
// relationships included; for those, `getJSON` and `setJSON` are null and the
// variant form is the related object (toOne) or the list (toMany).
//
// A conversion walks the table rather than naming fields:
//   for (const auto& f : PrinterSettings::fields())
//       if (!f.isRelationship()) record[f.name] = f.getJSON(printer);
// and back with f.setJSON(printer, value), which refuses (false, nothing
// changed) a value of the wrong type or an unknown enumeration text.
template <class Object>
struct ModelField {
    std::string_view name;       // the property's and the store column's name
    FieldKind kind;
    unsigned flags = noFieldFlags;
    std::string_view relatedEntity; // toOne/toMany: the related type's name
    QVariant (*initial)();          // the initial value (variant form); null when noDefault
    QVariant (*get)(const Object&);
    // Gives the object the value through its setter (so observers hear of a
    // real change); false, and nothing changed, when it does not fit.
    bool (*set)(Object&, const QVariant&);
    Json (*getJSON)(const Object&);
    bool (*setJSON)(Object&, const Json&);
    QStringList (*cases)(); // the raw texts of an enumeration, else empty

    bool isUnique() const { return flags & uniqueField; }
    bool hasDefault() const { return !(flags & noDefault); }
    bool isOptional() const { return kind == FieldKind::optionalEnumeration || kind == FieldKind::optionalBytes; }
    bool isRelationship() const { return kind == FieldKind::toOne || kind == FieldKind::toMany; }
    QVariant defaultValue() const { return hasDefault() ? initial() : QVariant(); }
};

template <class Object>
const ModelField<Object>* findField(std::span<const ModelField<Object>> fields, std::string_view name) {
    for (const auto& f : fields)
        if (f.name == name) return &f;
    return nullptr;
}

} // namespace brevanto::utility

// ---- macros that turn a field list into declarations and a table ------------
// A field list is a macro taking two macro names:
//   PROPERTY(name, setter, Type, initial value, flags) for a stored value,
//   RELATION(name, setter, Kind, Related) for a relationship (Kind toOne or
//   toMany; the class writes those members itself).

// Inside the class: getter, setter (emits name##Changed() and changed() on a
// real change only), change signal and member.
#define BREVANTO_MODEL_DECLARE_PROPERTY(name, setter, Type, init, flags)            \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)               \
public:                                                                              \
    const Type& name() const { return name##_; }                                     \
    void setter(const Type& value) {                                                 \
        if (name##_ == value) return;                                                \
        name##_ = value;                                                             \
        Q_EMIT name##Changed();                                                      \
        Q_EMIT changed();                                                            \
    }                                                                                \
Q_SIGNALS:                                                                           \
    void name##Changed();                                                            \
                                                                                     \
private:                                                                             \
    Type name##_ = init;

#define BREVANTO_MODEL_SKIP_RELATION(name, setter, Kind, Related)

// In the .cpp: one table entry per field.
#define BREVANTO_MODEL_PROPERTY_ENTRY(Class, name, setter, Type, init, flags)                               \
    ::brevanto::utility::ModelField<Class>{                                                                  \
        #name, ::brevanto::utility::FieldValue<Type>::kind, (flags), {},                                    \
        []() -> QVariant { return ::brevanto::utility::FieldValue<Type>::toVariant(Type(init)); },           \
        [](const Class& o) -> QVariant { return ::brevanto::utility::FieldValue<Type>::toVariant(o.name()); }, \
        [](Class& o, const QVariant& v) -> bool {                                                            \
            auto x = ::brevanto::utility::FieldValue<Type>::fromVariant(v);                                  \
            if (!x) return false;                                                                            \
            o.setter(*x);                                                                                    \
            return true;                                                                                     \
        },                                                                                                   \
        [](const Class& o) -> ::brevanto::utility::Json {                                                    \
            return ::brevanto::utility::FieldValue<Type>::toJSON(o.name());                                  \
        },                                                                                                   \
        [](Class& o, const ::brevanto::utility::Json& j) -> bool {                                           \
            auto x = ::brevanto::utility::FieldValue<Type>::fromJSON(j);                                     \
            if (!x) return false;                                                                            \
            o.setter(*x);                                                                                    \
            return true;                                                                                     \
        },                                                                                                   \
        &::brevanto::utility::fieldCases<Type>},

#define BREVANTO_MODEL_RELATION_ENTRY(Class, name, setter, Kind, Related)                                    \
    ::brevanto::utility::ModelField<Class>{                                                                  \
        #name, ::brevanto::utility::FieldKind::Kind, ::brevanto::utility::noFieldFlags, #Related,            \
        []() -> QVariant { return Kind##Initial<Related>(); },                                               \
        [](const Class& o) -> QVariant { return QVariant::fromValue(o.name()); },                            \
        [](Class& o, const QVariant& v) -> bool {                                                            \
            using V = std::remove_cvref_t<decltype(o.name())>;                                               \
            if (!v.canConvert<V>()) return false;                                                            \
            o.setter(v.value<V>());                                                                          \
            return true;                                                                                     \
        },                                                                                                   \
        nullptr, nullptr, []() { return QStringList(); }},

namespace brevanto::utility {
template <class Related>
QVariant toManyInitial() { return QVariant::fromValue(QList<Related*>()); }
template <class Related>
QVariant toOneInitial() { return QVariant(); }
} // namespace brevanto::utility
