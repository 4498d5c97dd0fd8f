#pragma once

#include "numbrik/clamp.hpp"
#include "numbrik/float_functions.hpp"
