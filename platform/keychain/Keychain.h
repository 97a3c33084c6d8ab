#pragma once
// Generic passwords in the desktop keyring (the Secret Service, through
// libsecret), keyed by a service name and an account. There is no plain-text
// fallback: without a running keyring every operation fails.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace brevanto::keychain {

struct KeychainError {
    std::string message; // from the keyring, or why it could not be reached
};

// Stores `secret` (any bytes) under service and account in the default
// keyring, with `label` as the name the keyring's own tools show. An item of
// the same service and account is replaced.
std::expected<void, KeychainError> addGenericPassword(std::string_view service, std::string_view account,
                                                      std::string_view secret, std::string_view label);

// The secret of the item with service and account; none when there is no
// such item.
std::expected<std::optional<std::string>, KeychainError> findGenericPassword(std::string_view service,
                                                                             std::string_view account);

// Removes every item with service and account; true when one was removed.
std::expected<bool, KeychainError> deleteGenericPasswords(std::string_view service, std::string_view account);

} // namespace brevanto::keychain
