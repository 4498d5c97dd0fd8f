#pragma once

// A song program compiled from one document text, for tests.

#include "songloom/track/graph.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace songloom::track::testing {

inline graph::SongProgram program_of(const std::string& text) {
  const std::vector<std::pair<std::string, std::string>> sources = {{"song.track", text}};
  auto program = graph::SongProgram::from_sources("song.track", sources);
  EXPECT_TRUE(program.has_value()) << program.error().message();
  return program ? std::move(*program) : graph::SongProgram{};
}

}  // namespace songloom::track::testing
