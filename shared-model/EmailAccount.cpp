/*
 * Converts SMTP account records to and from JSON and tidies the text in them. One trimming helper
 * serves the display name, the completeness check and the recipient list, so all three agree on
 * what counts as blank.
 */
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

std::string_view trimmingBlanksAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Blank or empty text leaves here, because substr would throw on npos.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string EmailAccount::displayName() const {
    const std::string_view trimmed = trimmingBlanksAndTabs(name);
    return trimmed.empty() ? fromAddress : std::string(trimmed);
}

bool EmailAccount::isComplete() const {
    return !trimmingBlanksAndTabs(host).empty() && port > 0 && fromAddress.find('@') != std::string::npos;
}

std::vector<std::string> splitRecipients(std::string_view recipients) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t cut = recipients.find_first_of(",;");
        // Without a further separator cut is npos and the piece is the whole rest. "a, ;b" gives
        // "a", a blank piece that is dropped, then "b".
        const std::string_view piece = trimmingBlanksAndTabs(recipients.substr(0, cut));
        if (!piece.empty()) out.emplace_back(piece);
        // Must come before remove_prefix: npos + 1 wraps to 0, and the loop would never end.
        if (cut == std::string_view::npos) break;
        recipients.remove_prefix(cut + 1);
    }
    return out;
}

std::optional<EmailAccount> EmailAccount::fromJSON(const Json& v) { return coding::decodeTolerant<EmailAccount>(v); }
Json EmailAccount::toJSON() const { return coding::encodeRecord(*this); }
std::size_t EmailAccount::hash() const { return coding::hashRecord(*this); }

} // namespace brevanto::model
