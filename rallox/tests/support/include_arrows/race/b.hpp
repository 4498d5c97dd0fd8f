#pragma once

#include "race/a.hpp"
