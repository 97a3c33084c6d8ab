// The mailer against a real SMTP server (aiosmtpd on loopback) and the real
// curl: plain, STARTTLS and SMTPS with a certificate authority made here.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/json/Json.h"
#include "platform/process/Process.h"
#include "platform/testing/LoopbackPort.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"
#include "platform/text/Base64.h"
#include "shared-model/SMTPMailer.h"

namespace fs = std::filesystem;
using brevanto::json::Json;
using brevanto::model::EmailAccount;
using brevanto::model::SMTPMailer;

using brevanto::test::ScopedEnv;

namespace {

const std::string python = "/usr/bin/python3";


// A failed ASSERT leaves only this function. The caller goes on with its next command, so the
// first failure reported is the one to look at.
void runOrFail(const std::vector<std::string>& argv) {
    auto r = brevanto::process::run(argv);
    ASSERT_TRUE(r && r->succeeded()) << argv[0] << " " << argv[1] << ": " << (r ? r->errorOutput : r.error().message);
}

// A certificate authority and a server certificate for 127.0.0.1, made once
// per test process.
struct TestCA {
    // Must stay the first member: members are initialised in the order of declaration, and the
    // paths below are built from this folder.
    brevanto::test::TempDir dir;
    fs::path ca, cert, key;
    TestCA() : ca(dir.path() / "ca.pem"), cert(dir.path() / "server.pem"), key(dir.path() / "server.key") {
        const std::string d = dir.path().string();
        // The server is reached by its address, and TLS clients match that against the alternative
        // names in the certificate, so the address has to be listed here.
        std::ofstream(dir.path() / "ext.cnf") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
        // The authority signs itself. The option -nodes leaves the key without a passphrase, so
        // openssl does not stop to ask for one.
        runOrFail({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                   "-keyout", d + "/ca.key", "-out", ca.string(), "-days", "2", "-subj", "/CN=Brevanto Test CA"});
        runOrFail({"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                   key.string(), "-out", d + "/server.csr", "-subj", "/CN=127.0.0.1"});
        // The alternative names are added at signing, because the request made above does not
        // contain them. This step needs the files of both earlier ones.
        runOrFail({"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", ca.string(), "-CAkey", d + "/ca.key",
                   "-CAcreateserial", "-out", cert.string(), "-days", "2", "-extfile", d + "/ext.cnf"});
    }
    static TestCA& shared() {
        // Made on first use and kept until the process ends, so the certificate files outlive the
        // servers and fixtures that point to them.
        static TestCA ca;
        return ca;
    }
};

// Runs the Python mail server as a child process and talks to it through files in one temporary
// folder. The configuration goes in; the port number, the received messages, their envelopes and
// the logins come out. If the start fails, the port stays 0, which the tests check before they
// send.
class SmtpServer {
public:
    SmtpServer(const std::string& mode, const std::string& user, const std::string& password) {
        Json config = {{"user", user}, {"password", password}};
        if (mode != "plain") {
            config["cert"] = TestCA::shared().cert.string();
            config["key"] = TestCA::shared().key.string();
        }
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before the child that reads it starts.
        std::ofstream(dir_.path() / "config.json") << config.dump();
        child_ = brevanto::test::TestChild({python, std::string(TEST_SOURCE_DIR) + "/smtp_server.py", "--mode", mode,
                                            "--config", (dir_.path() / "config.json").string(), "--out",
                                            dir_.path().string()});
        if (!child_.started()) return;
        // Waits for the port file, at most 500 times 20 ms, or about ten seconds. If it never
        // appears, the read below fails and the port stays 0.
        for (int i = 0; i < 500 && !fs::exists(dir_.path() / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (auto text = brevanto::files::readFile(dir_.path() / "port")) port_ = std::stoi(*text);
    }
    ~SmtpServer() {
        // The server has to stop while its folder still exists; the members are destroyed after
        // this body.
        child_.stop();
    }
    int port() const { return port_; }
    fs::path message(int n) const { return dir_.path() / ("message-" + std::to_string(n) + ".eml"); }
    Json envelope(int n) const {
        // Neither the file nor its JSON is checked before use, so call this only once a message is
        // known to have arrived.
        return *brevanto::json::parse(*brevanto::files::readFile(dir_.path() / ("message-" + std::to_string(n) + ".json")));
    }
    // The logins the server saw, decoded.
    std::vector<std::pair<std::string, std::string>> logins() const {
        std::vector<std::pair<std::string, std::string>> out;
        // If no login was recorded and the file does not exist, the loop does not run and the list
        // is empty; the test without a user name may rely on that.
        std::ifstream in(dir_.path() / "auth.jsonl");
        for (std::string line; std::getline(in, line);) {
            auto j = brevanto::json::parse(line);
            out.emplace_back(decode((*j)["login"]), decode((*j)["password"]));
        }
        return out;
    }

private:
    static std::string decode(const Json& b64) {
        // Writing to the binary output keeps the bytes as they are, without a newline added, so
        // passwords with line breaks can be compared exactly. If Python cannot be started, the
        // result is empty and the comparison fails.
        auto r = brevanto::process::run({python, "-c", "import base64,sys; sys.stdout.buffer.write(base64.b64decode(sys.argv[1]))",
                                         b64.get<std::string>()});
        return r ? r->output : "";
    }
    brevanto::test::TempDir dir_;
    brevanto::test::TestChild child_;
    int port_ = 0;
};

EmailAccount accountFor(int port, EmailAccount::Security security, std::string user = "shop") {
    EmailAccount a;
    a.id = "ACC-1";
    a.host = "127.0.0.1";
    a.port = port;
    a.security = security;
    a.username = std::move(user);
    a.fromAddress = "labels@shop.example.org";
    // Letters outside ASCII force the sender's name to be encoded in the mail header.
    a.fromName = "Étiquettes Süd";
    return a;
}

class SMTPDelivery : public ::testing::Test {
protected:
    // The folders are declared before the variables that name them: they must exist when the paths
    // are read, and in destruction the variables go first.
    brevanto::test::TempDir runtime_;
    brevanto::test::TempDir files_;
    ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path().string()};
    // Curl takes its trusted authorities from this variable, so it accepts the test server's
    // certificate with checking left on.
    ScopedEnv caEnv_{"CURL_CA_BUNDLE", TestCA::shared().ca.string()};

    fs::path writePDF() {
        std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        // As 7 and 256 share no factor, the values 0, 7, 14 and so on pass through all 256 bytes
        // before repeating. Zero bytes, carriage returns and line feeds are thus among them, which
        // a careless text encoding would damage.
        for (int i = 0; i < 5000; ++i) pdf += static_cast<char>(i * 7 % 256);
        pdf += "\n%%EOF\n";
        std::ofstream(files_.path() / "job.pdf", std::ios::binary) << pdf;
        // Kept for the comparison with the attachment that arrives.
        pdfBytes_ = pdf;
        return files_.path() / "job.pdf";
    }
    // The folder for message files is left private and empty.
    void expectNoMessageFileLeft() {
        const fs::path folder = runtime_.path() / "brevanto-mail";
        // A folder that was never created holds no leftover file, so this counts as success.
        if (!fs::exists(folder)) return;
        struct stat st {};
        // The call does not follow a symbolic link, so the mode read is that of the entry itself.
        // The mask 0777 then drops the file type and keeps the permission bits.
        ASSERT_EQ(lstat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::is_empty(folder));
    }
    std::string pdfBytes_;
};

TEST_F(SMTPDelivery, OneMessageOverEachSecurityWithLogin) {
    const std::pair<std::string, EmailAccount::Security> modes[] = {
        {"plain", EmailAccount::Security::none},
        {"starttls", EmailAccount::Security::starttls},
        {"smtps", EmailAccount::Security::ssl},
    };
    const fs::path pdf = writePDF();
    for (const auto& [mode, security] : modes) {
        SCOPED_TRACE(mode);
        // A new server for each mode starts with an empty folder, which is why the message below
        // has number 1 every time.
        SmtpServer server(mode, "shop", "s3cret");
        ASSERT_GT(server.port(), 0);
        auto sent = SMTPMailer::sendMail(accountFor(server.port(), security), std::string("s3cret"),
                                         "a@x.org; b@y.org", "Gedruckt: Übersicht №7", "Hallo,\nanbei das Etikett.",
                                         pdf, std::string("Label 7.pdf"));
        ASSERT_TRUE(sent) << sent.error().message;

        EXPECT_EQ(server.logins(), (std::vector<std::pair<std::string, std::string>>{{"shop", "s3cret"}}));
        const Json envelope = server.envelope(1);
        EXPECT_EQ(envelope["mail_from"], "labels@shop.example.org");
        // The single recipient string must have become two envelope recipients. The To header is a
        // separate thing and is checked further down.
        EXPECT_EQ(envelope["rcpt_tos"], Json::array({"a@x.org", "b@y.org"}));

        brevanto::test::TempDir out;
        // The script prints what it found in the message as JSON and writes the attachment to the
        // path given last, so Python's mail parser judges the format and not the code under test.
        auto parsed = brevanto::process::run({python, std::string(TEST_SOURCE_DIR) + "/parse_message.py",
                                              server.message(1).string(), (out.path() / "attachment").string()});
        ASSERT_TRUE(parsed && parsed->succeeded()) << (parsed ? parsed->errorOutput : "");
        const Json m = *brevanto::json::parse(parsed->output);
        EXPECT_EQ(m["subject"], "Gedruckt: Übersicht №7");
        EXPECT_EQ(m["from_name"], "Étiquettes Süd");
        EXPECT_EQ(m["from_address"], "labels@shop.example.org");
        EXPECT_EQ(m["to"], Json::array({"a@x.org", "b@y.org"}));
        // The parser notes breaches of the mail format here even where it can read on, so the list
        // has to be empty.
        EXPECT_EQ(m["defects"], Json::array());
        ASSERT_EQ(m["parts"].size(), 2u);
        EXPECT_EQ(m["parts"][0]["type"], "text/plain");
        EXPECT_EQ(m["parts"][0]["text"], "Hallo,\nanbei das Etikett.");
        EXPECT_EQ(m["parts"][1]["type"], "application/pdf");
        EXPECT_EQ(m["parts"][1]["filename"], "Label 7.pdf");
        // Byte for byte, the whole PDF has to survive encoding and transport.
        EXPECT_EQ(brevanto::files::readFile(out.path() / "attachment").value(), pdfBytes_);
        expectNoMessageFileLeft();
    }
}

TEST_F(SMTPDelivery, APasswordWithLineBreaksAndQuotesArrivesWhole) {
    // Curl gets the login as a quoted line on its standard input. Unescaped, the quote would end
    // that value and the next line would read as an option of its own, sending the mail to port 1.
    const std::string password = "p\"w\\ \n url = \"smtp://127.0.0.1:1\"\r\t-K /etc/passwd";
    SmtpServer server("plain", "shop", password);
    ASSERT_GT(server.port(), 0);
    auto sent = SMTPMailer::sendMail(accountFor(server.port(), EmailAccount::Security::none), password, "a@x.org",
                                     "Test", "Body");
    ASSERT_TRUE(sent) << sent.error().message;
    EXPECT_EQ(server.logins(), (std::vector<std::pair<std::string, std::string>>{{"shop", password}}));
}

TEST_F(SMTPDelivery, WithoutUserNameThereIsNoLogin) {
    SmtpServer server("plain", "shop", "s3cret");
    ASSERT_GT(server.port(), 0);
    // A password is passed along, but the empty user name decides: no login is attempted.
    auto sent = SMTPMailer::sendMail(accountFor(server.port(), EmailAccount::Security::none, ""), std::string("s3cret"),
                                     "a@x.org", "Test", "Body");
    ASSERT_FALSE(sent);  // this server wants a login
    EXPECT_TRUE(server.logins().empty());
    EXPECT_TRUE(sent.error().message.starts_with("curl: (")) << sent.error().message;
}

TEST_F(SMTPDelivery, AWrongPasswordARefusedConnectionAndASilentServerGiveCurlsText) {
    {
        SmtpServer server("starttls", "shop", "right");
        ASSERT_GT(server.port(), 0);
        auto sent = SMTPMailer::sendMail(accountFor(server.port(), EmailAccount::Security::starttls),
                                         std::string("wrong"), "a@x.org", "Test", "Body");
        ASSERT_FALSE(sent);
        // Curl's own error text is passed on with its number; 67 stands for a refused login.
        EXPECT_TRUE(sent.error().message.starts_with("curl: (67)")) << sent.error().message;
        // The password must not turn up in text that may be shown or logged.
        EXPECT_EQ(sent.error().message.find("wrong"), std::string::npos);
    }
    // A port nobody listens on: bound, not listening, for as long as curl
    // may try it.
    brevanto::test::LoopbackPort refusing;
    ASSERT_TRUE(refusing.bound());
    auto refused = SMTPMailer::sendMail(accountFor(refusing.port(), EmailAccount::Security::none), std::nullopt,
                                        "a@x.org", "Test", "Body");
    ASSERT_FALSE(refused);
    // Number 7 means that no connection could be made.
    EXPECT_TRUE(refused.error().message.starts_with("curl: (7)")) << refused.error().message;

    // A server that accepts and never greets: curl's own time limit ends it.
    brevanto::test::LoopbackPort silentServer;
    // Listening is enough for the system to complete the connection; as nothing is ever sent, curl
    // waits for a greeting in vain.
    ASSERT_TRUE(silentServer.bound() && silentServer.listen(4));
    SMTPMailer::Options quick;
    // Short limits keep this case to about two seconds. Number 28 below is curl's time-out.
    quick.connectTimeoutSeconds = 1;
    quick.maxTimeSeconds = 2;
    auto silent = SMTPMailer::sendMail(accountFor(silentServer.port(), EmailAccount::Security::none), std::nullopt,
                                       "a@x.org", "Test", "Body", std::nullopt, std::nullopt, quick);
    ASSERT_FALSE(silent);
    EXPECT_TRUE(silent.error().message.starts_with("curl: (28)")) << silent.error().message;
    expectNoMessageFileLeft();
}

TEST_F(SMTPDelivery, CurlThatCannotStartOrSaysNothing) {
    // Nothing connects to port 25 here, because curl is replaced in both cases.
    const EmailAccount account = accountFor(25, EmailAccount::Security::none);
    SMTPMailer::Options missing;
    missing.curl = "/nonexistent/curl";
    auto notStarted = SMTPMailer::sendMail(account, std::nullopt, "a@x.org", "Test", "Body", std::nullopt, std::nullopt, missing);
    ASSERT_FALSE(notStarted);
    EXPECT_TRUE(notStarted.error().message.starts_with("Couldn't start curl: ")) << notStarted.error().message;
    expectNoMessageFileLeft();

    SMTPMailer::Options quiet;
    // This program exits with status 1 and prints nothing, so there is no error text to pass on
    // and the mailer has to make its own from the status.
    quiet.curl = "/bin/false";
    auto failed = SMTPMailer::sendMail(account, std::nullopt, "a@x.org", "Test", "Body", std::nullopt, std::nullopt, quiet);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "curl exited with status 1.");
}

// A stand-in for curl that reports what it was given: the message file's
// mode and its folder's, and its standard input.
TEST_F(SMTPDelivery, TheMessageFileIsPrivateAndGoneAfterwards) {
    brevanto::test::TempDir bin;
    const fs::path probe = bin.path() / "curl-probe";
    // The loop shifts through the arguments and keeps the one after --upload-file. Everything goes
    // to standard error, because that is what comes back as the error message, and the status 3
    // makes the mailer report it.
    std::ofstream(probe) << "#!/bin/sh\n"
                            "while [ $# -gt 0 ]; do [ \"$1\" = --upload-file ] && f=$2; shift; done\n"
                            "stat -c '%a' \"$f\" \"$(dirname \"$f\")\" >&2\n"
                            "cat >&2\n"
                            "exit 3\n";
    // Without the execute permission the script could not be started in place of curl.
    fs::permissions(probe, fs::perms::owner_all);
    SMTPMailer::Options options;
    options.curl = probe;
    const EmailAccount account = accountFor(25, EmailAccount::Security::none);

    auto r = SMTPMailer::sendMail(account, std::string("secret"), "a@x.org", "Test", "Body", std::nullopt, std::nullopt, options);
    ASSERT_FALSE(r);
    // The file is 600 and its folder 700, so other users can read neither. The password comes
    // through standard input and so stays out of the argument list, which other processes can see.
    EXPECT_EQ(r.error().message, "600\n700\nuser = \"shop:secret\"");
    expectNoMessageFileLeft();

    // Without a runtime folder: a fresh private folder, removed with the file.
    brevanto::test::TempDir tmp;
    // This hides the value set by the fixture until the end of the test, so the mailer has to turn
    // to the temporary folder named next.
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    r = SMTPMailer::sendMail(account, std::nullopt, "a@x.org", "Test", "Body", std::nullopt, std::nullopt, options);
    ASSERT_FALSE(r);
    // A user name without a password still gives a login line, with nothing after the colon.
    EXPECT_EQ(r.error().message, "600\n700\nuser = \"shop:\"");
    // An empty parent shows that the folder made for the message is gone too, and not just the
    // file in it.
    EXPECT_TRUE(fs::is_empty(tmp.path()));
}

} // namespace
