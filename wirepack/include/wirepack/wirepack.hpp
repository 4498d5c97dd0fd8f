#pragma once

// The little-endian, unpadded binary stream encoding of the online protocol.
#include "wirepack/arrays.hpp"
#include "wirepack/bool.hpp"
#include "wirepack/collections.hpp"
#include "wirepack/default_settings.hpp"
#include "wirepack/enumeration.hpp"
#include "wirepack/error.hpp"
#include "wirepack/io.hpp"
#include "wirepack/numbers.hpp"
#include "wirepack/record.hpp"
#include "wirepack/stream.hpp"
#include "wirepack/text.hpp"
#include "wirepack/wrappers.hpp"
