#pragma once

#include <string>

namespace basis {

// The shortest decimal text that reads back as exactly the same value, written out in full
// without an exponent: 1e20f gives "100000000000000000000", 0.9f gives "0.9", 1.0f gives "1",
// 1.5e-7f gives "0.00000015" and -0.0f gives "-0". The digits are those of the shortest
// round-trip form of the value's own type, so a float never shows double noise.
// NaN and infinities have no such form; they give "nan", "inf" and "-inf", and formats that
// care must handle them before calling.
std::string shortest_text(float value);
std::string shortest_text(double value);

}  // namespace basis
