#include "shared-model/EmailCredentials.h"

#include "platform/keychain/Keychain.h"
#include "platform/text/Unicode.h"
#include "shared-model/Edition.h"

namespace brevanto::model {

EmailCredentials::Query EmailCredentials::query(std::string_view accountId) {
    return Query{"generic password", "com.brevanto.print.email" + std::string(Edition::identifierSuffix),
                 std::string(accountId)};
}

bool EmailCredentials::saveCredentials(std::string_view password, std::string_view accountId) {
    const Query q = query(accountId);
    if (password.empty()) {
        (void)keychain::deleteGenericPasswords(q.service, q.account);
        return true;
    }
    // Storing replaces the item of the same account in one step, so a keyring
    // that refuses the new password still holds the old one.
    return keychain::addGenericPassword(q.service, q.account, password, itemLabel).has_value();
}

std::optional<std::string> EmailCredentials::loadCredentials(std::string_view accountId) {
    const Query q = query(accountId);
    auto found = keychain::findGenericPassword(q.service, q.account);
    if (!found || !*found || !text::isValidUTF8(**found)) return std::nullopt;
    return std::move(**found);
}

void deleteCredentials(std::string_view accountId) {
    const auto q = EmailCredentials::query(accountId);
    (void)keychain::deleteGenericPasswords(q.service, q.account);
}

} // namespace brevanto::model
