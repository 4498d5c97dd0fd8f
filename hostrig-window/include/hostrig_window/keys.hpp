#pragma once
// Physical keys: the window library's scan codes named by the code values of the UI Events
// keyboard standard.

#include <string_view>

namespace hostrig_window {

// "KeyW" for the key at the W position of a US keyboard, "ArrowUp", "NumpadEnter", ...; empty for
// a scan code without a standard name.
std::string_view key_code_of_scancode(int scancode);

}  // namespace hostrig_window
