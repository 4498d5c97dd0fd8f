#pragma once

// Rewriting documents of the song format older than version 0.20 into the current model.

#include <string>
#include <string_view>

namespace songloom::track::upgrade {

// The current body line for one comma-separated entry of an old one-line sound definition: old
// settings gain their "@", harmonics stay as they are.
std::string sound_entry_line(std::string_view entry);

}  // namespace songloom::track::upgrade
