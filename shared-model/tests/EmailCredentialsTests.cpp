/*
 * Runs the saving, loading and deleting of mail passwords against a keyring started for the test,
 * then once more with no keyring in reach. Items are found by a fixed service name plus the
 * account id, so two accounts must not disturb each other. The raw keychain calls are used beside
 * the credentials class to look at the stored item itself.
 */
#include <gtest/gtest.h>

#include "platform/keychain/Keychain.h"
#include "platform/testing/PrivateKeyring.h"
#include "shared-model/EmailCredentials.h"

using brevanto::model::deleteCredentials;
using brevanto::model::EmailCredentials;

namespace {

TEST(EmailCredentials, TheItemOfAnAccount) {
    const auto q = EmailCredentials::query("ACC-1");
    EXPECT_EQ(q.itemClass, "generic password");
    EXPECT_EQ(q.service, "com.brevanto.print.email.colour");
    EXPECT_EQ(q.account, "ACC-1");
}

TEST(EmailCredentials, SaveLoadReplaceAndDeleteInTheKeyring) {
    brevanto::test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.running()) << keyring.failure();

    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), std::nullopt);
    // Quotes, a backslash and a non-ASCII letter must come back unchanged.
    ASSERT_TRUE(EmailCredentials::saveCredentials("first \"pass\" \\ é", "ACC-1"));
    ASSERT_TRUE(EmailCredentials::saveCredentials("other", "ACC-2"));
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), "first \"pass\" \\ é");

    ASSERT_TRUE(EmailCredentials::saveCredentials("second", "ACC-1"));
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), "second");
    // Exactly one item: deleting it once leaves nothing behind.
    const auto q = EmailCredentials::query("ACC-1");
    // Had the second save added an item instead of replacing the first, the lookup on the next
    // line could still find one.
    EXPECT_EQ(brevanto::keychain::deleteGenericPasswords(q.service, q.account).value(), true);
    EXPECT_EQ(brevanto::keychain::findGenericPassword(q.service, q.account).value(), std::nullopt);

    ASSERT_TRUE(EmailCredentials::saveCredentials("third", "ACC-1"));
    EXPECT_TRUE(EmailCredentials::saveCredentials("", "ACC-1"));  // an empty password removes it
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), std::nullopt);

    deleteCredentials("ACC-2");
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-2"), std::nullopt);
    deleteCredentials("ACC-2");  // nothing there: silent

    // Bytes that are no UTF-8 text are no password.
    ASSERT_TRUE(brevanto::keychain::addGenericPassword(q.service, q.account, "\xC3\x28", "x"));
    // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue it, so the stored item
    // loads as nothing.
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), std::nullopt);
}

TEST(EmailCredentials, WithoutAKeyringNothingIsSavedOrLoaded) {
    // The bus address names a socket that does not exist, so connecting fails; saving then reports
    // false, and deleting must still return quietly.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/brevanto-no-bus", 1);
    EXPECT_FALSE(EmailCredentials::saveCredentials("secret", "ACC-1"));
    EXPECT_EQ(EmailCredentials::loadCredentials("ACC-1"), std::nullopt);
    deleteCredentials("ACC-1");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
