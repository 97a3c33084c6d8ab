#pragma once
// Fresh identities for records that arrive without one.
#include <string>

namespace brevanto::model {

// A random (version 4) UUID in its canonical text form: 36 characters,
// upper-case hexadecimal in groups of 8, 4, 4, 4 and 12 joined by hyphens.
std::string makeUUIDString();

} // namespace brevanto::model
