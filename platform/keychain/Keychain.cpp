/*
 * Stores, looks up and removes passwords through libsecret's blocking calls. All three operations
 * pass the same schema and the same two attributes, which is how an item stored by one is matched
 * by the others. A GError from the library is turned into a KeychainError, and finding or removing
 * nothing is a success rather than an error.
 */
#include "platform/keychain/Keychain.h"

#include <libsecret/secret.h>

namespace brevanto::keychain {

namespace {

// One schema for every generic password: the two attributes that identify it.
const SecretSchema* genericPasswordSchema() {
    // Built once on first use and kept for the life of the process, so the returned pointer stays
    // valid. The s{} matters: libsecret reads attributes up to the first null name, which here is
    // the zeroed third slot.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.brevanto.print.GenericPassword";
        // Without SECRET_SCHEMA_DONT_MATCH_NAME the schema name takes part in matching, so
        // changing the name would hide items already stored.
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "service";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        s.attributes[1].name = "account";
        s.attributes[1].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

// Takes ownership of error and frees it, so the caller must not use it afterwards. With a null
// error the message is just `what`.
KeychainError takeError(GError* error, std::string_view what) {
    KeychainError e{std::string(what)};
    if (error) {
        e.message += ": ";
        e.message += error->message ? error->message : "unknown error";
        g_error_free(error);
    }
    return e;
}

} // namespace

std::expected<void, KeychainError> addGenericPassword(std::string_view service, std::string_view account,
                                                      std::string_view secret, std::string_view label) {
    // A string_view need not end in NUL, and libsecret wants C strings for the label and
    // attributes. The secret itself goes by pointer and length.
    const std::string s(service), a(account), l(label);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const gboolean ok = secret_password_store_binary_sync(genericPasswordSchema(), SECRET_COLLECTION_DEFAULT,
                                                          l.c_str(), value, nullptr, &error, "service", s.c_str(),
                                                          "account", a.c_str(), nullptr);
    // Released before the result is checked, so the failure path does not leak it.
    secret_value_unref(value);
    if (!ok) return std::unexpected(takeError(error, "the keyring did not store the password"));
    return {};
}

std::expected<std::optional<std::string>, KeychainError> findGenericPassword(std::string_view service,
                                                                             std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(genericPasswordSchema(), nullptr, &error, "service",
                                                            s.c_str(), "account", a.c_str(), nullptr);
    // A null value means either a failure or no such item, so the error has to be tested first.
    if (error) return std::unexpected(takeError(error, "the keyring could not be searched"));
    if (!value) return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Copied by length, which keeps NUL bytes, and before the unref, since the bytes belong to
    // value.
    std::string out(bytes ? bytes : "", bytes ? length : 0);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(out));
}

std::expected<bool, KeychainError> deleteGenericPasswords(std::string_view service, std::string_view account) {
    const std::string s(service), a(account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(genericPasswordSchema(), nullptr, &error, "service",
                                                        s.c_str(), "account", a.c_str(), nullptr);
    // FALSE also comes back when nothing matched; only a set error is a failure.
    if (error) return std::unexpected(takeError(error, "the keyring could not remove the password"));
    return removed != FALSE;
}

} // namespace brevanto::keychain
