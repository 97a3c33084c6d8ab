/*
 * Decodes the bytes of an IPP message with libcups and copies the result into plain structs that
 * outlive the libcups message. readWithCups wraps the bytes in a Source, libcups pulls them
 * through readFromSource, and the attributes land in Reply::attrs in message order, where in() and
 * find() search them.
 */
#pragma once
// IPP replies read back with libcups, an independent decoder, so a fault
// shared by our writer and our reading of it cannot hide.
#include <cups/ipp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::server::cupsreply {

struct Attr {
    ipp_tag_t group;
    std::string name;
    ipp_tag_t syntax;
    int count;
    std::string values; // libcups' text form, values joined by ","
};

// When decoding fails the defaults stay. Trailing bytes also leave ok false, but with status and
// attributes filled in.
struct Reply {
    bool ok = false;
    int status = -1;
    int requestID = -1;
    std::vector<Attr> attrs;
    std::vector<Attr> in(ipp_tag_t group) const {
        std::vector<Attr> out;
        for (const auto& a : attrs)
            if (a.group == group) out.push_back(a);
        return out;
    }
    // Gives the first match in whatever group it stands; the pointer is valid only while this
    // Reply and its attrs live unchanged.
    const Attr* find(std::string_view name) const {
        for (const auto& a : attrs)
            if (a.name == name) return &a;
        return nullptr;
    }
};

struct Source {
    std::string data;
    std::size_t pos = 0;
};

inline ssize_t readFromSource(void* ctx, ipp_uchar_t* buffer, size_t bytes) {
    auto* s = static_cast<Source*>(ctx);
    // Gives 0 once the data is used up, so a truncated message ends the read instead of running
    // past the string.
    const std::size_t n = std::min(bytes, s->data.size() - s->pos);
    std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
}

inline Reply readWithCups(const std::string& bytes) {
    Reply r;
    Source src{bytes};
    std::unique_ptr<ipp_t, decltype(&ippDelete)> msg(ippNew(), &ippDelete);
    if (ippReadIO(&src, readFromSource, 1, nullptr, msg.get()) != IPP_STATE_DATA) return r;
    r.ok = src.pos == bytes.size(); // nothing may follow the end tag
    r.status = ippGetStatusCode(msg.get());
    r.requestID = ippGetRequestId(msg.get());
    for (ipp_attribute_t* a = ippFirstAttribute(msg.get()); a; a = ippNextAttribute(msg.get())) {
        char text[8192];
        ippAttributeString(a, text, sizeof text);
        // libcups gives a null name for the separators between groups.
        const char* name = ippGetName(a);
        r.attrs.push_back({ippGetGroupTag(a), name ? name : "", ippGetValueTag(a), ippGetCount(a), text});
    }
    return r;
}

} // namespace brevanto::server::cupsreply
