#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"

#include <QRegularExpression>

#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "platform/text/Format.h"

namespace brevanto::utility {

namespace {

// The server's messages with parts of their own, as the server writes
// them; each "%@" is one part. The first pattern that matches the whole
// message decides.
constexpr std::string_view serverPatterns[] = {
    "Connection type %@ is not supported",
    "The printer is offline and the job could not be saved: %@",
    "Couldn't create the folder %@: %@",
    "Couldn't write %@: %@",
    "Bonjour isn't running on this computer (%@)",
    "couldn't connect to %@",
    "the printer answered HTTP %@",
    "unreachable: %@",
    "connect failed: %@",
    "no host in %@",
};

// The server's messages without parts that reach the user as they are.
constexpr std::string_view serverSentences[] = {
    "Interrupted when the server restarted.",
    "The printer stayed offline for 12 hours.",
    "The saved document is missing.",
    "No output folder is set",
    "no serial port set",
    "couldn't reach the printer",
    "timed out",
};

struct Pattern {
    std::string_view key;
    QRegularExpression expression;
};

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> out;
        for (std::string_view key : serverPatterns) {
            const QStringList pieces = QString::fromUtf8(key.data(), qsizetype(key.size())).split(QStringLiteral("%@"));
            QString expression = QStringLiteral("^");
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                if (i > 0) expression += i + 1 < pieces.size() ? QStringLiteral("(.+?)") : QStringLiteral("(.+)");
                expression += QRegularExpression::escape(pieces[i]);
            }
            expression += QLatin1Char('$');
            out.push_back({key, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption)});
        }
        return out;
    }();
    return all;
}

} // namespace

QString serverMessageText(std::string_view message) {
    const std::string exact = localisation::Translator::tr(message);
    if (exact != message) return QString::fromStdString(exact);
    const QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
    for (const Pattern& p : patterns()) {
        const QRegularExpressionMatch m = p.expression.match(text);
        if (!m.hasMatch()) continue;
        std::vector<text::FormatArgument> parts;
        for (int i = 1; i <= m.lastCapturedIndex(); ++i) parts.emplace_back(m.captured(i).toStdString());
        return QString::fromStdString(localisation::Translator::tr(p.key, parts));
    }
    return text;
}

} // namespace brevanto::utility
