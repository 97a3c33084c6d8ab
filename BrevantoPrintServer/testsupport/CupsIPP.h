#pragma once
// IPP messages read back with libcups, an independent decoder, so a fault
// shared by our writer and our reading of it cannot hide.
#include <cups/ipp.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brevanto::server::testsupport {

struct IppDeleter {
    void operator()(ipp_t* p) const { ippDelete(p); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

// The message libcups reads from `bytes`, or null when it cannot; `consumed`
// gets how many bytes it took (a whole message ends at its end tag).
IppPtr parseWithCups(const std::string& bytes, std::size_t* consumed = nullptr);

} // namespace brevanto::server::testsupport

namespace brevanto::server::cupsreply {

struct Attr {
    ipp_tag_t group;
    std::string name;
    ipp_tag_t syntax;
    int count;
    std::string values; // libcups' text form, values joined by ","
};

struct Reply {
    bool ok = false; // read, and nothing followed the end tag
    int status = -1;
    int requestID = -1;
    std::vector<Attr> attrs;
    std::vector<Attr> in(ipp_tag_t group) const;
    const Attr* find(std::string_view name) const;
};

// A reply flattened to its attributes in libcups' text form.
Reply readWithCups(const std::string& bytes);

} // namespace brevanto::server::cupsreply
