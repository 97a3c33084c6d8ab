/*
 * Pins down how a mail account is filled from JSON, which name it shows, when it counts as
 * complete, and how a typed recipient list is cut into addresses. The tests share no state: they
 * build accounts in memory, partly through one helper, and need neither a server nor files.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared-model/EmailAccount.h"

using brevanto::model::EmailAccount;
using brevanto::model::splitRecipients;

namespace {

EmailAccount account(std::string host, std::int64_t port, std::string from, std::string user = "") {
    EmailAccount a;
    a.host = std::move(host);
    a.port = port;
    a.fromAddress = std::move(from);
    a.username = std::move(user);
    return a;
}

TEST(EmailAccount, DefaultsOfAnEmptyObject) {
    auto a = EmailAccount::fromJSON(brevanto::json::Json::object());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->id.size(), 36u);
    EXPECT_EQ(a->port, 587);
    EXPECT_EQ(a->security, EmailAccount::Security::starttls);
    EXPECT_NE(EmailAccount::fromJSON(brevanto::json::Json::object())->id, a->id);  // a fresh id on every read
}

TEST(EmailAccount, DisplayNameFallsBackToTheSenderAddress) {
    EmailAccount a;
    a.fromAddress = "shop@example.org";
    // Two blanks count as no name, because the name is trimmed before it is judged empty.
    a.name = "  ";
    EXPECT_EQ(a.displayName(), "shop@example.org");
    a.name = "\t Warehouse \t";
    EXPECT_EQ(a.displayName(), "Warehouse");
}

TEST(EmailAccount, CompleteNeedsHostPortAndSenderOnly) {
    EXPECT_TRUE(account("smtp.example.org", 587, "a@example.org").isComplete());
    // The loosest values that still pass: blanks around the host, port 1, and a sender that is a
    // bare at sign.
    EXPECT_TRUE(account(" smtp ", 1, "@", "").isComplete());
    EXPECT_FALSE(account(" \t ", 587, "a@example.org").isComplete());
    EXPECT_FALSE(account("smtp.example.org", 0, "a@example.org").isComplete());
    EXPECT_FALSE(account("smtp.example.org", -25, "a@example.org").isComplete());
    EXPECT_FALSE(account("smtp.example.org", 587, "example.org").isComplete());
}

TEST(EmailAccount, RecipientsAreCutAtCommasAndSemicolons) {
    using V = std::vector<std::string>;
    // Parts are trimmed and empty ones dropped, so four separators here leave three addresses.
    EXPECT_EQ(splitRecipients(" a@x.org; b@y.org ,, \tc@z.org ,"), (V{"a@x.org", "b@y.org", "c@z.org"}));
    EXPECT_EQ(splitRecipients(" ,; ,\t;"), V{});
    EXPECT_EQ(splitRecipients(""), V{});
    EXPECT_EQ(splitRecipients("Name With Blanks <n@x.org>"), V{"Name With Blanks <n@x.org>"});
}

} // namespace
