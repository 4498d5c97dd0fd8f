#pragma once

#include "planar2/rotor.hpp"
#include "planar2/vector.hpp"
