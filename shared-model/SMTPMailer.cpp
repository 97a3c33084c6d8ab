/*
 * Sends one message by building it in memory, saving it to a private file and running curl on that
 * file. sendMail drives the steps in sequence and turns a failure at any of them into a text for
 * the user. The message is complete before a folder is chosen, so an unreadable attachment leaves
 * nothing on disk. Once the file has a name, the returns of sendMail come after cleanUp, which has
 * to wait for curl to end because curl reads the file by path. No state is kept between calls;
 * fresh UUIDs keep the boundary, Message-ID and file name of two sends apart.
 */
#include "shared-model/SMTPMailer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/files/GuardedFileReader.h"
#include "platform/process/Process.h"
#include "platform/text/Base64.h"
#include "platform/text/Numbers.h"
#include "platform/text/Unicode.h"
#include "shared-model/UUID.h"

namespace brevanto::model {

namespace fs = std::filesystem;

namespace {

// "Sat, 26 Dec 2026 11:40:00 +0100": English names whatever the locale, the
// system's time zone.
std::string messageDate(std::time_t now) {
    // Indexed by tm_wday, where Sunday is 0; the month table below is indexed by tm_mon, where
    // January is 0. The strftime names would follow the locale.
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    localtime_r(&now, &t);
    // Minutes east of UTC. The sign is split off because / and % would both yield negative
    // numbers: -12600 seconds gives -210, printed as '-', 210 / 60 = 3 and 210 % 60 = 30, so
    // "-0330".
    const long offset = t.tm_gmtoff / 60;
    const long absOffset = offset < 0 ? -offset : offset;
    char buf[64];
    // tm_year counts from 1900, so 126 prints as 2026. A date with a four-digit year takes 31
    // characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[t.tm_wday % 7], t.tm_mday,
                  months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                  absOffset / 60, absOffset % 60);
    return buf;
}

// Treats unwanted as a set of characters, not as a substring, and works on its own copy of the
// text. With ASCII characters in the set, multi-byte UTF-8 sequences stay whole, since none of
// their bytes is below 0x80.
std::string removing(std::string text, std::string_view unwanted) {
    std::erase_if(text, [&](char c) { return unwanted.find(c) != std::string_view::npos; });
    return text;
}

// The private place of a message file. With a runtime folder it is
// "brevanto-mail" in there (0700, kept); otherwise a fresh mkdtemp folder,
// removed with the file.
struct MessageFolder {
    fs::path path;
    bool removeAfter = false;
};

// lstat judges the name itself, so a symbolic link fails S_ISDIR even if it points to a suitable
// folder. The mask 077 rejects any right for group or others: 0700 passes, 0750 leaves 050 and
// fails.
bool isPrivateFolderOfOurs(const fs::path& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A problem with the runtime folder is not reported; it leads to the temporary folder, and an
// error comes back when that cannot be made either.
std::expected<MessageFolder, std::string> makeMessageFolder() {
    // A relative value is ignored, since it would make the place depend on the working directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const fs::path folder = fs::path(runtime) / "brevanto-mail";
        // EEXIST is the normal case from the second send on, as the folder is kept. An existing
        // folder may have another owner or wider rights, hence the check that follows before it is
        // used.
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            // fall through to a temporary folder
        } else if (isPrivateFolderOfOurs(folder)) {
            return MessageFolder{folder, false};
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp needs the six X at the end and overwrites them in place, so tmpl has to be a
    // writable string and holds the real folder name afterwards.
    std::string tmpl = (fs::path(tmp && tmp[0] == '/' ? tmp : "/tmp") / "brevanto-mail-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return std::unexpected(files::makeError(tmpl, errno, "Cannot create the folder").message);
    return MessageFolder{fs::path(tmpl), true};
}

// Created new (never through a link or over another file), 0600.
std::expected<void, std::string> writePrivateFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(files::makeError(path, errno, "Cannot create").message);
    // write may take fewer bytes than offered, so done marks where to resume: if 4096 of 10000
    // bytes were taken, the next call offers the remaining 5904. Empty input skips the loop and
    // leaves an empty file.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before any byte was taken, so the same range is offered
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, because close and unlink may overwrite errno before the message is
            // made.
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return std::unexpected(files::makeError(path, err, "Cannot write").message);
        }
        done += static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write as late as close, so the file counts as written
    // after close succeeds.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return std::unexpected(files::makeError(path, err, "Cannot write").message);
    }
    return {};
}

// Returns a view into s, valid as long as the text behind it. For " ab\n" first is 1 and the last
// kept position 2, so the length is 2 - 1 + 1 = 2; whitespace alone gives an empty view.
std::string_view trimmingWhitespace(std::string_view s) {
    const std::size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The separator goes before each part except the first, so one part stands alone and an empty list
// gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

} // namespace

