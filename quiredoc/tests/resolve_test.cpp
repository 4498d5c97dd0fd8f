/*
 * Tests how the imports of a parsed document are located, loaded and merged into it. Test loaders
 * stand in for the real source of text: they receive a resolved path and a refresh flag, record
 * the request, and return text, optionally with a key that identifies the document. The recorded
 * requests matter as much as the merged items, since they show what was loaded, in which order,
 * and what was skipped as already seen. Two tests write to the temporary directory, because file
 * keys depend on what exists on disk. A further test walks the same import graph without merging,
 * to list the documents whose text is still needed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "toy_sections.hpp"

namespace {

using quiredoc::LoadedSource;
using quiredoc::ParseError;
using toy::ToyDocument;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Serves in-memory documents by file name alone, as the game's loader does; directories in the
// asked path play no part.
struct NameLoader {
  // Document text by file name; a name that is absent here stands for an import that cannot be
  // found.
  std::map<std::string, std::string> sources;
  // When true, the file name is returned as the document's key, so "x.track" and "d/x.track" count
  // as one document. When false, the loader gives no identity of its own.
  bool report_keys = true;
  // Full paths in call order, recorded before the lookup so that failed requests show up too.
  std::vector<std::string> asked = {};

  std::optional<LoadedSource> operator()(const fs::path& resolved, bool) {
    asked.push_back(resolved.string());
    auto name = resolved.filename().string();
    auto found = sources.find(name);
    // No value means that there is no text for this path. The resolver passes over such an import
    // and carries on, as the missing.track case below shows.
    if (found == sources.end()) return std::nullopt;
    return LoadedSource{found->second, report_keys ? std::optional<std::string>(name) : std::nullopt};
  }
};

ToyDocument parse(std::string_view text) {
  auto document = ToyDocument::parse_with(text, false);
  // EXPECT is used because googletest's fatal ASSERT macros need a function returning void. A
  // failed parse is recorded and the test goes on with an empty document.
  EXPECT_TRUE(document.has_value()) << document.error().message();
  return document ? std::move(*document) : ToyDocument{};
}

std::vector<std::string> piece_names(const ToyDocument& document) {
  std::vector<std::string> names;
  for (const auto& item : document.sections.pieces.items) names.push_back(item.name);
  return names;
}

// Shortens the calls that need no base directory and no global refresh. The entry_key is the
// identity of the entry document itself; giving it lets a cycle that leads back to the entry be
// recognised.
std::expected<void, ParseError> resolve(ToyDocument& document, NameLoader& loader,
                                        std::optional<std::string> entry_key = std::nullopt, bool strict = false) {
  return document.resolve_imports_with_strictness(std::nullopt, false, strict, loader, entry_key);
}

TEST(ImportPaths, SchemesAndUrls) {
  EXPECT_TRUE(quiredoc::has_scheme("std:drums"));
  EXPECT_TRUE(quiredoc::has_scheme("http://host/a"));
  EXPECT_TRUE(quiredoc::has_scheme("C:/music/a.track"));
  // The slash comes before the colon, so "dir/a" is not a scheme. A drive letter, as in the line
  // above, does count as one.
  EXPECT_FALSE(quiredoc::has_scheme("dir/a:b.track"));
  EXPECT_FALSE(quiredoc::has_scheme("a.track"));
  EXPECT_TRUE(quiredoc::is_url("http://host/a"));
  EXPECT_FALSE(quiredoc::is_url("std:drums"));
}

TEST(ImportPaths, Resolution) {
  struct Case {
    std::optional<fs::path> base;
    std::string path;
    std::string resolved;
  };
  // Relative paths are appended to the base. Paths with a scheme and absolute paths ignore it. A
  // URL base is joined with exactly one slash, however many it ends in, and keeps the double slash
  // after "http:". The last row has a byte that is not valid UTF-8, which must come through
  // unchanged.
  const std::vector<Case> cases = {
      {std::nullopt, "a.track", "a.track"},
      {fs::path("d"), "a.track", "d/a.track"},
      {fs::path("d"), "e/a.track", "d/e/a.track"},
      {fs::path("d"), "std:drums", "std:drums"},
      {fs::path("d"), "/abs/a.track", "/abs/a.track"},
      {fs::path("d"), "http://host/a.track", "http://host/a.track"},
      {fs::path("http://host/songs/"), "a.track", "http://host/songs/a.track"},
      {fs::path("http://host/songs///"), "a.track", "http://host/songs/a.track"},
      {fs::path("http://host/songs"), "x/a.track", "http://host/songs/x/a.track"},
      {fs::path("d\xff"), "a.track", "d\xff/a.track"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(quiredoc::resolve_import_path(c.base, c.path).string(), c.resolved);
  }
}

TEST(ImportPaths, CacheKeys) {
  // Keys of URLs and scheme paths are the text itself: ".." is not folded. A file that does not
  // exist also keeps its path as given.
  EXPECT_EQ(quiredoc::cache_key("http://host/../a.track"), "http://host/../a.track");
  EXPECT_EQ(quiredoc::cache_key("std:drums"), "std:drums");
  EXPECT_EQ(quiredoc::cache_key("no/such/file.track"), "no/such/file.track");

  // The process id in the name keeps test runs going on at the same time out of each other's
  // directory.
  const fs::path dir = fs::temp_directory_path() / ("quiredoc_keys_" + std::to_string(::getpid()));
  fs::create_directories(dir / "sub");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its key is asked for.
  std::ofstream(dir / "a.track") << "# A\n";
  const std::string direct = quiredoc::cache_key(dir / "a.track");
  EXPECT_TRUE(fs::path(direct).is_absolute());
  // An existing file is keyed by its real absolute path, so a detour through "sub/.." gives the
  // same key. This is what lets one file named in two ways be merged once.
  EXPECT_EQ(quiredoc::cache_key(dir / "sub" / ".." / "a.track"), direct);
  fs::remove_all(dir);
}

TEST(ResolveImports, MergesAnImportOnceHoweverItIsNamedAgain) {
  NameLoader loader{{{"sounds.track", "# Pieces\n## kick\nk\n## snare\ns\n"}}};
  ToyDocument entry = parse(
      "@import sounds.track\n@import sounds.track as S refresh\n"
      "# Pieces\n## kick\nmine\n"
      "# Imports\nsounds.track\n");
  ASSERT_TRUE(resolve(entry, loader));
  // The second import has alias S, but the document is already merged by then, so no S:: names
  // appear. The refresh word does not cause a second load either.
  EXPECT_EQ(piece_names(entry), (Lines{"kick", "snare"}));
  EXPECT_EQ(entry.sections.pieces.get("kick")->words, Lines{"mine"});
  // Items of the entry document have no origin, while imported ones carry the resolved path they
  // came from.
  EXPECT_EQ(entry.sections.pieces.items[0].origin, std::nullopt);
  EXPECT_EQ(entry.sections.pieces.items[1].origin, fs::path("sounds.track"));
  EXPECT_EQ(loader.asked, Lines{"sounds.track"});
}

TEST(ResolveImports, PrecedenceImporterThenEarlierImportThenItsOwnNestedImports) {
  NameLoader loader{{
      {"first.track", "@import nested.track\n# Pieces\n## a\nfirst\n## b\nfirst\n"},
      {"second.track", "# Pieces\n## b\nsecond\n## c\nsecond\n## d\nsecond\n"},
      {"nested.track", "# Pieces\n## a\nnested\n## c\nnested\n## e\nnested\n"},
  }};
  ToyDocument entry = parse("@import first.track\n@import second.track\n# Pieces\n## a\nentry\n");
  ASSERT_TRUE(resolve(entry, loader));
  // The merge goes depth first. The entry has a; first.track adds b; its nested.track adds c and
  // e; only then comes second.track, whose b and c are taken, leaving d. Merging second.track
  // before the nested import would give its c the win.
  EXPECT_EQ(piece_names(entry), (Lines{"a", "b", "c", "e", "d"}));
  const auto& pieces = entry.sections.pieces;
  EXPECT_EQ(pieces.get("a")->words, Lines{"entry"});   // importer beats every import
  EXPECT_EQ(pieces.get("b")->words, Lines{"first"});   // earlier import beats a later one
  EXPECT_EQ(pieces.get("c")->words, Lines{"nested"});  // nested imports are loaded before the next top-level one
  EXPECT_EQ(pieces.get("e")->words, Lines{"nested"});
  EXPECT_EQ(pieces.get("d")->words, Lines{"second"});
  // first beats its own nested import
  EXPECT_EQ(pieces.items[1].origin, fs::path("first.track"));
}

TEST(ResolveImports, AliasQualifiesCollisionsAcrossKinds) {
  NameLoader loader{{{"kit.track",
                      "# Pieces\n## kick\ntheirs\n## tom\nt\n"
                      "# Shapes\n## beat\nuses kick\nuses tom\n"}}};
  ToyDocument entry = parse("@import kit.track as drums\n# Pieces\n## kick\nmine\n# Shapes\n## beat\nuses kick\n");
  ASSERT_TRUE(resolve(entry, loader));
  // Only the colliding name is qualified; "tom" is free and stays plain.
  EXPECT_EQ(piece_names(entry), (Lines{"kick", "drums::kick", "tom"}));
  const auto& shapes = entry.sections.shapes;
  ASSERT_EQ(shapes.items.size(), 2u);
  EXPECT_EQ(shapes.get("beat")->uses, Lines{"kick"});
  // The references inside the imported shape follow the rename, so it still plays its own kick.
  // The entry's beat, checked above, keeps pointing to the entry's kick.
  EXPECT_EQ(shapes.get("drums::beat")->uses, (Lines{"drums::kick", "tom"}));

  // Without an alias nothing is renamed and the colliding imports are dropped.
  NameLoader plain = loader;
  ToyDocument unaliased = parse("@import kit.track\n# Pieces\n## kick\nmine\n");
  ASSERT_TRUE(resolve(unaliased, plain));
  // The imported "kick" is dropped here, since there is no alias to build a qualified name from.
  EXPECT_EQ(piece_names(unaliased), (Lines{"kick", "tom"}));

  // An alias whose document adds only new names changes no name.
  NameLoader fresh{{{"new.track", "# Pieces\n## ride\nr\n"}}};
  ToyDocument other = parse("@import new.track as drums\n# Pieces\n## kick\nmine\n");
  ASSERT_TRUE(resolve(other, fresh));
  EXPECT_EQ(piece_names(other), (Lines{"kick", "ride"}));
}

TEST(ResolveImports, CycleBetweenTwoDocumentsEnds) {
  NameLoader loader{{
      {"a.track", "@import b.track\n# Pieces\n## from_a\nx\n"},
      {"b.track", "@import a.track\n# Pieces\n## from_b\nx\n"},
  }};
  ToyDocument entry = parse(loader.sources["a.track"]);
  ASSERT_TRUE(resolve(entry, loader, "a.track"));
  EXPECT_EQ(piece_names(entry), (Lines{"from_a", "from_b"}));
  // When b.track asks for a.track, the resolved path equals the entry key, so the import is
  // dropped before the loader is called.
  EXPECT_EQ(loader.asked, Lines{"b.track"});
}

TEST(ResolveImports, AnAliasedCycleBackToTheEntryAddsNothing) {
  NameLoader loader{{
      {"a.track", "@import b.track\n# Pieces\n## lead\nx\n"},
      {"b.track", "@import a.track as A\n# Pieces\n## bass\ny\n"},
  }};
  ToyDocument entry = parse(loader.sources["a.track"]);
  // Without the entry key, a.track would be loaded again, its "lead" would collide with the
  // entry's own, and the alias would turn it into an extra item.
  ASSERT_TRUE(resolve(entry, loader, "a.track"));
  EXPECT_EQ(piece_names(entry), (Lines{"lead", "bass"})) << "no A::lead from re-reading the entry";
}

TEST(ResolveImports, ACycleThroughADirectoryPartEnds) {
  // x.track imports d/x.track, which the loader serves from x.track again, whose import then
  // resolves to d/d/x.track, and so on.
  NameLoader loader{{{"x.track", "@import d/x.track\n# Pieces\n## p\nx\n"}}};
  ToyDocument entry = parse(loader.sources["x.track"]);
  ASSERT_TRUE(resolve(entry, loader, "x.track"));
  EXPECT_EQ(piece_names(entry), Lines{"p"});
  // The path "d/x.track" differs from the entry key, so one load is unavoidable. The loader then
  // reports the key "x.track", which is the entry, and neither its items nor its imports are
  // followed.
  EXPECT_EQ(loader.asked, Lines{"d/x.track"});

  // Even when neither the loader nor the caller gives a key, the nesting is capped.
  NameLoader keyless{{{"x.track", "@import d/x.track\n# Pieces\n## p\nx\n"}}, false};
  ToyDocument again = parse(keyless.sources["x.track"]);
  auto result = resolve(again, keyless);
  ASSERT_FALSE(result.has_value());
  // Each level adds one "d/", so no path repeats and only the depth limit ends the chain. The
  // import one level too deep is refused before the loader is asked, which leaves the request
  // count equal to the limit.
  EXPECT_EQ(keyless.asked.size(), quiredoc::max_import_depth);
  auto import = result.error().get_if<ParseError::Import>();
  ASSERT_NE(import, nullptr);
  // The error names the refused import: the directory of the last loaded document joined with
  // "d/x.track".
  EXPECT_EQ(import->path, (fs::path(keyless.asked.back()).parent_path() / "d/x.track").string());
  EXPECT_EQ(result.error().message(), "in import " + import->path + ": imports nested more than 64 levels deep");
  ASSERT_NE(import->source->get_if<ParseError::Section>(), nullptr);
  // The limit is reported as a section error without a line, wrapped in the Import error that
  // holds the path.
  EXPECT_NE(import->source->get_if<ParseError::Section>()->error.as<quiredoc::ImportTooDeep>(), nullptr);
}

TEST(ResolveImports, ImportFailuresNameTheInnermostDocument) {
  NameLoader loader{{
      {"good.track", "# Pieces\n## early\nx\n"},
      {"outer.track", "@import inner.track\n# Pieces\n## outer\nx\n"},
      {"inner.track", "# Pieces\n## p\n\n!\n"},
      {"later.track", "# Pieces\n## later\nx\n"},
  }};
  ToyDocument entry = parse("@import good.track\n@import missing.track\n@import outer.track\n@import later.track\n");
  auto result = resolve(entry, loader);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "in import inner.track: line 4: bad piece word '!'");
  auto import = result.error().get_if<ParseError::Import>();
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(import->path, "inner.track");
  EXPECT_EQ(result.error().source(), import->source.get());
  // What was merged before the failure stays; nothing after it is loaded.
  EXPECT_EQ(piece_names(entry), (Lines{"early", "outer"}));
  // The missing document is asked for and passed over without an error, whereas text that fails to
  // parse stops the whole run.
  EXPECT_EQ(loader.asked, (Lines{"good.track", "missing.track", "outer.track", "inner.track"}));
}

TEST(ResolveImports, StrictnessReachesImportedDocumentsAndTheEntryPreamble) {
  NameLoader loader{{{"lib.track", "loose words\n# Pieces\n## p\nx\n"}}};
  ToyDocument lenient = parse("@import lib.track\n");
  ASSERT_TRUE(resolve(lenient, loader));
  // The loose line in lib.track is tolerated and its items are still merged.
  EXPECT_EQ(piece_names(lenient), Lines{"p"});

  ToyDocument strict = parse("@import lib.track\n");
  // Strictness is an argument of the resolve step, and it governs how the imported text is parsed.
  auto result = resolve(strict, loader, std::nullopt, true);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "in import lib.track: line outside any section: loose words");

  ToyDocument stray = parse("stray\n@import lib.track\n");
  result = resolve(stray, loader, std::nullopt, true);
  ASSERT_FALSE(result.has_value());
  // The helper parsed this entry leniently, so the stray line is caught only when a strict resolve
  // looks at the entry preamble again. As the fault is in the entry itself, there is no "in
  // import" prefix.
  EXPECT_EQ(result.error().message(), "line outside any section: stray");
}

TEST(ResolveImports, NestedPathsResolveAgainstTheImportingDocument) {
  struct PathLoader {
    std::vector<std::string> asked;
    std::optional<LoadedSource> operator()(const fs::path& resolved, bool) {
      asked.push_back(resolved.string());
      // Answers for the full path only. A wrong base would find no text, and the nested requests
      // below would be absent.
      if (resolved == "songs/lib/kit.track") return LoadedSource{"@import more.track\n@import std:drums\n", {}};
      return std::nullopt;
    }
  } loader;
  ToyDocument entry = parse("@import lib/kit.track\n");
  ASSERT_TRUE(entry.resolve_imports_with_strictness(fs::path("songs"), false, false, loader, std::nullopt));
  // "more.track" is joined to songs/lib, the directory of the document that imports it, and not to
  // the entry's base. "std:drums" has a scheme and stays as written.
  EXPECT_EQ(loader.asked, (Lines{"songs/lib/kit.track", "songs/lib/more.track", "std:drums"}));
}

TEST(ResolveImports, RefreshRequestsReachTheLoader) {
  struct RefreshLoader {
    std::vector<std::pair<std::string, bool>> asked;
    std::optional<LoadedSource> operator()(const fs::path& resolved, bool refresh) {
      asked.emplace_back(resolved.string(), refresh);
      // The nested import asks for a refresh itself, which tells the entry's own requests apart
      // from those of imported documents.
      if (resolved == "a.track") return LoadedSource{"@import n.track refresh\n", {}};
      return std::nullopt;
    }
  };
  ToyDocument entry = parse("@import a.track refresh\n@import b.track\n");
  RefreshLoader loader;
  ASSERT_TRUE(entry.resolve_imports_with_strictness(std::nullopt, false, false, loader, std::nullopt));
  // Only refresh words in the entry count here: a.track is refreshed, while n.track arrives as
  // false although its line says refresh.
  const std::vector<std::pair<std::string, bool>> own = {{"a.track", true}, {"n.track", false}, {"b.track", false}};
  EXPECT_EQ(loader.asked, own);

  RefreshLoader all;
  ToyDocument again = parse("@import a.track\n@import b.track\n");
  ASSERT_TRUE(again.resolve_imports_with_strictness(std::nullopt, true, false, all, std::nullopt));
  // With the global flag set, each load is a refresh, including the nested one.
  const std::vector<std::pair<std::string, bool>> every = {{"a.track", true}, {"n.track", true}, {"b.track", true}};
  EXPECT_EQ(all.asked, every);
}

}  // namespace

namespace {

TEST(CollectMissing, ListsEveryImportWithoutTextDirectOrNested) {
  // Keys are resolved paths, as they come out of joining with the base "songs". The text of
  // kit.track imports itself, which must not loop.
  const std::unordered_map<std::string, std::string> available = {
      {"songs/kit.track", "@import parts/a.track as A\n# Imports\nstd:drums refresh\nkit.track\n"},
      {"songs/parts/a.track", "@import b.track\n"},
      {"songs/broken.track", "@import never.track\n# Imports\nx.track loud\n"},
  };
  const std::vector<quiredoc::Import> imports = {
      {"kit.track", std::nullopt, false},
      {"broken.track", std::nullopt, false},
      {"gone.track", "G", true},
      {"kit.track", "again", false},
  };
  // Filled by the walk and consulted on each import, so the second mention of kit.track adds
  // nothing. A caller can pass the same set on to later calls.
  quiredoc::LoadedSet seen;
  std::vector<quiredoc::PendingImport> missing;
  quiredoc::collect_missing(imports, fs::path("songs"), available, seen, missing);
  // Depth first: kit.track leads to parts/a.track, which needs b.track beside it, then to
  // std:drums with its refresh flag. Nothing from broken.track is listed, not even never.track,
  // because its "loud" line makes the document unreadable. The alias and flag of gone.track are
  // carried along.
  const std::vector<quiredoc::PendingImport> expected = {
      {"songs/parts/b.track", std::nullopt, false},
      {"std:drums", std::nullopt, true},
      {"songs/gone.track", "G", true},
  };
  EXPECT_EQ(missing, expected);
  EXPECT_TRUE(seen.contains("songs/kit.track"));
}

}  // namespace

namespace {

TEST(ResolveImports, ALoaderWithKeysOfItsOwnIsNotSwayedByTheFileSystem) {
  // b.track is a link to a.track on disk, but the loader serves two different texts by name.
  const fs::path dir = fs::temp_directory_path() / ("quiredoc_own_keys_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since creating a symlink
  // throws if its name is already taken.
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "a.track") << "on disk\n";
  fs::create_symlink(dir / "a.track", dir / "b.track");
  // Absolute paths, so no base directory is needed to reach the files.
  const std::string text = "@import " + (dir / "a.track").string() + "\n@import " + (dir / "b.track").string() + "\n";

  // Adding key() lets the loader name a document's identity from the path, in place of the key
  // taken from the file system.
  struct KeyedLoader : NameLoader {
    std::string key(const fs::path& resolved) const { return resolved.filename().string(); }
  };
  const std::map<std::string, std::string> sources = {{"a.track", "# Pieces\n## a\nx\n"},
                                                      {"b.track", "# Pieces\n## b\nx\n"}};
  NameLoader by_file_system{sources};
  ToyDocument canonical = parse(text);
  ASSERT_TRUE(resolve(canonical, by_file_system));
  // The link resolves to a.track on disk, so the second import counts as already loaded and its
  // different text is not merged.
  EXPECT_EQ(piece_names(canonical), Lines{"a"}) << "both paths have one canonical key";

  // The inner braces initialise the NameLoader base and the outer ones the derived aggregate.
  KeyedLoader keyed{{sources}};
  ToyDocument own = parse(text);
  // Confirms that the concept accepts the loader as an lvalue reference. If it did not, key()
  // could be overlooked and the test would fail in a less obvious way.
  static_assert(quiredoc::KeyedImportLoader<KeyedLoader&>);
  // Called directly instead of through the resolve helper, whose NameLoader& parameter would hide
  // key() from the template.
  ASSERT_TRUE(own.resolve_imports_with_strictness(std::nullopt, false, false, keyed, std::nullopt));
  EXPECT_EQ(piece_names(own), (Lines{"a", "b"}));
  fs::remove_all(dir);
}

}  // namespace
