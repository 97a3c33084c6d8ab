/*
 * Runs the keychain functions against a keyring started for the test, then against a bus address
 * where nothing listens. The first test is one sequence, in which later checks depend on the items
 * stored and removed before them.
 */
#include <gtest/gtest.h>

#include "platform/keychain/Keychain.h"
#include "platform/testing/PrivateKeyring.h"

namespace kc = brevanto::keychain;

namespace {

// The process id keeps the items of test runs going on at the same time apart.
const std::string service = "com.brevanto.print.test." + std::to_string(getpid());

TEST(Keychain, StoresFindsReplacesAndDeletesGenericPasswords) {
    brevanto::test::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.running()) << keyring.failure();

    // The outer value() throws if the search failed, so nullopt here really means that no item
    // exists.
    EXPECT_EQ(kc::findGenericPassword(service, "A1").value(), std::nullopt);
    ASSERT_TRUE(kc::addGenericPassword(service, "A1", "first", "Test item")) ;
    // The explicit length 9 counts the NUL and the two bytes of the last character; without it the
    // string would end after "b".
    ASSERT_TRUE(kc::addGenericPassword(service, "B2", std::string("b\0ytes \xC3\xA9", 9), "Test item"));
    EXPECT_EQ(kc::findGenericPassword(service, "A1").value(), "first");
    EXPECT_EQ(kc::findGenericPassword(service, "B2").value(), std::string("b\0ytes \xC3\xA9", 9));

    // The same service and account: the item is replaced, not doubled.
    ASSERT_TRUE(kc::addGenericPassword(service, "A1", "second", "Test item"));
    EXPECT_EQ(kc::findGenericPassword(service, "A1").value(), "second");
    EXPECT_EQ(kc::deleteGenericPasswords(service, "A1").value(), true);
    EXPECT_EQ(kc::findGenericPassword(service, "A1").value(), std::nullopt);
    // A second removal finds nothing, which is a success holding false.
    EXPECT_EQ(kc::deleteGenericPasswords(service, "A1").value(), false);

    // Another service with the same account is another item.
    EXPECT_EQ(kc::findGenericPassword(service + ".other", "B2").value(), std::nullopt);
    // Removing A1 must have left B2 alone, with its bytes after the NUL intact.
    EXPECT_EQ(kc::findGenericPassword(service, "B2").value(), std::string("b\0ytes \xC3\xA9", 9));
}

TEST(Keychain, WithoutAKeyringEveryOperationFails) {
    brevanto::test::TempDir dir;
    // The directory is new and nothing creates this socket in it, so a connection to the bus
    // cannot succeed.
    const std::string nowhere = "unix:path=" + (dir.path() / "no-bus").string();
    setenv("DBUS_SESSION_BUS_ADDRESS", nowhere.c_str(), 1);
    EXPECT_FALSE(kc::addGenericPassword(service, "A1", "secret", "Test item"));
    EXPECT_FALSE(kc::findGenericPassword(service, "A1"));
    EXPECT_FALSE(kc::deleteGenericPasswords(service, "A1"));
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
