/*
 * Runs a Python mail server as a child process and talks to it through files in a temporary
 * folder. The configuration goes in before the start, the port file comes back once it is up, and
 * each message n then appears as message-n.eml with its envelope in message-n.json. Tests wait for
 * a message before reading its envelope or having a second script parse it.
 */
#include "BrevantoPrintServer/testsupport/SMTPTestServer.h"

#include <csignal>
#include <thread>

#include "platform/files/Files.h"
#include "platform/process/Process.h"

namespace brevanto::server::testsupport {

namespace fs = std::filesystem;

namespace {

const fs::path tools = SMTP_TEST_TOOLS;

} // namespace

SMTPTestServer::SMTPTestServer() : SMTPTestServer("plain", std::nullopt) {}

SMTPTestServer::SMTPTestServer(const std::string& mode, const std::optional<Login>& login, const fs::path& keys) {
    std::vector<std::string> argv = {"/usr/bin/python3", (tools / "smtp_server.py").string(), "--mode", mode,
                                     "--out", dir_.path().string()};
    json::Json config = json::Json::object();
    if (login) {
        config["user"] = login->user;
        config["password"] = login->password;
    } else {
        argv.emplace_back("--no-auth");
    }
    if (!keys.empty()) {
        config["cert"] = (keys / "localhost.crt").string();
        config["key"] = (keys / "localhost.key").string();
    }
    const fs::path configFile = dir_.path() / "config.json";
    // The file can hold the login's password, hence the owner-only mode. If it cannot be written,
    // nothing is started and the port stays 0.
    if (!files::atomicWrite(configFile, config.dump(), 0600)) return;
    argv.insert(argv.end(), {"--config", configFile.string()});
    child_ = test::TestChild(argv);
    if (!child_.started()) return;
    // At most 500 waits of 20 ms, which makes 10 seconds.
    for (int i = 0; i < 500 && !fs::exists(dir_.path() / "port"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (auto text = files::readFile(dir_.path() / "port")) port_ = std::stoi(*text);
}

// The child writes into dir_, so it is stopped before the members, and with them the folder, are
// destroyed.
SMTPTestServer::~SMTPTestServer() { child_.stop(); }

fs::path SMTPTestServer::message(int n) const { return dir_.path() / ("message-" + std::to_string(n) + ".eml"); }

bool SMTPTestServer::waitForMessage(int n, std::chrono::milliseconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(message(n))) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

json::Json SMTPTestServer::envelope(int n) const {
    auto text = files::readFile(dir_.path() / ("message-" + std::to_string(n) + ".json"));
    // A missing envelope and one that is not valid JSON both give an empty value, not an error.
    if (!text) return {};
    auto parsed = json::parse(*text);
    return parsed ? *parsed : json::Json();
}

std::optional<json::Json> SMTPTestServer::parsed(int n, const fs::path& attachment) const {
    auto run = process::run(
        {"/usr/bin/python3", (tools / "parse_message.py").string(), message(n).string(), attachment.string()});
    // The script prints its findings as JSON on standard output, so a failed run and unreadable
    // output both end as nullopt.
    if (!run || !run->succeeded()) return std::nullopt;
    auto parsed = json::parse(run->output);
    if (!parsed) return std::nullopt;
    return *parsed;
}

} // namespace brevanto::server::testsupport
