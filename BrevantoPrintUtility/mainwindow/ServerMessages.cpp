/*
 * Turns a message recorded by the server into a sentence in the user's language. An exact match in
 * the table of fixed sentences is tried first, then the message itself as a translation key, then
 * the patterns with variable parts, and last the form curl gives its errors. The first step that
 * knows the message ends the search, so the order of the steps and of the pattern rows is part of
 * the result. Parts cut out of the message are put into the translated sentence, and a message
 * that no step knows is shown as the server wrote it. The source of the message decides whether
 * rows meant for deliveries take part.
 */
#include "BrevantoPrintUtility/mainwindow/ServerMessages.h"

#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <vector>

#include "BrevantoLocalisation/Translator.h"
#include "platform/text/Format.h"

namespace brevanto::utility {

namespace {

// Both tables are made of these rows. The texts are views of string literals, so a row can be kept
// by address without copying. Parts are handed over from the front, so a shown sentence can leave
// out the last ones but can't skip the first and use the second. A row that gives two texts and no
// flag applies to either source.
struct ServerText {
    // As the server writes it; each "%@" is one part.
    std::string_view recorded;
    // The sentence the user reads, a key of the tables. Its "%@" take the
    // recorded parts in order; a part it has no place for (a library's
    // internal detail, a function's name) is left out.
    std::string_view shown;
    // Said only by a delivery to the printer: an action's issue holds a
    // script's or a mail program's own words, which may read the same.
    bool delivery = false;
};

// The server's messages with parts of their own, and its lower-case
// fragments (an LPD step, a socket's failure, curl's own words) that are no
// sentence. The first pattern that matches the whole message decides, so a
// message that holds another ("unreachable: " and the Bonjour lookup's
// answer) comes before the shorter one.
constexpr ServerText serverPatterns[] = {
    // Any connection.
    {"Connection type %@ is not supported", "Connection type %@ is not supported", true},
    {"The printer is offline and the job could not be saved: %@",
     "The printer is offline and the job could not be saved: %@", true},
    {"No answer from %@", "The printer at %@ doesn’t answer.", true},
    // The LPD exchange, step by step: the queue, the control file (its
    // command, then its bytes) and the data (the same two).
    {"queue “%@”: send failed", "The print queue “%@” couldn’t be sent to the printer.", true},
    {"queue “%@”: no answer from the printer", "The printer didn’t answer when asked for the print queue “%@”.", true},
    {"queue “%@”: the printer refused it (code %@)", "The printer refused the print queue “%@” (LPD code %@).", true},
    {"control file: send failed", "The job’s control file couldn’t be sent to the printer.", true},
    {"control file data: send failed", "The job’s control file couldn’t be sent to the printer.", true},
    {"control file: no answer from the printer", "The printer didn’t answer after the job’s control file.", true},
    {"control file data: no answer from the printer", "The printer didn’t answer after the job’s control file.", true},
    {"control file: the printer refused it (code %@)", "The printer refused the job’s control file (LPD code %@).", true},
    {"control file data: the printer refused it (code %@)", "The printer refused the job’s control file (LPD code %@).", true},
    {"data file: send failed", "The print data couldn’t be sent to the printer.", true},
    {"data: send failed", "The print data couldn’t be sent to the printer.", true},
    {"data file: no answer from the printer", "The printer didn’t answer after the print data.", true},
    {"data: no answer from the printer", "The printer didn’t answer after the print data.", true},
    {"data file: the printer refused it (code %@)", "The printer refused the print data (LPD code %@).", true},
    {"data: the printer refused it (code %@)", "The printer refused the print data (LPD code %@).", true},
    {"couldn't connect to %@", "Couldn’t connect to the printer at %@.", true},
    // IPP.
    {"the printer answered HTTP %@", "The printer answered with HTTP status %@.", true},
    {"the printer refused the job (IPP status %@)", "The printer refused the job (IPP status %@).", true},
    {"no address in %@", "No printer address could be read from %@.", true},
    // Raw sockets and Bonjour printers, whose lookup's answer follows
    // "unreachable: ".
    {"unreachable: the Bonjour service “%@” wasn't found", "The Bonjour printer “%@” wasn’t found on the network.", true},
    {"unreachable: the Bonjour service “%@” couldn't be looked up (%@)",
     "The Bonjour printer “%@” couldn’t be looked up: %@", true},
    {"unreachable: Bonjour isn't running on this computer (%@)",
     "Bonjour printers can’t be found: the Avahi daemon isn’t running on this computer (%@).", true},
    {"Bonjour isn't running on this computer (%@)",
     "Bonjour printers can’t be found: the Avahi daemon isn’t running on this computer (%@).", true},
    {"unreachable: %@", "The printer’s address couldn’t be reached: %@", true},
    {"connect failed: %@", "Couldn’t connect to the printer: %@", true},
    {"send failed: %@", "Sending to the printer failed: %@", true},
    {"no host in %@", "The printer address %@ names no host.", true},
    {"no Bonjour service name in %@", "The printer address %@ names no Bonjour printer.", true},
    // Serial ports: the failed call's name says nothing to the user.
    {"Couldn't open serial port %@.", "Couldn't open serial port %@.", true},
    {"Couldn't configure the serial port: %@.", "The serial port couldn’t be set up.", true},
    {"Couldn't write to the serial port: %@.", "Couldn't write to the serial port: %@.", true},
    // USB: the library's detail (a status code, an interface's number) is
    // for the log.
    {"USB device not found (%@)", "The USB printer was not found. Check that it is connected and switched on.", true},
    {"Could not open USB device: %@", "The USB printer could not be opened.", true},
    {"Could not open USB interface: %@", "The printer interface of the USB device could not be opened.", true},
    {"Could not open bulk OUT pipe: %@", "The data connection to the USB printer could not be opened.", true},
    {"USB write failed: %@", "Sending the job to the USB printer failed.", true},
    // Files and folders.
    {"Couldn't create the folder %@: %@", "Couldn't create the folder %@: %@"},
    {"Cannot create the folder %@: %@", "Couldn't create the folder %@: %@"},
    {"Cannot create the file %@: %@", "Couldn’t create the file %@: %@"},
    {"Cannot write the file %@: %@", "Couldn't write %@: %@"},
    {"Couldn't write %@ to %@.", "Couldn’t write %@ to %@."},
    {"Couldn't write %@: %@", "Couldn't write %@: %@"},
    {"Couldn't write the command file %@: %@", "Couldn’t write the command file %@: %@"},
    // A document turned into the printer's commands.
    {"Page %@ could not be printed: its image of %@ × %@ dots holds %@ bytes instead of %@.",
     "Page %@ could not be printed: its image of %@ × %@ dots holds %@ bytes instead of %@."},
    {"Page %@ could not be printed: at %@ × %@ dots it is too large for the %@ commands.",
     "Page %@ could not be printed: at %@ × %@ dots it is too large for the %@ commands."},
    {"Page %@ could not be printed: at %@ × %@ dots it is too large.",
     "Page %@ could not be printed: at %@ × %@ dots it is too large."},
    {"Page %@ could not be printed: its image could not be read.",
     "Page %@ could not be printed: its image could not be read."},
    {"Page %@ could not be turned into an image for the printer.",
     "Page %@ could not be turned into an image for the printer."},
    {"Page %@ is too large to print: %@ × %@ dots at %@ dpi, more than the %@ dots a page may have.",
     "Page %@ is too large to print: %@ × %@ dots at %@ dpi, more than the %@ dots a page may have."},
    {"The job could not be written: the speed of %@ is too large for the %@ commands.",
     "The job could not be written: a speed of %@ is too large for the %@ commands."},
    {"The job could not be written: the horizontal offset of %@ is too large for the %@ commands.",
     "The job could not be written: a horizontal offset of %@ is too large for the %@ commands."},
    {"The job could not be written: the vertical offset of %@ is too large for the %@ commands.",
     "The job could not be written: a vertical offset of %@ is too large for the %@ commands."},
    {"The %@ job could not be written (status %@): %@.", "The %@ job could not be written (status %@): %@."},
    {"The command language '%@' is not supported yet.", "The command language '%@' is not supported yet."},
    {"The job's pages need %@ of memory at once, more than the %@ the server keeps for pages in flight.",
     "The job's pages need %@ of memory at once, more than the %@ the server keeps for pages in flight."},
    // Colour profiles and spot colours.
    {"The colour profile %@ couldn't be used. Choose it again in the printer's settings.",
     "The colour profile %@ couldn't be used. Choose it again in the printer's settings."},
    {"%@ is a CMYK profile, and this printer takes RGB. Choose an RGB profile.",
     "%@ is a CMYK profile, and this printer takes RGB. Choose an RGB profile."},
    {"The spot colour list %@ couldn't be read. Choose it again in the printer's settings.",
     "The spot colour list %@ couldn't be read. Choose it again in the printer's settings."},
    // Mail, and the other actions after printing.
    {"Couldn't prepare the message: %@", "The message couldn’t be prepared: %@"},
    {"Couldn't prepare the attachment: %@", "The attachment couldn’t be prepared: %@"},
    {"Couldn't start curl: %@", "The mail program curl couldn’t be started: %@"},
    {"curl did not finish within %@ seconds.", "Sending the mail didn’t finish within %@ seconds."},
    {"curl ended on signal %@.", "Sending the mail was stopped (signal %@)."},
    {"curl exited with status %@.", "Sending the mail failed (curl status %@)."},
    {"Script not found at %@.", "No script was found at %@."},
    {"Couldn't start: %@", "The program couldn’t be started: %@"},
    {"Exited with status %@.", "The program ended with status %@."},
};

// The server's messages without parts, each with the sentence shown for it.
constexpr ServerText serverSentences[] = {
    {"Interrupted when the server restarted.", "Interrupted when the server restarted."},
    {"The printer stayed offline for 12 hours.", "The printer stayed offline for 12 hours."},
    {"The saved document is missing.", "The saved document is missing."},
    {"No output folder is set", "No output folder is set"},
    {"no serial port set", "No serial port is set for this printer.", true},
    {"couldn't reach the printer", "The printer couldn’t be reached.", true},
    {"the printer's answer wasn't IPP", "The printer’s answer wasn’t IPP.", true},
    {"timed out", "The printer didn’t answer in time.", true},
    {"Bonjour printer not found", "The Bonjour printer wasn’t found on the network.", true},
    {"USB printer not connected", "The USB printer isn’t connected.", true},
    {"The USB device has no printer interface.", "The USB device has no printer interface.", true},
    {"No bulk OUT endpoint on the printer interface",
     "The USB printer offers no way to send it data (no bulk OUT endpoint).", true},
    {"USB printing isn't available in this build of the server.",
     "USB printing isn't available in this build of the server."},
    {"Serial printing isn't available in this build of the server.",
     "Serial printing isn't available in this build of the server."},
    {"LPD printing isn't available in this build of the server.",
     "LPD printing isn't available in this build of the server."},
    {"IPP printing isn't available in this build of the server.",
     "IPP printing isn't available in this build of the server."},
    {"unreachable: Bonjour service lookup isn't available in this build of the server",
     "Bonjour printers can’t be looked up by this build of the server.", true},
    {"SMB printing isn't supported. Use IPP or LPR/LPD instead.",
     "SMB printing isn't supported. Use IPP or LPR/LPD instead."},
    {"Device not authorized to print on this printer.", "Device not authorized to print on this printer."},
    {"Automatic colour profile: choose the Media Type in the printer's settings.",
     "Automatic colour profile: choose the Media Type in the printer's settings."},
    {"Automatic colour profile: no Epson profile for this printer and media is installed.",
     "Automatic colour profile: no Epson profile for this printer and media is installed."},
    {"Automatic colour profile: choose the Black Ink in the printer's settings.",
     "Automatic colour profile: choose the Black Ink in the printer's settings."},
    {"The server ran out of memory while preparing the job.", "The server ran out of memory while preparing the job."},
    {"The job couldn't be prepared for the printer: the server ran into an error of its own.",
     "The job couldn't be prepared for the printer: the server ran into an error of its own."},
    {"The server's memory for pages is taken by other jobs that wait for this one; print the job again when they are "
     "done.",
     "The server's memory for pages is taken by other jobs that wait for this one; print the job again when they are "
     "done."},
    {"No recipient.", "No recipient is set."},
    {"No recipient is set.", "No recipient is set."},
    {"The email account is incomplete.", "The email account is incomplete."},
    {"The email account chosen for this action no longer exists.",
     "The email account chosen for this action no longer exists."},
    {"Timed out.", "The program didn’t finish in time."},
    {"Ended: the server stopped.", "The program was ended: the server stopped."},
};

// curl's own failure ("curl: (7) Failed to connect to …") says in its
// number what went wrong; its English words follow the sentence.
struct CurlFailure {
    // The number curl puts in brackets after its name. The 0 of the last row is not compared with
    // anything; it marks the row used when no other fits.
    int code;
    // Has one place, which takes curl's own words after the number.
    std::string_view shown;
};
// The row for any other number must stay last: the search covers the rows before it and lands on
// it when none of them fits. A new number therefore goes above it.
constexpr CurlFailure curlFailures[] = {
    {6, "The mail server couldn’t be found: %@"},
    {7, "Couldn’t connect to the mail server: %@"},
    {8, "The mail server gave an answer that wasn’t expected: %@"},
    {28, "The mail server didn’t answer in time: %@"},
    {35, "The secure connection to the mail server failed: %@"},
    {55, "The mail server refused the message: %@"},
    {56, "The connection to the mail server broke off: %@"},
    {58, "The secure connection to the mail server failed: %@"},
    {60, "The secure connection to the mail server failed: %@"},
    {64, "The mail server doesn’t offer the encryption this account asks for: %@"},
    {67, "The mail server refused the login: %@"},
    // Any other number.
    {0, "The mail couldn’t be sent: %@"},
};

// A table row together with the expression made from its recorded text, in which each "%@" has
// become one capture group.
struct Pattern {
    // Points into the constant table, which lives as long as the program, so the pointer stays
    // valid.
    const ServerText* text;
    QRegularExpression expression;
};

// The expressions are compiled once, on the first call, and shared by later ones; C++ makes the
// initialisation of such a local static safe with several threads. They keep the table's order,
// which the search relies on when more than one pattern would match.
const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> all = [] {
        std::vector<Pattern> out;
        for (const ServerText& t : serverPatterns) {
            // Splitting keeps empty pieces, so a text with n places gives n + 1 pieces: "No answer
            // from %@" becomes "No answer from " and an empty one. A place at the very start or
            // end is thus handled like one in the middle.
            const QStringList pieces =
                QString::fromUtf8(t.recorded.data(), qsizetype(t.recorded.size())).split(QStringLiteral("%@"));
            QString expression = QStringLiteral("^");
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // A group goes before each piece but the first. All groups but the last take as
                // little as they can, and the last takes the rest: "Couldn't write a to b to c."
                // is read by "Couldn't write %@ to %@." as "a" and "b to c". Each group needs at
                // least one character, so a message whose part is empty doesn't match.
                if (i > 0) expression += i + 1 < pieces.size() ? QStringLiteral("(.+?)") : QStringLiteral("(.+)");
                // The fixed text is escaped because it holds signs with a meaning in expressions,
                // such as the brackets in "(code %@)" and full stops.
                expression += QRegularExpression::escape(pieces[i]);
            }
            // With the "^" at the start this ties the pattern to the whole message, so a longer
            // message that merely contains the text is not taken for it. In these expressions "$"
            // also matches before a single line break at the end.
            expression += QLatin1Char('$');
            // The dot has to match line breaks too, since a part can be another program's words
            // and run over several lines.
            out.push_back({&t, QRegularExpression(expression, QRegularExpression::DotMatchesEverythingOption)});
        }
        return out;
    }();
    return all;
}

