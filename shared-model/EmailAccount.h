#pragma once
// One SMTP account of the e-mail print action. The password is not part of
// the record: it lives in the user's keychain under the account's id.
#include "shared-model/RecordCoding.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

struct EmailAccount {
    enum class Security { starttls, ssl, none };

    std::string id = makeUUIDString();
    std::string name;
    std::string host;
    std::int64_t port = 587;
    Security security = Security::starttls;
    std::string username;
    std::string fromAddress;
    std::string fromName;

    // "starttls", "ssl", "none".
    static std::string_view securityText(Security s);
    // Any text other than the three reads as starttls.
    static Security securityFromText(std::string_view text);

    // `name` trimmed of blanks and tabs; `fromAddress` when that is empty.
    std::string displayName() const;
    // A host (blanks and tabs aside), a port above 0 and a sender address
    // with "@". User name and password are optional.
    bool isComplete() const;

    static std::optional<EmailAccount> fromJSON(const Json& v);
    Json toJSON() const; // all eight keys
    std::size_t hash() const;
    friend bool operator==(const EmailAccount&, const EmailAccount&) = default;

    template <class Self, class F>
    static void forEachField(Self& s, F&& f) {
        f("id", s.id);
        f("name", s.name);
        f("host", s.host);
        f("port", s.port);
        f("security", s.security);
        f("username", s.username);
        f("fromAddress", s.fromAddress);
        f("fromName", s.fromName);
    }

    // Field coding of the security enumeration, found by argument lookup.
    friend std::optional<Security> decodeValue(const Json& v, Security*) {
        auto s = json::asString(v);
        if (!s) return std::nullopt;
        return securityFromText(*s);
    }
    friend Json encodeValue(Security s) { return std::string(securityText(s)); }
    friend std::size_t hashValue(Security s) { return static_cast<std::size_t>(s) + 1; }
};

// The addresses of a recipients text: cut at every "," and ";", each piece
// trimmed of blanks and tabs, empty pieces left out.
std::vector<std::string> splitRecipients(std::string_view recipients);

// `text` without blanks and tabs at either end.
std::string_view trimmingBlanksAndTabs(std::string_view text);

} // namespace brevanto::model
