#pragma once

// The number forms of the music document writer. Both read back to the same 32-bit float.

#include <string>

namespace songloom::track::serialize {

// The shortest decimal text that reads back to the same float, never with an exponent, without a
// fraction when whole: "120", "0.5", "-0", "100000000000000000000"; "inf", "-inf" and "NaN" for the
// special values (a NaN's sign is not written).
std::string float_text(float value);

// A whole value below 2^63 in magnitude as a plain integer (negative zero as "0"); every other
// value in the form of float_text.
std::string trim_float(float value);

}  // namespace songloom::track::serialize