std::string SMTPMailer::encodeHeaderWord(std::string_view text) {
    // A single line break sends the whole text into Base64, where it cannot start a new header
    // line. The cast matters where char is signed: a byte from 0x80 up would be negative and pass
    // as ASCII. Empty text counts as plain; "é" becomes "=?UTF-8?B?w6k=?=".
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80 && c != '\r' && c != '\n';
    });
    if (plain) return std::string(text);
    std::string out = "=?UTF-8?B?";
    out += text::base64(text);
    out += "?=";
    return out;
}

std::expected<std::string, SMTPMailer::Failure> SMTPMailer::buildMessage(
    const EmailAccount& account, const std::vector<std::string>& recipients, std::string_view subject,
    std::string_view body, const std::optional<fs::path>& attachment, const std::optional<std::string>& attachmentName) {
    // Separates the parts and must not start a line inside one. The contents are Base64, whose
    // alphabet has no hyphen, so no content line can look like "--" and the boundary.
    const std::string boundary = "BrevantoPrint-" + makeUUIDString();
    std::string domain = "localhost";
    {
        std::string_view from = account.fromAddress;
        while (!from.empty() && from.back() == '@') from.remove_suffix(1);
        if (const std::size_t at = from.rfind('@'); !from.empty())
            domain = std::string(at == std::string_view::npos ? from : from.substr(at + 1));
    }
    std::string sender = account.fromAddress;
    // A name made of blanks and tabs counts as none and leaves the bare address as sender.
    if (const std::string_view name = trimmingBlanksAndTabs(account.fromName); !name.empty()) {
        std::string word = encodeHeaderWord(name);
        std::replace(word.begin(), word.end(), '"', '\'');
        sender = "\"";
        sender += word;
        sender += "\" <";
        sender += account.fromAddress;
        sender += ">";
    }

    std::string m;
    // Writes up to two pieces and the line end straight into m, so headers, boundaries and the
    // Base64 appended between them keep their order.
    auto line = [&m](std::string_view a, std::string_view b = {}) {
        m.append(a).append(b).append("\r\n");
    };
    // Without a sender address the local mail system writes its own From.
    if (!account.fromAddress.empty()) line("From: ", sender);
    line("To: ", joined(recipients, ", "));
    line("Subject: ", encodeHeaderWord(subject));
    line("Date: ", messageDate(std::time(nullptr)));
    line("Message-ID: <", makeUUIDString() + "@" + domain + ">");
    line("MIME-Version: 1.0");
    line("Content-Type: multipart/mixed; boundary=\"", boundary + "\"");
    // The empty line ends the message headers; the one further down does the same for the headers
    // of the text part.
    line("");
    line("--", boundary);
    line("Content-Type: text/plain; charset=UTF-8");
    line("Content-Transfer-Encoding: base64");
    line("");
    // Appended without the line helper, so the Base64 text has to bring its own final line break:
    // the boundary after it must start a line.
    m += text::base64Lines(body);
    if (attachment) {
        const auto bytes = files::readRegularFileFollowingLinks(*attachment, maxAttachmentBytes);
        if (!bytes)
            return std::unexpected(
                Failure{"Couldn't prepare the attachment: " + files::describeReadFault(bytes.error(), maxAttachmentBytes)});
        // A given name wins over the file's own. Quotes and line breaks are dropped because they
        // would end the quoted parameter or the header line: Lab"el.pdf becomes Label.pdf.
        const std::string name =
            removing(attachmentName ? *attachmentName : attachment->filename().string(), "\"\r\n");
        line("--", boundary);
        line("Content-Type: application/pdf; name=\"", name + "\"");
        line("Content-Transfer-Encoding: base64");
        line("Content-Disposition: attachment; filename=\"", name + "\"");
        line("");
        m += text::base64Lines(*bytes);
    }
    // The two extra hyphens mark the end of the last part, with or without an attachment.
    line("--", boundary + "--");
    return m;
}

std::vector<std::string> SMTPMailer::curlArguments(const EmailAccount& account,
                                                   const std::vector<std::string>& recipients,
                                                   const fs::path& messageFile, const Options& options) {
    // With ssl the connection is encrypted from its first byte. The other two settings both start
    // as plain smtp and differ in --ssl-reqd below, which makes curl give up when the server
    // offers no STARTTLS instead of going on unencrypted.
    std::string url = account.security == EmailAccount::Security::ssl ? "smtps://" : "smtp://";
    url += trimmingBlanksAndTabs(account.host);
    url += ':';
    url += numbers::toString(account.port);
    std::vector<std::string> args = {
        "--silent", "--show-error",
        "--connect-timeout", numbers::toString(options.connectTimeoutSeconds),
        "--max-time", numbers::toString(options.maxTimeSeconds),
        "--url", url,
        "--mail-from", account.fromAddress,
        "--upload-file", messageFile.string(),
    };
    if (account.security == EmailAccount::Security::starttls) args.emplace_back("--ssl-reqd");
    // These are the envelope recipients the server delivers to; the "To:" line in the message is
    // merely text for the reader.
    for (const auto& r : recipients) {
        args.emplace_back("--mail-rcpt");
        args.push_back(r);
    }
    // "-K -" makes curl read further options from standard input, where sendMail supplies the
    // result of curlConfig.
    args.emplace_back("-K");
    args.emplace_back("-");
    return args;
}

