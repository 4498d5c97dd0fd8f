#pragma once

// The six constant text tables, one source file each.

#include "texts/texts.hpp"

namespace rallox::game {

const Texts& german_texts();
const Texts& english_texts();
const Texts& french_texts();
const Texts& spanish_texts();
const Texts& chinese_texts();
const Texts& japanese_texts();

}  // namespace rallox::game
