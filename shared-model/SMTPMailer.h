#pragma once
// One e-mail through an account's SMTP server: a MIME message (a UTF-8 text
// and an optional PDF) written to a private temporary file and handed to
// curl, which speaks SMTP. The password reaches curl only as a configuration
// line on its standard input, never on its command line, in the message file
// or in a log.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared-model/EmailAccount.h"

namespace brevanto::model {

struct SMTPMailerOptions {
    std::filesystem::path curl = "/usr/bin/curl";
    int connectTimeoutSeconds = 20; // curl's --connect-timeout
    int maxTimeSeconds = 180;       // curl's --max-time, the whole transfer
};

struct SMTPMailer {
    struct Failure {
        std::string message; // for the user
    };

    using Options = SMTPMailerOptions;

    // Sends the message and waits for curl (at most about maxTimeSeconds). The
    // checks run in this order: recipients, account, attachment, message
    // file, start of curl, its exit status.
    static std::expected<void, Failure> sendMail(const EmailAccount& account, const std::optional<std::string>& password,
                                                 std::string_view recipients, std::string_view subject,
                                                 std::string_view body,
                                                 const std::optional<std::filesystem::path>& attachment = std::nullopt,
                                                 const std::optional<std::string>& attachmentName = std::nullopt,
                                                 const Options& options = {});

    // The largest attachment read: the job's document, as large as the
    // largest job the print server takes in.
    static constexpr std::uintmax_t maxAttachmentBytes = std::uintmax_t(512) << 20;

    // The whole message, CR LF line ends, body and attachment in Base64.
    // An account without a sender address gives a message without "From:",
    // for a local mail system (sendmail) to complete. The attachment is read
    // only as a regular file (a link is followed to one) of at most
    // maxAttachmentBytes, never waited on; one that cannot be read fails the
    // message ("Couldn't prepare the attachment: <why>") rather than leaving
    // it out of a mail that would then go as if complete.
    static std::expected<std::string, Failure> buildMessage(const EmailAccount& account, const std::vector<std::string>& recipients,
                                    std::string_view subject, std::string_view body,
                                    const std::optional<std::filesystem::path>& attachment,
                                    const std::optional<std::string>& attachmentName);

    // The text unchanged when it is ASCII without CR or LF; otherwise one
    // RFC 2047 "B" word ("=?UTF-8?B?…?=").
    static std::string encodeHeaderWord(std::string_view text);

    // curl's arguments (without the program) for a message file.
    static std::vector<std::string> curlArguments(const EmailAccount& account,
                                                  const std::vector<std::string>& recipients,
                                                  const std::filesystem::path& messageFile, const Options& options = {});

    // What curl reads on its standard input: "" without a user name, else
    // one line `user = "<user>:<password>"` in curl's quoting.
    static std::string curlConfig(const EmailAccount& account, const std::optional<std::string>& password);
};

} // namespace brevanto::model
