#pragma once
// A print request dropped into the inbox folder as one JSON file.
#include "shared-model/RecordCoding.h"

namespace brevanto::model {

struct InboxJob {
    std::string file;    // path of the document to print
    std::string printer; // printer name, matched ignoring case; else the first printer
    std::string sender;
    std::string note;
    bool deleteAfter = false; // delete `file` once handled
    std::string media;

    static std::optional<InboxJob> fromJSON(const Json& v);
    Json toJSON() const;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("file", s.file);
        f("printer", s.printer);
        f("sender", s.sender);
        f("note", s.note);
        f("deleteAfter", s.deleteAfter);
        f("media", s.media);
    }
};

} // namespace brevanto::model
