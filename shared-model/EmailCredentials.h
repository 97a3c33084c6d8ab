#pragma once
// The passwords of e-mail accounts, kept in the desktop keyring, one item per
// account id. Nothing is stored here: every call goes to the keyring, and a
// keyring that cannot be reached means no password (never a file instead).
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::model {

struct EmailCredentials {
    // What identifies an account's item in the keyring.
    struct Query {
        std::string itemClass; // "generic password"
        std::string service;   // "com.brevanto.print.email" + the edition's suffix
        std::string account;   // the account's id
        friend bool operator==(const Query&, const Query&) = default;
    };

    // The name the keyring's own tools show for the items: the app's, as
    // its windows say it.
    static constexpr std::string_view itemLabel = "Brevanto Print Colour email account";

    static Query query(std::string_view accountId);

    // Replaces the account's password; an empty password only removes the
    // stored one. True when the keyring took it.
    static bool saveCredentials(std::string_view password, std::string_view accountId);

    // The account's password; none when there is none, it is no UTF-8 text,
    // or the keyring cannot be reached.
    static std::optional<std::string> loadCredentials(std::string_view accountId);
};

// Removes the account's password, if any. Failures are not reported.
void deleteCredentials(std::string_view accountId);

} // namespace brevanto::model
