#pragma once

#include "race/b.hpp"
