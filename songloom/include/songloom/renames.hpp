#pragma once

// The renames of an import, split by the kind of item a reference points at, so that a name is
// rewritten only where the imported document defines an item of that kind under that name.

#include "quiredoc/section_list.hpp"

#include <string>

namespace songloom {

struct KindRenames {
  const quiredoc::RenameMap* songs = nullptr;
  const quiredoc::RenameMap* layers = nullptr;
  const quiredoc::RenameMap* sounds = nullptr;
  const quiredoc::RenameMap* tunings = nullptr;
  const quiredoc::RenameMap* waves = nullptr;
  const quiredoc::RenameMap* motifs = nullptr;
  const quiredoc::RenameMap* reverbs = nullptr;

  // Every kind through the same map.
  static KindRenames all(const quiredoc::RenameMap& renames) {
    return {&renames, &renames, &renames, &renames, &renames, &renames, &renames};
  }

  static void apply(const quiredoc::RenameMap* renames, std::string& name) {
    if (renames == nullptr) return;
    if (auto found = renames->find(name); found != renames->end()) name = found->second;
  }
};

}  // namespace songloom
