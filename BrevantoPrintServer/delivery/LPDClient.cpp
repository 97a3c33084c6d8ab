/*
 * Delivers one job to a line printer daemon as a fixed series of steps, stopping at the first one
 * that fails. The sending function reserves a job number, builds both file names and the control
 * file from it, connects, and then runs a table of steps through one helper that sends and waits
 * for the answer. The number counter is the state shared between jobs; its mutex guards both the
 * next number and the set of numbers in flight. A number stays reserved for as long as its
 * JobNumber object lives, so that object must outlast the transfer.
 */
#include "BrevantoPrintServer/delivery/LPDClient.h"

#include <bitset>
#include <cstdio>
#include <mutex>

#include "BrevantoPrintServer/delivery/ClientSupport.h"
#include "BrevantoPrintServer/delivery/LocalIdentity.h"
#include "BrevantoPrintServer/delivery/Utf8.h"
#include "platform/text/Numbers.h"
#include "platform/text/Transliteration.h"

namespace brevanto::server::LPDClient {

using clientsupport::bytesOf;
using clientsupport::deadlineAfter;
using clientsupport::trimmedWhiteSpace;

namespace {

// One command or control-file line: its letter or byte, the text, a line
// feed. Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict) about a
// one-character literal put in front of a string.
std::string line(char command, std::string_view text) {
    std::string out(1, command);
    out += text;
    out += '\n';
    return out;
}

} // namespace

// The length counts decoded code points, not bytes, so the result can be longer than maxLength in
// bytes. Line feeds become "_" too, which keeps a title or queue name from ending its protocol
// line early: "a/b" gives "a_b".
std::string sanitizeLPDText(std::string_view text, std::size_t maxLength) {
    std::string out;
    std::size_t count = 0, i = 0;
    while (i < text.size() && count < maxLength) {
        const std::size_t start = i;
        // Decoding moves i past the code point; the bytes from start to i are then copied
        // unchanged, so an accepted letter keeps its encoding.
        const char32_t cp = utf8::next(text, i);
        const bool allowed = cp == '-' || cp == '_' || cp == '.' || cp == ' ' ||
                             (cp != utf8::invalid && text::isAlphanumeric(cp));
        if (allowed) out.append(text.substr(start, i - start));
        else out.push_back('_');
        ++count;
    }
    return out;
}

// Trimming comes before the cut, so leading blanks don't use up the 31 places. A queue of only "/"
// becomes "_", not "raw".
std::string lpdQueueName(std::string_view queueText) {
    std::string name = sanitizeLPDText(trimmedWhiteSpace(queueText), 31);
    return name.empty() ? "raw" : name;
}

std::string lpdJobNumber(std::chrono::system_clock::time_point now) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    // The remainder of a negative count is negative, so 1000 is added and reduced again: -1 gives
    // 999, while 1007 gives 7 and prints as "007".
    const long long number = ((seconds % 1000) + 1000) % 1000;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%03lld", number);
    return buf;
}

namespace {

constexpr int jobNumbers = 1000;

struct JobNumberCounter {
    std::mutex mutex;
    int next = -1;                     // guarded by mutex; -1 until the first job
    std::bitset<jobNumbers> inFlight;  // guarded by mutex
};

JobNumberCounter& jobNumberCounter() {
    static JobNumberCounter counter;
    return counter;
}

// 0 … 999 as three digits.
std::string threeDigits(int number) {
    const std::string digits = numbers::toString(static_cast<std::int64_t>(number % jobNumbers));
    return std::string(3 - digits.size(), '0') + digits;
}

} // namespace

JobNumber::JobNumber(int number) : number_(number), text_(threeDigits(number < 0 ? 0 : number)) {}

// The source is set to -1 so that its destructor doesn't release a number the new object now
// holds.
JobNumber::JobNumber(JobNumber&& other) noexcept : number_(other.number_), text_(std::move(other.text_)) {
    other.number_ = -1;
}

// Takes the counter's mutex, so an object that still owns a number must not be destroyed while the
// same thread holds that lock.
JobNumber::~JobNumber() {
    if (number_ < 0) return;
    JobNumberCounter& counter = jobNumberCounter();
    std::lock_guard lock(counter.mutex);
    counter.inFlight.reset(static_cast<std::size_t>(number_));
}

JobNumber JobNumber::take() {
    JobNumberCounter& counter = jobNumberCounter();
    std::lock_guard lock(counter.mutex);
    // The clock's three digits are read as a decimal, so "007" starts the counter at 7. Later
    // calls find next at 0 or above and skip this.
    if (counter.next < 0) counter.next = std::stoi(lpdJobNumber(std::chrono::system_clock::now()));
    // One full turn at most. With next at 999 and 999 in flight, next wraps to 0 and 0 is tried;
    // the counter moves on even past skipped numbers.
    for (int tried = 0; tried < jobNumbers; ++tried) {
        const int number = counter.next;
        counter.next = (counter.next + 1) % jobNumbers;
        if (counter.inFlight.test(static_cast<std::size_t>(number))) continue;
        counter.inFlight.set(static_cast<std::size_t>(number));
        return JobNumber(number);
    }
    // A thousand jobs in flight at once: the next number, shared.
    JobNumber shared(counter.next);
    counter.next = (counter.next + 1) % jobNumbers;
    // The number's bit belongs to another job, so this object must not clear it. It also makes the
    // destructor return early, before it would lock the mutex already held here.
    shared.number_ = -1;
    return shared;
}

