/*
 * Finds the language to start in, steps from one language to the next, and looks up translated
 * achievement texts by id. The texts sit in constant tables, one for each language except English,
 * and share the same ids in the same order. A lookup first picks the table for the language, then
 * scans it for the id. Nothing here changes state, so the functions can be called in any order.
 */
#include "rallox_logic/lang.hpp"

#include <array>
#include <cstdlib>

#include "basis/utf8.hpp"

namespace rallox_logic {

namespace {

// Pairs the key a caller searches for with what is shown to the player. The id is compared byte
// for byte and must stay the same in every table, while the text differs by language.
struct AchievementEntry {
  std::string_view id;
  AchievementText text;
};

using AchievementTable = std::array<AchievementEntry, 11>;

// The array's size is fixed at 11. One row too many fails to compile, but a missing row leaves an
// entry with an empty id at the end, so a new achievement means raising the size and adding a row
// to all five tables. The targets, such as ten wins or fifty races, are written into the sentences
// and have to be edited here by hand.
constexpr AchievementTable german_achievements{{
    {"first_race", {"Erstes Rennen", "Beende ein Rennen."}},
    {"first_win", {"Erster Sieg", "Gewinne ein Rennen."}},
    {"winner", {"Gewinner", "Gewinne zehn Rennen."}},
    {"veteran", {"Veteran", "Beende fünfzig Rennen."}},
    {"cup_champion", {"Cup-Sieger", "Gewinne einen Cup."}},
    {"cup_master", {"Cup-Meister", "Gewinne fünf Cups."}},
    {"last_one_standing", {"Der Letzte", "Gewinne ein Derby."}},
    {"crash_test", {"Crashtest", "Schrotte dein Auto fünfundzwanzig Mal."}},
    {"road_warrior", {"Straßenkämpfer", "Fahre einen Marathon: 42,195 km."}},
    {"record_setter", {"Rekordhalter", "Stelle eine Bestzeit auf."}},
    {"time_collector", {"Zeitsammler", "Stelle Bestzeiten auf sechs Strecken auf."}},
}};

constexpr AchievementTable french_achievements{{
    {"first_race", {"Première course", "Terminez une course."}},
    {"first_win", {"Première victoire", "Gagnez une course."}},
    {"winner", {"Vainqueur", "Gagnez dix courses."}},
    {"veteran", {"Vétéran", "Terminez cinquante courses."}},
    {"cup_champion", {"Champion de coupe", "Gagnez une coupe."}},
    {"cup_master", {"Maître des coupes", "Gagnez cinq coupes."}},
    {"last_one_standing", {"Dernier debout", "Gagnez un derby."}},
    {"crash_test", {"Crash-test", "Détruisez votre voiture vingt-cinq fois."}},
    {"road_warrior", {"Guerrier de la route", "Roulez un marathon : 42,195 km."}},
    {"record_setter", {"Recordman", "Établissez un meilleur temps."}},
    {"time_collector", {"Collectionneur", "Établissez un record sur six circuits."}},
}};

constexpr AchievementTable spanish_achievements{{
    {"first_race", {"Primera carrera", "Termina una carrera."}},
    {"first_win", {"Primera victoria", "Gana una carrera."}},
    {"winner", {"Ganador", "Gana diez carreras."}},
    {"veteran", {"Veterano", "Termina cincuenta carreras."}},
    {"cup_champion", {"Campeón de copa", "Gana una copa."}},
    {"cup_master", {"Maestro de copas", "Gana cinco copas."}},
    {"last_one_standing", {"El último en pie", "Gana un derbi."}},
    {"crash_test", {"Prueba de choque", "Destroza tu coche veinticinco veces."}},
    {"road_warrior", {"Guerrero de la carretera", "Conduce un maratón: 42,195 km."}},
    {"record_setter", {"Plusmarquista", "Consigue un mejor tiempo."}},
    {"time_collector", {"Coleccionista", "Consigue récords en seis circuitos."}},
}};

// The marathon distance takes a decimal point here and in the Japanese table, where the German,
// French and Spanish ones write a decimal comma.
constexpr AchievementTable chinese_achievements{{
    {"first_race", {"初次比赛", "完成一场比赛。"}},
    {"first_win", {"首胜", "赢得一场比赛。"}},
    {"winner", {"常胜者", "赢得十场比赛。"}},
    {"veteran", {"老将", "完成五十场比赛。"}},
    {"cup_champion", {"杯赛冠军", "赢得一个杯赛。"}},
    {"cup_master", {"杯赛大师", "赢得五个杯赛。"}},
    {"last_one_standing", {"最后幸存者", "赢得一场撞车赛。"}},
    {"crash_test", {"碰撞测试", "报废你的车二十五次。"}},
    {"road_warrior", {"公路战士", "跑完一场马拉松：42.195 公里。"}},
    {"record_setter", {"纪录创造者", "创造一项最佳时间。"}},
    {"time_collector", {"时间收藏家", "在六条赛道上创造最佳时间。"}},
}};

constexpr AchievementTable japanese_achievements{{
    {"first_race", {"初レース", "レースを完走する。"}},
    {"first_win", {"初勝利", "レースに勝つ。"}},
    {"winner", {"勝者", "レースに10回勝つ。"}},
    {"veteran", {"ベテラン", "レースを50回完走する。"}},
    {"cup_champion", {"カップ王者", "カップで優勝する。"}},
    {"cup_master", {"カップマスター", "カップで5回優勝する。"}},
    {"last_one_standing", {"最後の一台", "ダービーに勝つ。"}},
    {"crash_test", {"衝突テスト", "車を25回大破させる。"}},
    {"road_warrior", {"ロードウォリアー", "マラソン分を走る：42.195 km。"}},
    {"record_setter", {"記録保持者", "ベストタイムを記録する。"}},
    {"time_collector", {"タイムコレクター", "6つのコースでベストタイムを記録する。"}},
}};

// Returns a pointer to a table that lives as long as the program, or null for English, which has
// no table. The switch has no default, so compilers that warn about unhandled enumerators can
// point here when a language is added.
const AchievementTable* achievement_table(Language language) {
  switch (language) {
    case Language::German:
      return &german_achievements;
    case Language::French:
      return &french_achievements;
    case Language::Spanish:
      return &spanish_achievements;
    case Language::Chinese:
      return &chinese_achievements;
    case Language::Japanese:
      return &japanese_achievements;
    case Language::English:
      break;
  }
  return nullptr;
}

}  // namespace

// Steps through a closed ring: German, English, French, Spanish, Chinese, Japanese and back to
// German. Six calls return to the start; a new language must be linked in at both ends or it can't
// be reached.
Language next(Language language) {
  switch (language) {
    case Language::German:
      return Language::English;
    case Language::English:
      return Language::French;
    case Language::French:
      return Language::Spanish;
    case Language::Spanish:
      return Language::Chinese;
    case Language::Chinese:
      return Language::Japanese;
    case Language::Japanese:
      return Language::German;
  }
  // Reached only by a value that is none of the enumerators, which restarts the ring.
  return Language::German;
}

Language detect_language() {
  const char* raw = std::getenv("LANG");
  if (raw == nullptr) {
    return Language::English;
  }
  const std::string_view value(raw);
  // The whole value must be valid UTF-8, not just the two bytes compared below. A short value such
  // as "C" ends here too.
  if (value.size() < 2 || !basis::is_valid_utf8(value)) {
    return Language::English;
  }
  // "de_DE.UTF-8" is cut to "de" and gives German. The comparison is case-sensitive, so "DE" falls
  // through to English.
  const std::string_view prefix = value.substr(0, 2);
  if (prefix == "de") return Language::German;
  if (prefix == "fr") return Language::French;
  if (prefix == "es") return Language::Spanish;
  if (prefix == "zh") return Language::Chinese;
  if (prefix == "ja") return Language::Japanese;
  return Language::English;
}

// Gives nothing both for English and for an id the table lacks, so a caller can't tell the two
// apart from the result.
std::optional<AchievementText> achievement_text(Language language, std::string_view id) {
  const AchievementTable* table = achievement_table(language);
  if (table == nullptr) {
    return std::nullopt;
  }
  for (const AchievementEntry& entry : *table) {
    if (entry.id == id) {
      return entry.text;
    }
  }
  return std::nullopt;
}

}  // namespace rallox_logic
