/*
 * Feeds a string of IPP bytes to libcups through a read callback and flattens the decoded message
 * into plain records. The callback's position doubles as the count of bytes taken, which
 * readWithCups compares with the input's size to notice trailing data.
 */
#include "BrevantoPrintServer/testsupport/CupsIPP.h"

#include <algorithm>
#include <cstring>

namespace brevanto::server::testsupport {
namespace {

struct Source {
    const std::string& data;
    std::size_t pos = 0;
};

// At the end of the data this returns 0, which libcups takes as a failed read, so a cut-off
// message ends in an error.
ssize_t readFromSource(void* ctx, ipp_uchar_t* buffer, size_t bytes) {
    auto* s = static_cast<Source*>(ctx);
    const std::size_t n = std::min(bytes, s->data.size() - s->pos);
    std::memcpy(buffer, s->data.data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
}

} // namespace

IppPtr parseWithCups(const std::string& bytes, std::size_t* consumed) {
    Source src{bytes};
    IppPtr msg(ippNew());
    // With blocking set to 1, a single call reads on to the end tag, where the state becomes
    // IPP_STATE_DATA.
    if (ippReadIO(&src, readFromSource, 1, nullptr, msg.get()) != IPP_STATE_DATA) return nullptr;
    if (consumed) *consumed = src.pos;
    return msg;
}

} // namespace brevanto::server::testsupport

namespace brevanto::server::cupsreply {

std::vector<Attr> Reply::in(ipp_tag_t group) const {
    std::vector<Attr> out;
    for (const auto& a : attrs)
        if (a.group == group) out.push_back(a);
    return out;
}

const Attr* Reply::find(std::string_view name) const {
    for (const auto& a : attrs)
        if (a.name == name) return &a;
    return nullptr;
}

Reply readWithCups(const std::string& bytes) {
    Reply r;
    std::size_t consumed = 0;
    const testsupport::IppPtr msg = testsupport::parseWithCups(bytes, &consumed);
    if (!msg) return r;
    r.ok = consumed == bytes.size();
    r.status = ippGetStatusCode(msg.get());
    r.requestID = ippGetRequestId(msg.get());
    for (ipp_attribute_t* a = ippFirstAttribute(msg.get()); a; a = ippNextAttribute(msg.get())) {
        char text[8192];
        ippAttributeString(a, text, sizeof text);
        const char* name = ippGetName(a);
        // The separators libcups puts between groups have no name, and a std::string cannot be
        // built from null.
        r.attrs.push_back({ippGetGroupTag(a), name ? name : "", ippGetValueTag(a), ippGetCount(a), text});
    }
    return r;
}

} // namespace brevanto::server::cupsreply
