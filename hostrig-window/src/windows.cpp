/*
 * Builds each map's 64-bit hash key from two random-device draws.
 */
#include "hostrig_window/windows.hpp"

#include <random>

namespace hostrig_window {

SeededIdHash::SeededIdHash() : key_(std::random_device{}() | (std::uint64_t{std::random_device{}()} << 32)) {}

}  // namespace hostrig_window
