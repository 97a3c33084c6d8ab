/*
 * Fetches one web address into a newly created private file, blocking the calling thread, and
 * works out the name under which the finished document is kept. downloadDocument gives libcurl two
 * callbacks that share one Sink on its stack: writeToFile stores the body and counts it against
 * the limit, progress watches the cancel flag. writeToFile can only stop the transfer, so it
 * leaves the reason in the Sink. The outcome is put together afterwards from the Sink, libcurl's
 * code, the HTTP status and the result of close. The file still has its temporary name on return;
 * downloadDestination supplies the lasting one.
 */
#include "BrevantoPrintUtility/services/urls/DirectPrintDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <QString>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/files/Files.h"
#include "shared-model/UUID.h"

namespace brevanto::utility {

namespace {

// State of one transfer, changed by the thread that runs it; the flag behind cancelled may be set
// from another.
struct Sink {
    int fd = -1;
    bool failed = false;
    int error = 0;
    std::uintmax_t written = 0;
    std::uintmax_t limit = 0;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled = nullptr;
};

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    // The check below subtracts because written never passes limit, so it cannot wrap. With a
    // limit of 100 and 90 written, a chunk of 10 is stored and one of 11 is refused whole.
    const std::size_t bytes = size * count;
    // The bytes as they come out of any content decoding: what lands on disk.
    if (bytes > sink->limit - sink->written) {
        sink->tooLarge = true;
        return 0; // ends the transfer
    }
    sink->written += bytes;
    if (!files::writeAll(sink->fd, std::string_view(data, bytes))) {
        sink->failed = true;
        sink->error = errno;
        return 0; // ends the transfer
    }
    return bytes;
}

// libcurl calls this while no data arrives too, so a stalled transfer can also be cancelled.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* sink = static_cast<const Sink*>(user);
    return sink->cancelled && sink->cancelled->load() ? 1 : 0; // non-zero ends the transfer
}

// Several threads may start a download at once; call_once makes the later ones wait until the
// global set-up is done.
void initialiseCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// ASCII only and 1 to 16 characters, so no slash, dot or space can get into the file name.
bool plainExtension(std::string_view ext) {
    if (ext.empty() || ext.size() > 16) return false;
    for (char c : ext)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

} // namespace

std::filesystem::path temporaryFolder() {
    // The same folder the server expects its downloads in.
    std::error_code ec;
    // Fails when the environment names something that is no directory; the error code form then
    // allows the fallback instead of throwing.
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

std::filesystem::path downloadDestination(std::string_view address, const std::filesystem::path& folder) {
    const QUrl url(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size())));
    const std::string path = url.path(QUrl::FullyDecoded).toStdString();
    const std::string last = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const std::size_t dot = last.find_last_of('.');
    std::string extension = dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
    if (!plainExtension(extension)) extension = "dat";
    return folder / ("bvprint-" + model::makeUUIDString() + "." + extension);
}

std::expected<std::filesystem::path, DownloadFailure> downloadDocument(const std::string& address,
                                                                       const std::filesystem::path& folder,
                                                                       const DownloadLimits& limits) {
    initialiseCurl();
    const QUrl url(QString::fromStdString(address));
    const QString scheme = url.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return std::unexpected(DownloadFailure{"only http and https addresses are downloaded (" + address + ")"});

    // mkostemp replaces the X's in place, so this must be a writable string, and the path can be
    // taken from it only after the call.
    std::string pattern = (folder / "bvprint-download-XXXXXX").string();
    Sink sink;
    sink.limit = limits.maxBytes;
    sink.cancelled = limits.cancelled;
    sink.fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (sink.fd < 0) return std::unexpected(DownloadFailure{std::string("no temporary file: ") + std::strerror(errno)});
    const std::filesystem::path file = pattern;

    CURL* curl = curl_easy_init();
    char errorText[CURL_ERROR_SIZE] = {};
    // Stays in force when no handle could be created, so that case is reported as a failure too.
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
        // Without this libcurl may use signals for its timeouts, which does not go together with
        // transfers on several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
        // A server that stops sending for a minute has failed the download.
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.timeLimit.count()));
        // A length announced past the limit fails before anything is read.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
        // Progress calls are off by default; without this line the cancel flag would never be
        // looked at.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "BrevantoPrintUtility");
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        code = curl_easy_perform(curl);
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
    }
    // The result counts, since a file system may report a failed write only on close.
    const bool closed = ::close(sink.fd) == 0;

    std::string failure;
    const std::uintmax_t mebibyte = std::uintmax_t(1) << 20;
    // 268435456 bytes read "256 MiB", while 1048577 bytes, no whole number of MiB, are given in
    // bytes.
    const std::string limitText = limits.maxBytes % mebibyte == 0 && limits.maxBytes > 0
                                      ? std::to_string(limits.maxBytes / mebibyte) + " MiB"
                                      : std::to_string(limits.maxBytes) + " bytes";
    // The order matters: a chunk refused by writeToFile reaches libcurl as a mere write error, so
    // the Sink's own reasons have to be looked at before the general message for the code.
    if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) failure = "the document is larger than " + limitText;
    else if (code == CURLE_OPERATION_TIMEDOUT)
        failure = "the transfer stalled or took longer than " + std::to_string(limits.timeLimit.count() / 1000) +
                  " seconds";
    else if (code == CURLE_ABORTED_BY_CALLBACK) failure = "cancelled";
    else if (sink.failed) failure = "couldn't write " + file.string() + ": " + std::strerror(sink.error);
    else if (code != CURLE_OK) failure = *errorText ? errorText : curl_easy_strerror(code);
    else if (status < 200 || status > 299) failure = "the server answered with HTTP status " + std::to_string(status);
    else if (!closed) failure = "couldn't write " + file.string();
    if (!failure.empty()) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
        return std::unexpected(DownloadFailure{failure});
    }
    return file;
}

} // namespace brevanto::utility
