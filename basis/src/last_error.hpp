#pragma once

#include <cerrno>
#include <system_error>

namespace basis {

// The error of the system call that just failed.
inline std::error_code last_error() { return {errno, std::generic_category()}; }

}  // namespace basis
