#include "rallox_logic/car.hpp"
#include <gtest/gtest.h>
