#pragma once
// Moves values between a model object and the configuration record of the
// same kind, field by field through the two field lists: the model's table
// and the record's forEachField. A record field takes the model field of the
// same name; names that only one side has are the caller's to handle.
#include <algorithm>
#include <cfloat>
#include <initializer_list>
#include <string_view>

#include "BrevantoPrintUtility/model/ModelField.h"
#include "shared-model/RecordCoding.h"

namespace brevanto::utility::record_fields {

inline bool among(std::string_view key, std::initializer_list<std::string_view> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Every field of `record` that the model also has, except `skip`, from the
// model's value. Both sides speak the record's JSON vocabulary, so the values
// pass through it; a value the record cannot hold leaves its field as it was.
template <class Object, class Record>
void toRecord(const Object& object, Record& record, std::initializer_list<std::string_view> skip = {}) {
    Record::forEachField(record, [&](std::string_view key, auto& value) {
        if (among(key, skip)) return;
        const ModelField<Object>* f = findField(Object::fields(), key);
        if (!f || !f->getJSON) return;
        using T = std::remove_cvref_t<decltype(value)>;
        if (auto v = model::coding::decodeValue(f->getJSON(object), static_cast<T*>(nullptr))) value = std::move(*v);
    });
}

// The model's form of a record value, made to fit where the model's type is
// narrower than the record's: an 8-bit integer is clamped to 0 … 255, and a
// colour component to the range of a 32-bit float (then narrowed to the
// nearest value by the setter).
template <class Object>
Json fitted(const ModelField<Object>& f, Json value) {
    if (f.kind == FieldKind::uint8) {
        if (auto i = json::asInt(value)) return std::clamp<std::int64_t>(*i, 0, 255);
    } else if (f.kind == FieldKind::color && value.is_object()) {
        for (auto& component : value)
            if (auto d = json::asDouble(component)) component = std::clamp<double>(*d, -FLT_MAX, FLT_MAX);
    }
    return value;
}

// Every field of the model that `record` also has, except `skip`, through
// the model's setters (observers hear of each real change). A value the
// model cannot take (an enumeration text that names no case) gives the
// field its initial value.
template <class Object, class Record>
void fromRecord(Object& object, const Record& record, std::initializer_list<std::string_view> skip = {}) {
    Record::forEachField(record, [&](std::string_view key, const auto& value) {
        if (among(key, skip)) return;
        const ModelField<Object>* f = findField(Object::fields(), key);
        if (!f || !f->setJSON) return;
        if (!f->setJSON(object, fitted(*f, model::coding::encodeValue(value))) && f->hasDefault())
            f->set(object, f->initial());
    });
}

} // namespace brevanto::utility::record_fields
