#include "shared-model/EmailAccount.h"

namespace brevanto::model {

std::string_view EmailAccount::securityText(Security s) {
    switch (s) {
    case Security::ssl: return "ssl";
    case Security::none: return "none";
    case Security::starttls: break;
    }
    return "starttls";
}

EmailAccount::Security EmailAccount::securityFromText(std::string_view text) {
    if (text == "ssl") return Security::ssl;
    if (text == "none") return Security::none;
    return Security::starttls;
}

std::optional<EmailAccount> EmailAccount::fromJSON(const Json& v) { return coding::decodeTolerant<EmailAccount>(v); }
Json EmailAccount::toJSON() const { return coding::encodeRecord(*this); }
std::size_t EmailAccount::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
