#pragma once
// A real SMTP server (aiosmtpd) on a free loopback port that takes mail from
// anyone, as a local relay does, and keeps every message it is given.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/json/Json.h"
#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

namespace brevanto::server::testsupport {

class SMTPTestServer {
public:
    SMTPTestServer(); // port() is 0 when it did not start within 10 s

    struct Login {
        std::string user;
        std::string password;
    };
    // `mode`: "plain", "starttls" or "smtps" (these two with `keys`, a folder
    // of localhost.crt and localhost.key); with a login it takes mail only
    // after AUTH with it.
    SMTPTestServer(const std::string& mode, const std::optional<Login>& login,
                   const std::filesystem::path& keys = {});
    ~SMTPTestServer();
    SMTPTestServer(const SMTPTestServer&) = delete;
    SMTPTestServer& operator=(const SMTPTestServer&) = delete;

    int port() const { return port_; }
    // Waits (at most `limit`) for the n-th message (from 1); false when it
    // did not come.
    bool waitForMessage(int n, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The n-th message's envelope: {"mail_from", "rcpt_tos"}.
    json::Json envelope(int n) const;
    // The n-th message as a mail program reads it (Python's email package):
    // "subject", "from_address", "to", "defects" and "parts" (each with
    // "type", "filename" and, for text, "text"); the bytes of its
    // attachment are written to `attachment`. None when it cannot be read.
    std::optional<json::Json> parsed(int n, const std::filesystem::path& attachment) const;

private:
    std::filesystem::path message(int n) const;
    test::TempDir dir_;
    test::TestChild child_;
    int port_ = 0;
};

} // namespace brevanto::server::testsupport
