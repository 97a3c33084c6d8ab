/*
 * Turns the text of a link into a print request without touching the network or the document.
 * interpretDirectPrintURL has directPrintItems split the text into a map, with percentDecodedUTF8
 * decoding each value, and then chooses between a download, a local file and nothing. urlScheme
 * stands apart and reads only what comes before the first colon, so a caller can pick the right
 * handler first.
 */
#include "BrevantoPrintUtility/services/urls/DirectPrintURL.h"

#include <QString>
#include <QUrl>

#include "platform/files/Files.h"

namespace brevanto::utility {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Decoding puts a replacement character in place of malformed bytes, so text that was no UTF-8
// comes back different.
bool isUTF8(std::string_view s) {
    const QByteArray bytes(s.data(), static_cast<qsizetype>(s.size()));
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.toUtf8() == bytes;
}

std::string lowerCase(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

bool formsAbsoluteURL(const std::string& value) {
    const QUrl url(QString::fromStdString(value), QUrl::StrictMode);
    return url.isValid() && !url.scheme().isEmpty();
}

} // namespace

std::optional<std::string> percentDecodedUTF8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Two characters must follow the "%": "%41" passes with 2 < 3, "%4" fails with 2 >= 2.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%41" this is 4 << 4 | 1 = 0x41, the letter "A".
        out.push_back(static_cast<char>(high << 4 | low));
        i += 2;
    }
    if (!isUTF8(out)) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> directPrintItems(std::string_view absoluteURL) {
    const std::size_t separator = absoluteURL.find("://");
    if (separator == std::string_view::npos) return std::nullopt;
    std::string_view rest = absoluteURL.substr(separator + 3);
    std::map<std::string, std::string> items;
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view item = rest.substr(0, amp);
        // An item without "=" is skipped, as is the empty one between two "&".
        if (const std::size_t eq = item.find('='); eq != std::string_view::npos) {
            const std::string_view raw = item.substr(eq + 1);
            // Decoding comes after the splitting, so "%26" in a value becomes "&" without ending
            // the item. "printer=100%" has a broken escape and keeps "100%" as it stands.
            items[lowerCase(item.substr(0, eq))] = percentDecodedUTF8(raw).value_or(std::string(raw));
        }
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return items;
}

DirectPrintRequest interpretDirectPrintURL(std::string_view absoluteURL) {
    DirectPrintRequest request;
    const auto items = directPrintItems(absoluteURL);
    if (!items) return request;
    auto value = [&](const char* key) {
        const auto it = items->find(key);
        return it == items->end() ? std::string() : it->second;
    };
    request.job.printer = value("printer");
    request.job.sender = value("sender");
    request.job.note = value("notify");
    request.job.media.clear();
    // "url" wins over "file", but one without a scheme, such as "label.pdf", is passed over and
    // "file" still gets its turn.
    if (const auto url = items->find("url"); url != items->end() && formsAbsoluteURL(url->second)) {
        request.kind = DirectPrintRequest::Kind::download;
        request.address = url->second;
        request.job.deleteAfter = true;
        return request;
    }
    std::string file = value("file");
    if (file.empty()) return request;
    // "home/me/a.pdf" becomes "/home/me/a.pdf", so the job does not depend on a working directory.
    if (!file.starts_with('/') && !file.starts_with('~')) file = "/" + file;
    request.kind = DirectPrintRequest::Kind::localFile;
    request.job.file = files::expandTildeAndUser(file);
    request.job.deleteAfter = false;
    return request;
}

std::string urlScheme(std::string_view absoluteURL) {
    const std::size_t colon = absoluteURL.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = absoluteURL.substr(0, colon);
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(scheme.front())) return {};
    for (char c : scheme)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
    return lowerCase(scheme);
}

} // namespace brevanto::utility
