/*
 * Checks how an account, recipients and a document become a MIME message and a curl call, without
 * talking to a mail server. The message tests split the built text at CRLF and compare it by fixed
 * line index, so a header added or moved in buildMessage shifts the expectations after it. The
 * sendMail tests cover calls that must fail early: they point XDG_RUNTIME_DIR at an empty
 * temporary directory and expect it to stay empty. That variable belongs to the whole process, so
 * they save the old value first and put it back at the end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/HostileFiles.h"
#include "platform/testing/TempHome.h"
#include "platform/text/Base64.h"
#include "shared-model/SMTPMailer.h"

namespace fs = std::filesystem;
using brevanto::model::EmailAccount;
using brevanto::model::SMTPMailer;

namespace {

// The blanks around the host and the quotes in the sender name are deliberate: the URL must come
// out without the blanks, and the From header must turn the inner quotes into apostrophes. A test
// that needs a plainer account changes its own copy.
EmailAccount shopAccount(EmailAccount::Security security = EmailAccount::Security::starttls) {
    EmailAccount a;
    a.id = "ACC-1";
    a.name = "Shop";
    a.host = " smtp.example.org\t";
    a.port = 2525;
    a.security = security;
    a.username = "shop";
    a.fromAddress = "labels@shop.example.org";
    a.fromName = "Shop \"Front\" Desk";
    return a;
}

// Splits at CRLF only, so a bare line feed stays inside its line and makes a comparison fail. A
// message ending in CRLF gives no extra empty entry: "a\r\n\r\nb\r\n" becomes "a", "", "b".
std::vector<std::string> lines(const std::string& message) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < message.size()) {
        const std::size_t end = message.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(message.substr(start));  // an unterminated last line
            break;
        }
        out.push_back(message.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

TEST(SMTPMailer, HeaderWordsAreEncodedOnlyWhenNeeded) {
    EXPECT_EQ(SMTPMailer::encodeHeaderWord("Label 42 printed"), "Label 42 printed");
    EXPECT_EQ(SMTPMailer::encodeHeaderWord(""), "");
    EXPECT_EQ(SMTPMailer::encodeHeaderWord("Étiquette"), "=?UTF-8?B?" + brevanto::text::base64("Étiquette") + "?=");
    // Plain ASCII is encoded too when it holds a line break; written raw, the text after the break
    // would become a header of its own, here a Bcc.
    EXPECT_EQ(SMTPMailer::encodeHeaderWord("a\nBcc: x@y"), "=?UTF-8?B?" + brevanto::text::base64("a\nBcc: x@y") + "?=");
    EXPECT_EQ(SMTPMailer::encodeHeaderWord("a\r\nb"), "=?UTF-8?B?" + brevanto::text::base64("a\r\nb") + "?=");
    const std::string longText(200, 'x');
    const std::string longWord = SMTPMailer::encodeHeaderWord(longText + "é");
    // The opening "=?UTF-8?B?" holds no "?=", so the first match is the end mark. A word split in
    // two would have an earlier one.
    EXPECT_EQ(longWord.find("?="), longWord.size() - 2);  // one word, however long
}

TEST(SMTPMailer, MessageLinesBoundaryAndAttachment) {
    brevanto::test::TempDir dir;
    std::string pdf = "%PDF-1.4\n";
    // The cast wraps after 255, so each byte value occurs at least once, NUL, CR and LF included.
    // Only an attachment read and encoded as binary gets through unchanged.
    for (int i = 0; i < 300; ++i) pdf += static_cast<char>(i);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before buildMessage reads it.
    std::ofstream(dir.path() / "job.pdf", std::ios::binary) << pdf;
    const std::string body(100, 'b');

    // The file name holds quotes and a line break, which would end the quoted parameter or the
    // header early. They are dropped, giving "Label 7.pdf" in both attachment headers.
    const std::string m = SMTPMailer::buildMessage(shopAccount(), {"a@x.org", "b@y.org", "c@z.org"}, "Gedruckt: Übersicht",
                                                   body, dir.path() / "job.pdf", std::string("Label \"7\"\r\n.pdf"))
                              .value();
    ASSERT_TRUE(m.ends_with("--\r\n"));
    const auto ls = lines(m);
    std::smatch match;
    ASSERT_GE(ls.size(), 12u);
    EXPECT_EQ(ls[0], "From: \"Shop 'Front' Desk\" <labels@shop.example.org>");
    EXPECT_EQ(ls[1], "To: a@x.org, b@y.org, c@z.org");
    EXPECT_EQ(ls[2], "Subject: =?UTF-8?B?" + brevanto::text::base64("Gedruckt: Übersicht") + "?=");
    // The clock decides the value, so only the form is checked: English names, a two-digit day and
    // a numeric zone offset.
    EXPECT_TRUE(std::regex_match(ls[3], std::regex(R"(Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4})"))) << ls[3];
    EXPECT_TRUE(std::regex_match(ls[4], std::regex(R"(Message-ID: <[0-9A-F-]{36}@shop\.example\.org>)"))) << ls[4];
    EXPECT_EQ(ls[5], "MIME-Version: 1.0");
    // The pattern itself contains a parenthesis followed by a quote, which would end a plain raw
    // string, hence the "re" delimiter. The boundary is random, so it is captured here and used
    // for the later delimiter lines.
    ASSERT_TRUE(std::regex_match(ls[6], match, std::regex(R"re(Content-Type: multipart/mixed; boundary="(BrevantoPrint-[0-9A-F-]{36})")re")));
    const std::string boundary = match[1];
    const std::vector<std::string> textPart = {"", "--" + boundary, "Content-Type: text/plain; charset=UTF-8",
                                               "Content-Transfer-Encoding: base64", ""};
    EXPECT_TRUE(std::equal(textPart.begin(), textPart.end(), ls.begin() + 7));
    // 100 bytes make 136 base64 characters, so the body takes one full line of 76 and one of 60.
    // That puts the attachment's delimiter at index 14 and its data at 19.
    EXPECT_EQ(ls[12], brevanto::text::base64(body).substr(0, 76));
    EXPECT_EQ(ls[13], brevanto::text::base64(body).substr(76));
    const std::vector<std::string> attachmentPart = {
        "--" + boundary, "Content-Type: application/pdf; name=\"Label 7.pdf\"", "Content-Transfer-Encoding: base64",
        "Content-Disposition: attachment; filename=\"Label 7.pdf\"", ""};
    EXPECT_TRUE(std::equal(attachmentPart.begin(), attachmentPart.end(), ls.begin() + 14));
    std::string encoded;
    std::size_t i = 19;
    // Base64 has no hyphen, so a line starting with "--" can only be a delimiter. The 309 bytes of
    // the document give 412 characters: five lines of 76 and a last one of 32, the only one
    // allowed to be short.
    for (; i < ls.size() && !ls[i].starts_with("--"); ++i) {
        EXPECT_LE(ls[i].size(), 76u);
        if (i + 1 < ls.size() && !ls[i + 1].starts_with("--")) {
            EXPECT_EQ(ls[i].size(), 76u);
        }
        encoded += ls[i];
    }
    EXPECT_EQ(encoded, brevanto::text::base64(pdf));
    // The closing delimiter must be the very last line, with nothing after it.
    ASSERT_EQ(i, ls.size() - 1);
    EXPECT_EQ(ls[i], "--" + boundary + "--");
}

TEST(SMTPMailer, SenderWithoutNameNoAttachmentAndDomainFallBack) {
    EmailAccount a = shopAccount();
    // A name of blanks counts as none, so the header carries the bare address without quotes or
    // angle brackets.
    a.fromName = " \t";
    a.fromAddress = "odd@@";
    const std::string m = SMTPMailer::buildMessage(a, {"a@x.org"}, "Plain", "", std::nullopt, std::nullopt).value();
    const auto ls = lines(m);
    EXPECT_EQ(ls[0], "From: odd@@");
    // Nothing follows the last at sign in "odd@@", so the Message-ID takes the part that isn't
    // empty. For "@" no part is left and it uses localhost.
    EXPECT_TRUE(ls[4].ends_with("@odd>")) << ls[4];
    EXPECT_EQ(ls[2], "Subject: Plain");
    EXPECT_EQ(m.find("application/pdf"), std::string::npos);
    a.fromAddress = "@";
    EXPECT_TRUE(
        lines(SMTPMailer::buildMessage(a, {"a@x.org"}, "s", "", std::nullopt, std::nullopt).value())[4].ends_with(
            "@localhost>"));

    // The attachment's own file name when no name is given, also through a
    // link to the document.
    brevanto::test::TempDir dir;
    std::ofstream(dir.path() / "scan 1.pdf") << "%PDF";
    fs::create_symlink(dir.path() / "scan 1.pdf", dir.path() / "linked.pdf");
    const std::string named =
        SMTPMailer::buildMessage(a, {"a@x.org"}, "s", "", dir.path() / "scan 1.pdf", std::nullopt).value();
    EXPECT_NE(named.find("filename=\"scan 1.pdf\"\r\n"), std::string::npos);
    const std::string linked =
        SMTPMailer::buildMessage(a, {"a@x.org"}, "s", "", dir.path() / "linked.pdf", std::nullopt).value();
    // The name comes from the link and the content from its target. The blank line in the expected
    // text also ties the data directly to this part's headers.
    EXPECT_NE(linked.find("filename=\"linked.pdf\"\r\n" "\r\n" + brevanto::text::base64("%PDF")), std::string::npos);
}

// An attachment that is not there, a FIFO (not waited on), a link to
// /dev/zero (not read) or a file past a job's size (not read at all) fails
// the message with why, before any message file is written or curl started:
// an e-mail without the document it was sent for is no success.
TEST(SMTPMailer, AnAttachmentThatCannotBeReadFailsTheMessage) {
    brevanto::test::TempDir dir;
    brevanto::test::TempDir runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied into a string, since the pointer from getenv may no longer be valid after setenv.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    struct Case {
        std::optional<brevanto::test::HostileFile> kind;
        std::string why;
    };
    const std::vector<Case> cases = {
        {std::nullopt, "No such file or directory"},
        {brevanto::test::HostileFile::fifo, "it is not a regular file"},
        {brevanto::test::HostileFile::linkToDevZero, "it is not a regular file"},
        {brevanto::test::HostileFile::oversized, "it is larger than 512 MiB"},
    };
    SMTPMailer::Options options;
    // This program succeeds whatever its arguments, so if sendMail got as far as running it, the
    // failure expected below would not come from there.
    options.curl = "/bin/true";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path file = dir.path() / "attachment.pdf";
        // Clears what the previous case left; for a link this removes the link, not /dev/zero. The
        // first case has no kind and so runs with no file at all.
        fs::remove(file);
        if (c.kind) {
            // One byte past the limit, the smallest size that must be refused.
            ASSERT_TRUE(brevanto::test::makeHostileFile(*c.kind, file, SMTPMailer::maxAttachmentBytes + 1));
        }
        const auto built = SMTPMailer::buildMessage(shopAccount(), {"a@x.org"}, "s", "b", file, std::string("Job.pdf"));
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error().message, "Couldn't prepare the attachment: " + c.why);
        const auto sent = SMTPMailer::sendMail(shopAccount(), std::string("pw"), "a@x.org", "s", "b", file,
                                               std::string("Job.pdf"), options);
        ASSERT_FALSE(sent);
        EXPECT_EQ(sent.error().message, "Couldn't prepare the attachment: " + c.why);
        EXPECT_TRUE(fs::is_empty(runtime.path()));
    }
    if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

// STARTTLS uses the smtp scheme plus --ssl-reqd, which makes curl give up rather than go on
// unencrypted. The smtps scheme encrypts from the start and needs no such flag. The order of the
// arguments is part of the check.
TEST(SMTPMailer, CurlArgumentsForEachSecurity) {
    const fs::path file = "/run/user/0/brevanto-mail/m.eml";
    const std::vector<std::string> fixed = {"--silent", "--show-error", "--connect-timeout", "20", "--max-time", "180"};
    auto args = SMTPMailer::curlArguments(shopAccount(EmailAccount::Security::starttls), {"a@x.org", "b@y.org", "c@z.org"}, file);
    std::vector<std::string> expected = fixed;
    for (const char* s : {"--url", "smtp://smtp.example.org:2525", "--mail-from", "labels@shop.example.org",
                          "--upload-file", "/run/user/0/brevanto-mail/m.eml", "--ssl-reqd", "--mail-rcpt", "a@x.org",
                          "--mail-rcpt", "b@y.org", "--mail-rcpt", "c@z.org", "-K", "-"})
        expected.emplace_back(s);
    EXPECT_EQ(args, expected);

    args = SMTPMailer::curlArguments(shopAccount(EmailAccount::Security::ssl), {"a@x.org"}, file);
    // Six fixed arguments and "--url" come first, so the URL is at index 7.
    EXPECT_EQ(args[7], "smtps://smtp.example.org:2525");
    EXPECT_EQ(std::count(args.begin(), args.end(), "--ssl-reqd"), 0);
    args = SMTPMailer::curlArguments(shopAccount(EmailAccount::Security::none), {"a@x.org"}, file);
    EXPECT_EQ(args[7], "smtp://smtp.example.org:2525");
    EXPECT_EQ(std::count(args.begin(), args.end(), "--ssl-reqd"), 0);
    // Six fixed, six for URL, sender and file, two for the one recipient, and two for "-K -",
    // which has curl read its configuration from standard input.
    EXPECT_EQ(args.size(), fixed.size() + 6 + 2 + 2);
}

TEST(SMTPMailer, CurlConfigQuotesTheCredentials) {
    EmailAccount a = shopAccount();
    EXPECT_EQ(SMTPMailer::curlConfig(a, std::string("pa\"ss\\word")), "user = \"shop:pa\\\"ss\\\\word\"\n");
    // The colon stays without a password; given a user name alone, curl would ask for one.
    EXPECT_EQ(SMTPMailer::curlConfig(a, std::nullopt), "user = \"shop:\"\n");
    // A raw line break would end the quoted value and let the rest be read as another curl option.
    // Escaped, the whole password stays on the one user line.
    EXPECT_EQ(SMTPMailer::curlConfig(a, std::string("x\n url = \"smtp://evil\"\r\tz")),
              "user = \"shop:x\\n url = \\\"smtp://evil\\\"\\r\\tz\"\n");
    a.username.clear();
    // Without a user name there is no login, so even a given password is left out.
    EXPECT_EQ(SMTPMailer::curlConfig(a, std::string("secret")), "");
    // The password never reaches the argument list.
    const auto args = SMTPMailer::curlArguments(shopAccount(), {"a@x.org"}, "/tmp/m.eml");
    EXPECT_TRUE(std::none_of(args.begin(), args.end(), [](const std::string& s) { return s.find("word") != std::string::npos; }));
}

TEST(SMTPMailer, RecipientsAreCheckedBeforeTheAccountAndNothingIsWritten) {
    brevanto::test::TempDir runtime;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EmailAccount incomplete = shopAccount();
    incomplete.fromAddress = "no-at-sign";
    // Separators and blanks alone count as no recipient. The account is faulty in both calls, so
    // getting this message first proves the order of the checks.
    EXPECT_EQ(SMTPMailer::sendMail(incomplete, std::nullopt, " ;, ", "s", "b").error().message, "No recipient.");
    EXPECT_EQ(SMTPMailer::sendMail(incomplete, std::nullopt, "a@x.org", "s", "b").error().message,
              "The email account is incomplete.");
    EXPECT_TRUE(fs::is_empty(runtime.path()));
    if (saved) setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