std::string SMTPMailer::curlConfig(const EmailAccount& account, const std::optional<std::string>& password) {
    // Without a user option curl does not log in, which suits a server that takes mail without a
    // login.
    if (account.username.empty()) return {};
    // The colon is written even without a password, since curl asks for one when it gets a bare
    // user name.
    const std::string credentials = account.username + ":" + password.value_or("");
    // Inside double quotes curl reads \\ \" \t \n \r as escapes; a raw line
    // break or tab would end the value and let the rest be read as options.
    std::string quoted;
    // Escapes byte by byte, so UTF-8 passes unchanged: the password pa"s\s is written as pa\"s\\s.
    for (char c : credentials) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '"': quoted += "\\\""; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default: quoted += c;
        }
    }
    std::string line = "user = \"";
    line += quoted;
    line += "\"\n";
    return line;
}

std::expected<void, SMTPMailer::Failure> SMTPMailer::sendMail(const EmailAccount& account,
                                                              const std::optional<std::string>& password,
                                                              std::string_view recipientsText, std::string_view subject,
                                                              std::string_view body,
                                                              const std::optional<fs::path>& attachment,
                                                              const std::optional<std::string>& attachmentName,
                                                              const Options& options) {
    const std::vector<std::string> recipients = splitRecipients(recipientsText);
    if (recipients.empty()) return std::unexpected(Failure{"No recipient."});
    if (!account.isComplete()) return std::unexpected(Failure{"The email account is incomplete."});

    const auto message = buildMessage(account, recipients, subject, body, attachment, attachmentName);
    if (!message) return std::unexpected(message.error());
    auto folder = makeMessageFolder();
    if (!folder) return std::unexpected(Failure{"Couldn't prepare the message: " + folder.error()});
    // Sends running at once share the kept folder, so the UUID gives each message its own file.
    const fs::path file = folder->path / ("brevanto-mail-" + makeUUIDString() + ".eml");
    // The file goes first, as rmdir removes none but empty folders. Calling this after a failed
    // write is fine too: unlink of a name that is gone has no effect.
    auto cleanUp = [&] {
        ::unlink(file.c_str());
        if (folder->removeAfter) ::rmdir(folder->path.c_str());
    };
    if (auto written = writePrivateFile(file, *message); !written) {
        cleanUp();
        return std::unexpected(Failure{"Couldn't prepare the message: " + written.error()});
    }

    std::vector<std::string> argv = curlArguments(account, recipients, file, options);
    argv.insert(argv.begin(), options.curl.string());
    process::RunOptions run;
    run.input = curlConfig(account, password);
    // curl ends itself at --max-time; this is the backstop for a curl that
    // does not, killed with its process group.
    run.timeLimit = std::chrono::seconds(options.connectTimeoutSeconds + options.maxTimeSeconds + 10);
    auto result = process::run(argv, run);
    // Runs before the result is looked at, so the returns below need no clean-up of their own.
    cleanUp();
    if (!result) return std::unexpected(Failure{"Couldn't start curl: " + result.error().message});
    if (result->succeeded()) return {};
    // The text is a view into result->errorOutput and is copied into the Failure before result
    // goes away. Output that is not valid UTF-8 counts as none, and the cause is then told from
    // how the process ended.
    const std::string_view said =
        text::isValidUTF8(result->errorOutput) ? trimmingWhitespace(result->errorOutput) : std::string_view();
    if (!said.empty()) return std::unexpected(Failure{std::string(said)});
    // The limit counts milliseconds: with the default options 20 + 180 + 10 seconds are 210000,
    // shown as 210.
    if (result->timedOut)
        return std::unexpected(Failure{"curl did not finish within " +
                                       numbers::toString(static_cast<std::int64_t>(run.timeLimit.count() / 1000)) +
                                       " seconds."});
    // An exit status exists when the process exited by itself, so the signal case has to be ruled
    // out before exitCode is used.
    if (!result->exited)
        return std::unexpected(Failure{"curl ended on signal " + numbers::toString(result->signal) + "."});
    return std::unexpected(Failure{"curl exited with status " + numbers::toString(result->exitCode) + "."});
}

} // namespace brevanto::model
