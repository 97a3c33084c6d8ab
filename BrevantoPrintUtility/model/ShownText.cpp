#include "BrevantoPrintUtility/model/ShownText.h"

namespace brevanto::utility {

namespace {

constexpr char16_t firstStrongIsolate = 0x2068;
constexpr char16_t popDirectionalIsolate = 0x2069;
constexpr char16_t replacement = 0xFFFD;

bool isLineBreak(char32_t c) { return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029; }

// The explicit direction formatting characters: marks, embeddings,
// overrides, isolates and their ends.
bool isDirectionControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString shown(QStringView text, qsizetype limit, bool keepLines) {
    QString out;
    out.reserve(std::min(text.size(), limit) + 3);
    bool rightToLeft = false;
    qsizetype characters = 0;
    bool cut = false;
    char32_t previous = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        else if (QChar::isSurrogate(c))
            c = replacement;
        if (characters == limit) {
            cut = true;
            break;
        }
        if (keepLines && c == '\n' && previous == '\r') {
            previous = c;
            continue; // CR LF: one break, already written
        }
        previous = c;
        if (c == '\t' || isLineBreak(c)) {
            out += keepLines && c != '\t' ? QChar(u'\n') : QChar(u' ');
        } else if (c < 0x20) {
            out += QChar(char16_t(0x2400 + c));
        } else if (c == 0x7F) {
            out += QChar(char16_t(0x2421));
        } else if ((c >= 0x80 && c < 0xA0) || isDirectionControl(c)) {
            out += QChar(replacement);
        } else {
            const QChar::Direction direction = QChar::direction(c);
            if (direction == QChar::DirR || direction == QChar::DirAL) rightToLeft = true;
            if (QChar::requiresSurrogates(c)) {
                out += QChar(QChar::highSurrogate(c));
                out += QChar(QChar::lowSurrogate(c));
            } else {
                out += QChar(char16_t(c));
            }
        }
        ++characters;
    }
    if (cut) out += QChar(u'…');
    if (rightToLeft && !keepLines) {
        out.prepend(QChar(firstStrongIsolate));
        out.append(QChar(popDirectionalIsolate));
    }
    return out;
}

} // namespace

QString shownName(QStringView text) { return shown(text, maxShownNameLength, false); }

QString shownName(const std::string& utf8) {
    // Only as much as can be shown is converted: a name of megabytes costs
    // no more than one of a line.
    const std::size_t enough = std::size_t(maxShownNameLength) * 4 + 4;
    return shownName(QString::fromUtf8(utf8.data(), qsizetype(std::min(utf8.size(), enough))));
}

QString shownMessage(QStringView text) { return shown(text, maxShownMessageLength, true); }

QString shownMessage(const std::string& utf8) {
    const std::size_t enough = std::size_t(maxShownMessageLength) * 4 + 4;
    return shownMessage(QString::fromUtf8(utf8.data(), qsizetype(std::min(utf8.size(), enough))));
}

} // namespace brevanto::utility