std::string lpdHostPart(std::string_view hostName) {
    std::string_view first;
    // Skips empty pieces in front: ".alpha.beta" first gives an empty piece, then "alpha". A name
    // made only of dots runs out and leaves first empty.
    while (!hostName.empty()) {
        const auto dot = hostName.find('.');
        first = hostName.substr(0, dot);
        if (!first.empty()) break;
        hostName = dot == std::string_view::npos ? std::string_view{} : hostName.substr(dot + 1);
    }
    return sanitizeLPDText(first.empty() ? std::string_view("mac") : first, 31);
}

// The data file name goes in unsanitised, since it must match the name sent in the data file
// command exactly; the caller builds it from digits and a sanitised host part.
std::string buildLPDControlFile(std::string_view hostPart, std::string_view user, std::string_view jobTitle,
                                std::string_view dataFileName) {
    return line('H', sanitizeLPDText(hostPart, 31)) + line('P', sanitizeLPDText(user, 31)) +
           line('J', sanitizeLPDText(jobTitle, 99)) + line('N', sanitizeLPDText(jobTitle, 131)) +
           line('l', dataFileName) + line('U', dataFileName);
}

std::optional<std::string> sendLPDStep(std::string_view stepName, std::span<const std::uint8_t> bytes,
                                       Channel& channel, Seconds limit, std::span<const std::uint8_t> tail) {
    // One deadline covers both the bytes and the tail; the wait for the answer gets its own,
    // counted from the end of sending.
    const auto sendDeadline = deadlineAfter(sendLimit);
    if (!channel.connection.sendAll(bytes, sendDeadline) || !channel.connection.sendAll(tail, sendDeadline))
        return std::string(stepName) + ": send failed";
    auto answer = channel.connection.receive(1, deadlineAfter(limit));
    if (!answer || answer->bytes.empty()) return std::string(stepName) + ": no answer from the printer";
    const std::uint8_t code = answer->bytes.front();
    if (code == 0) return std::nullopt;
    return std::string(stepName) + ": the printer refused it (code " + numbers::toString(static_cast<int>(code)) + ")";
}

DeliveryResult sendLPDJob(std::span<const std::uint8_t> data, std::string_view host, std::uint16_t port,
                          std::string_view queueText, std::string_view jobName, Seconds limit) {
    const std::string hostPart = lpdHostPart(systemHostName());
    // Kept as a named local so the number stays reserved until the function returns; number below
    // refers to text inside it.
    const JobNumber job = JobNumber::take();
    const std::string& number = job.text();
    const std::string controlName = "cfA" + number + hostPart;
    const std::string dataName = "dfA" + number + hostPart;
    const std::string title = jobName.empty() ? std::string("Print Job") : std::string(jobName);
    const std::string control = buildLPDControlFile(hostPart, loginName(), title, dataName);
    const std::string queue = lpdQueueName(queueText);

    auto stream = net::ClientStream::open(host, port == 0 ? defaultPort : port, net::Security::plain,
                                          deadlineAfter(limit));
    if (!stream)
        return {false, "couldn't connect to " + std::string(host) + ":" + numbers::toString(static_cast<int>(port))};
    Channel channel{std::move(*stream)};

    // The zero byte that ends each file goes out as the tail and is not part of the announced
    // size.
    static constexpr std::uint8_t endOfFile[] = {0};
    // The size comes first, then the name: 1200 bytes as job 007 from host "alpha" give "1200
    // dfA007alpha" after the command byte.
    const std::string dataCommand = line('\x03', numbers::toString(static_cast<std::uint64_t>(data.size())) + " " + dataName);
    const std::string queueStep = "queue “" + queue + "”";
    const std::string queueCommand = line('\x02', queue);
    const std::string controlCommand =
        line('\x02', numbers::toString(static_cast<std::uint64_t>(control.size())) + " " + controlName);
    // The steps hold views only, so the command strings above must stay alive through the loop.
    // The order matters: the queue is opened first, and each file's size and name are announced
    // before its contents.
    const struct {
        std::string_view name;
        std::span<const std::uint8_t> bytes, tail;
    } steps[] = {
        {queueStep, bytesOf(queueCommand), {}},
        {"control file", bytesOf(controlCommand), {}},
        {"control file data", bytesOf(control), endOfFile},
        {"data file", bytesOf(dataCommand), {}},
        {"data", data, endOfFile},
    };
    for (const auto& step : steps) {
        if (auto failed = sendLPDStep(step.name, step.bytes, channel, limit, step.tail)) return {false, *failed};
    }
    return {true, "sent " + numbers::toString(static_cast<std::uint64_t>(data.size())) + " bytes to queue “" + queue +
                      "”"};
}

} // namespace brevanto::server::LPDClient
