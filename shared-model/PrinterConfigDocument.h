#pragma once
// The whole content of printers.json.
#include <expected>

#include "shared-model/AllowedDevice.h"
#include "shared-model/EmailAccount.h"
#include "shared-model/PrinterConfig.h"
#include "shared-model/WatchedFolderConfig.h"

namespace brevanto::model {

struct PrinterConfigDocument {
    std::int64_t version = 1;
    std::vector<PrinterConfig> printers; // the first is the server's default printer
    std::vector<WatchedFolderConfig> watchedFolders;
    std::vector<AllowedDevice> allowedDevices;
    bool bonjourSharingEnabled = false;
    bool airPrintEnabled = false;
    std::vector<EmailAccount> emailAccounts; // passwords are in the keychain

    // Fails only when the value is not a JSON object; each key falls back to
    // its default on its own.
    static std::optional<PrinterConfigDocument> fromJSON(const Json& v);
    // From the file's bytes; the error text says why they do not decode and
    // where the first fault is ("line 3, column 7: ...").
    static std::expected<PrinterConfigDocument, std::string> decode(std::string_view bytes);
    Json toJSON() const; // all seven keys
    // Pretty-printed with sorted keys, as printers.json is stored.
    std::string encode() const;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("version", s.version);
        f("printers", s.printers);
        f("watchedFolders", s.watchedFolders);
        f("allowedDevices", s.allowedDevices);
        f("bonjourSharingEnabled", s.bonjourSharingEnabled);
        f("airPrintEnabled", s.airPrintEnabled);
        f("emailAccounts", s.emailAccounts);
    }
};

} // namespace brevanto::model