// Counts the places a key has for parts. The search goes on two characters after each find, past
// the whole "%@": "Couldn't create the folder %@: %@" gives 2, and a key without any gives 0.
qsizetype placesIn(std::string_view key) {
    qsizetype n = 0;
    for (std::size_t at = key.find("%@"); at != std::string_view::npos; at = key.find("%@", at + 2)) ++n;
    return n;
}

// Looks up a key and fills its places with the parts in order. The key is translated first and
// filled afterwards by the translator, so the tables need one entry for each sentence and not one
// for each printer or path.
QString translated(std::string_view key, const QStringList& parts) {
    const qsizetype places = placesIn(key);
    // A sentence without places takes no arguments, even when the message had parts: "USB write
    // failed: %@" yields one, and the sentence shown for it has no room for it.
    if (parts.isEmpty() || places == 0) return QString::fromStdString(localisation::Translator::tr(key));
    std::vector<text::FormatArgument> arguments;
    // Parts beyond the number of places are dropped here; when there are fewer parts than places,
    // mid() gives those there are.
    for (const QString& part : parts.mid(0, places)) arguments.emplace_back(part.toStdString());
    return QString::fromStdString(localisation::Translator::tr(key, arguments));
}

// Reads a line such as "curl: (7) Failed to connect": the number 7 picks the sentence about
// connecting to the mail server, and "Failed to connect" fills its place. Text of any other form
// gives no value, which tells the caller that the message is unknown.
std::optional<QString> curlText(const QString& text) {
    static const QRegularExpression curl(QStringLiteral("^curl: \\((\\d+)\\) (.+)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = curl.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // A number too large for an int reads as 0, which is not among the rows searched and so ends
    // at the general sentence.
    const int code = m.captured(1).toInt();
    // The search stops one row short of the end. When nothing is found, find_if returns the end of
    // that range, which is the last row itself, so the result can be used without a check: a code
    // of 22, which has no row, gives "The mail couldn't be sent".
    const auto known = std::find_if(std::begin(curlFailures), std::end(curlFailures) - 1,
                                    [&](const CurlFailure& f) { return f.code == code; });
    return translated(known->shown, {m.captured(2)});
}

} // namespace

// Gives no value for an unknown message, so a caller can tell a sentence that was found from the
// server's raw words. Both sources go through the same steps; they differ in the rows marked for
// deliveries, which are passed over unless the message comes from a job.
std::optional<QString> knownServerMessageText(std::string_view message, ServerTextSource source) {
    const bool fromDelivery = source == ServerTextSource::job;
    // The comparison is exact, including case and the full stop: "timed out" is a printer that
    // didn't answer, "Timed out." a program that didn't finish. This comes before the lookup of
    // the message as a key because a row may show a different sentence, as "No recipient." does.
    for (const ServerText& t : serverSentences)
        if (t.recorded == message && (fromDelivery || !t.delivery)) return translated(t.shown, {});
    // A message that is itself a key of the translation tables needs no row here. It is looked up
    // whole, before the patterns could cut it into parts.
    if (localisation::Translator::hasTranslation(message))
        return QString::fromStdString(localisation::Translator::tr(message));
    // The length is passed along because a string_view need not end in a null character.
    const QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
    for (const Pattern& p : patterns()) {
        // Skipped before matching, so an action's message can still reach a later pattern that
        // applies to both sources.
        if (p.text->delivery && !fromDelivery) continue;
        const QRegularExpressionMatch m = p.expression.match(text);
        if (!m.hasMatch()) continue;
        QStringList parts;
        // Capture 0 is the whole message, so the parts start at 1. A message that the printer
        // refused queue “lp” with code 2 gives "lp" and "2", in the order the shown sentence takes
        // them.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i) parts << m.captured(i);
        return translated(p.text->shown, parts);
    }
    // Reached when no pattern fits, for either source; its empty result is passed on as "unknown".
    return curlText(text);
}

// For callers that need something to show in every case: an unknown message comes back
// untranslated instead of being lost.
QString serverMessageText(std::string_view message, ServerTextSource source) {
    if (auto known = knownServerMessageText(message, source)) return *known;
    return QString::fromUtf8(message.data(), qsizetype(message.size()));
}

} // namespace brevanto::utility
