/*
 * Checks the state and reason pair that the server shares between threads, and the two pure
 * functions that prepare a Bonjour service: one fits a printer's name into an instance name, the
 * other packs key and value pairs into TXT record bytes. The limits are counted in bytes, not
 * characters, so the cases sit right at 63 and 255.
 */
#include "BrevantoPrintServer/jobs/PrinterState.h"
#include "BrevantoPrintServer/jobs/ServiceSet.h"

#include <gtest/gtest.h>

#include <thread>

namespace brevanto::server {
namespace {

using S = PrinterState::State;

TEST(PrinterState, startsIdleWithNoReason) {
    PrinterState state;
    EXPECT_EQ(state.state(), S::idle);
    // The number itself goes out in IPP replies, where 3 means idle.
    EXPECT_EQ(static_cast<int>(state.state()), 3);
    EXPECT_EQ(state.reason(), "none");
}

TEST(PrinterState, setStateReplacesBoth) {
    PrinterState state;
    state.setState(S::stopped, "offline-report");
    EXPECT_EQ(state.state(), S::stopped);
    EXPECT_EQ(state.reason(), "offline-report");
    state.setState(S::processing, "printing");
    EXPECT_EQ(state.state(), S::processing);
    EXPECT_EQ(state.reason(), "printing");
}

TEST(PrinterState, rawValuesAreTheIPPPrinterStateCodes) {
    EXPECT_EQ(PrinterState::stateFromRaw(3), S::idle);
    EXPECT_EQ(PrinterState::stateFromRaw(4), S::processing);
    EXPECT_EQ(PrinterState::stateFromRaw(5), S::stopped);
    for (int raw : {0, 2, 6, -4}) EXPECT_FALSE(PrinterState::stateFromRaw(raw).has_value()) << raw;
}

TEST(PrinterState, writersFromManyThreadsLeaveOneOfTheirPairs) {
    PrinterState state;
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&state, i] {
            // Even threads write idle with "none", odd ones stopped with "offline-report". Were
            // the two fields set separately, the state of one thread could end up beside the
            // reason of another.
            for (int n = 0; n < 500; ++n)
                state.setState(i % 2 ? S::stopped : S::idle, i % 2 ? "offline-report" : "none");
        });
    for (auto& t : threads) t.join();
    const bool stopped = state.state() == S::stopped;
    EXPECT_EQ(state.reason(), stopped ? "offline-report" : "none");
}

TEST(ServiceInstanceName, emptyNamesAreTheProductName) {
    EXPECT_EQ(serviceInstanceName(""), "Brevanto Printer");
    // Only an empty name is replaced: spaces and dots stay.
    EXPECT_EQ(serviceInstanceName(" Label. "), " Label. ");
}

TEST(ServiceInstanceName, longNamesAreCutToWholeCharactersWithin63Bytes) {
    const std::string ascii70(70, 'a');
    EXPECT_EQ(serviceInstanceName(ascii70), std::string(63, 'a'));
    EXPECT_EQ(serviceInstanceName(std::string(63, 'b')), std::string(63, 'b'));

    // 62 ASCII bytes, then "é" (2 bytes): byte 63 is inside it, so it goes.
    const std::string name = std::string(62, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(serviceInstanceName(name), std::string(62, 'x'));

    // "e" + combining acute is one character of 3 bytes: it stays whole or goes whole.
    const std::string combining = std::string(61, 'y') + "e\xCC\x81" + "z";
    // 61 + 1 + 2 bytes make 64, one too many. Dropping just the accent would leave a bare "e", so
    // both go.
    EXPECT_EQ(serviceInstanceName(combining), std::string(61, 'y'));

    // 21 three-byte characters fill exactly 63 bytes.
    std::string cjk;
    for (int i = 0; i < 25; ++i) cjk += "\xE5\x8D\xB0"; // 印
    const auto cut = serviceInstanceName(cjk);
    EXPECT_EQ(cut.size(), 63u);
    EXPECT_EQ(cut, cjk.substr(0, 63));
}

TEST(EncodeTXTRecord, eachPairIsALengthByteThenKeyEqualsValue) {
    EXPECT_EQ(encodeTXTRecord({}), "");
    // The lengths are 9, 14 and 2, and with their three length bytes that makes 28. The literal is
    // split before "e=" because the compiler would read \x02e as one hex escape.
    EXPECT_EQ(encodeTXTRecord({{"txtvers", "1"}, {"rp", "ipp/print/a"}, {"e", ""}}),
              std::string("\x09txtvers=1\x0Erp=ipp/print/a\x02" "e=", 28));
}

TEST(EncodeTXTRecord, entriesOver255BytesKeepTheirFirst255) {
    const std::string value(296, 'v'); // "note" + "=" + 296 = 301 bytes
    const std::string txt = encodeTXTRecord({{"note", value}, {"qtotal", "1"}});
    // 255 is the most a length byte can hold: 301 would wrap to 45 and every later entry would be
    // misread.
    ASSERT_EQ(txt.size(), 1u + 255u + 1u + 8u);
    EXPECT_EQ(static_cast<unsigned char>(txt[0]), 255u);
    EXPECT_EQ(txt.substr(1, 255), ("note=" + value).substr(0, 255));
    EXPECT_EQ(txt.substr(256), "\x08qtotal=1");
}

} // namespace
} // namespace brevanto::server
