#pragma once
// A folder whose files are printed on one printer.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct WatchedFolderConfig {
    std::string id = makeUUIDString();
    bool enabled = true;
    std::string path;      // a leading "~" stands for the home folder; empty watches nothing
    std::string printerID;
    bool allowPDF = false;
    std::string pdfMedia;
    bool translateDPI = false;
    std::int64_t fromDPI = 203;
    bool notify = true;
    std::string afterPrint = "move"; // "delete" deletes; anything else moves to "Printed"

    static std::optional<WatchedFolderConfig> fromJSON(const Json& v);
    Json toJSON() const;
    std::size_t hash() const;
    friend bool operator==(const WatchedFolderConfig&, const WatchedFolderConfig&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("enabled", s.enabled);
        f("path", s.path);
        f("printerID", s.printerID);
        f("allowPDF", s.allowPDF);
        f("pdfMedia", s.pdfMedia);
        f("translateDPI", s.translateDPI);
        f("fromDPI", s.fromDPI);
        f("notify", s.notify);
        f("afterPrint", s.afterPrint);
    }
};

} // namespace brevanto::model
