#pragma once
// Two pseudo-terminals joined by socat, as a serial cable joins a computer
// and a printer: what is written to the computer's end arrives at the
// printer's, where the test reads it.
//   test::SerialCable cable;
//   ASSERT_TRUE(cable.ready());
//   send(bytes, cable.computer);
//   EXPECT_EQ(cable.read(bytes.size()), bytes);
#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing/TempHome.h"
#include "platform/testing/TestChild.h"

namespace brevanto::test {

class SerialCable {
public:
    SerialCable();
    ~SerialCable();
    SerialCable(const SerialCable&) = delete;
    SerialCable& operator=(const SerialCable&) = delete;

    // Both ends exist and the printer's end is open, raw.
    bool ready() const { return fd_ >= 0; }
    // The bytes that arrive at the printer's end until `count` came or
    // nothing more came for `quietMillis`.
    std::vector<std::uint8_t> read(std::size_t count, int quietMillis = 2000) const;

    TempDir dir;
    const std::string computer = (dir.path() / "computer").string();
    const std::string printer = (dir.path() / "printer").string();

private:
    TestChild socat_;
    int fd_ = -1;
};

} // namespace brevanto::test
