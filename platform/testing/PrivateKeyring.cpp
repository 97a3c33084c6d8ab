/*
 * Brings up the bus first and then the secrets daemon on it; running_ turns true only after both
 * succeed, and otherwise failure_ holds the reason.
 */
#include "platform/testing/PrivateKeyring.h"

namespace brevanto::test {

PrivateKeyring::PrivateKeyring() {
    if (!bus_.running()) {
        failure_ = bus_.failure();
        return;
    }
    // --unlock reads the password from standard input.
    if (!bus_.startService({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                           "org.freedesktop.secrets", "test-keyring-password")) {
        failure_ = "gnome-keyring-daemon did not start";
        return;
    }
    running_ = true;
}

} // namespace brevanto::test
