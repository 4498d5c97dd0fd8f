/*
 * Tests the small readers that turn the words of a track document into values, together with the
 * exact wording of their errors. Text is split by a Tokens cursor, and the readers that share one
 * take what belongs to them and leave the rest for the next reader, so the order of calls within a
 * test matters. Readers return either a value or an error, and the line number passed in comes
 * back in the message.
 */
#include "songloom/track/format.hpp"
#include "songloom/parse_error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace songloom::track::format;
using songloom::ParseError;
using songloom::song::WavePoint;

// Copies each token into its own string until next() returns nothing, so results can be compared
// as plain lists.
std::vector<std::string> all_tokens(std::string_view text) {
  Tokens tokens(text);
  std::vector<std::string> out;
  while (auto token = tokens.next()) {
    out.emplace_back(*token);
  }
  return out;
}

// An error made by err carries its line into the message, while one made by document_err has no
// line to show.
TEST(ParseErrorText, DisplayAndDebugForms) {
  EXPECT_EQ(err(3, "bad").message(), "line 3: bad");
  EXPECT_EQ(document_err("no songs").message(), "no songs");
  const ParseError read{
      ParseError::ImportRead{"lib/a.track", std::make_error_code(std::errc::no_such_file_or_directory)}};
  EXPECT_EQ(read.message(), "import 'lib/a.track': read error: No such file or directory");
  const ParseError download{ParseError::ImportDownload{"http://x/a", "refused"}};
  EXPECT_EQ(download.message(), "import download 'http://x/a': refused");

  EXPECT_EQ(err(3, "bad").debug(), "Line { line: 3, message: \"bad\" }");
  EXPECT_EQ(document_err("x").debug(), "Document { message: \"x\" }");
  // Only the start is compared, since the rest depends on how the system error is printed.
  EXPECT_NE(read.debug().find("ImportRead { path: \"lib/a.track\", error:"), std::string::npos);
  EXPECT_EQ(download.debug(), "ImportDownload { url: \"http://x/a\", error: \"refused\" }");
}

// White space is matched as whole UTF-8 sequences. The bytes E2 80 begin the line separator E2 80
// A8, but cut off at the end of the text they are an ordinary token, as is a lone C2 between
// letters.
TEST(Tokens, SplitOnUnicodeWhiteSpace) {
  EXPECT_EQ(all_tokens("  a\tbb \r\n c  "), (std::vector<std::string>{"a", "bb", "c"}));
  // No-break space, ideographic space, line separator and next line separate tokens too.
  EXPECT_EQ(all_tokens("a\u00A0b\u3000c\u2028d\u0085e"), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // Other characters, a lone lead byte included, stay inside tokens.
  EXPECT_EQ(all_tokens("\u00E9t\u00E9 x\xC2y \xE2\x80"),
            (std::vector<std::string>{"\u00E9t\u00E9", "x\xC2y", "\xE2\x80"}));
  // Text of nothing but white space gives no token at all, not one empty token.
  EXPECT_TRUE(all_tokens(" \u2003 ").empty());

  // Peeking twice shows the same token because it does not move the cursor, and next() then
  // returns that token once more before going on.
  Tokens tokens("ease 1");
  EXPECT_EQ(tokens.peek(), "ease");
  EXPECT_EQ(tokens.peek(), "ease");
  EXPECT_EQ(tokens.next(), "ease");
  EXPECT_EQ(tokens.next(), "1");
  EXPECT_EQ(tokens.next(), std::nullopt);
}

// White space before the '@' is skipped and the value is trimmed at both ends, but its inner
// spaces stay. A lone '@' is still a directive with an empty name, whereas text without '@' is
// none.
TEST(Directive, NameAndTrimmedValue) {
  EXPECT_EQ(directive("@tempo 120"), (Directive{"tempo", "120"}));
  EXPECT_EQ(directive("  @layers  a b \t"), (Directive{"layers", "a b"}));
  EXPECT_EQ(directive("@loop"), (Directive{"loop", ""}));
  // The name ends at the first white space, here directly after the '@', so it is empty and "x"
  // becomes the value.
  EXPECT_EQ(directive("@\u00A0x"), (Directive{"", "x"}));
  EXPECT_EQ(directive("@"), (Directive{"", ""}));
  EXPECT_EQ(directive("tempo 120"), std::nullopt);
  EXPECT_EQ(directive(""), std::nullopt);
}

TEST(ParseNextFloat, NeedsAValue) {
  Tokens tokens("2.5");
  EXPECT_EQ(parse_next_float(tokens, 4, "gain"), 2.5f);
  // The call above consumed the only token, so the same cursor now reports a missing value rather
  // than a bad number.
  EXPECT_EQ(parse_next_float(tokens, 4, "gain").error().message(), "line 4: gain needs a value");
  Tokens bad("x");
  EXPECT_EQ(parse_next_float(bad, 4, "gain").error().message(), "line 4: invalid number for gain: 'x'");
}

TEST(ParsePositive, Table) {
  // A plus sign and leading zeros are accepted, and 4294967295 is the largest value 32 bits hold.
  const std::pair<const char*, std::uint32_t> good[] = {{"+7", 7}, {"007", 7}, {"1", 1}, {"4294967295", 4294967295u}};
  for (const auto& [token, value] : good) {
    EXPECT_EQ(parse_positive(token, 2, "count"), value) << token;
  }
  // Zero, the first value past 32 bits and one too large even for 64 bits all get the same
  // message, as does a token with anything but digits after the sign.
  for (const char* token :
       {"0", "+0", "-1", "4294967296", "99999999999999999999", "3.0", "", "+", "1e3", " 1", "0x1"}) {
    const auto result = parse_positive(token, 2, "count");
    ASSERT_FALSE(result) << token;
    EXPECT_EQ(result.error().message(), std::string("line 2: invalid positive integer for count: '") + token + "'");
  }
}

// Words are matched exactly, with no trimming or change of case. Empty text reads as false, so a
// caller that wants a bare directive to mean true must handle that before calling.
TEST(ParseBool, Table) {
  for (const char* token : {"true", "yes", "on", "1"}) {
    // Comparing with true checks the value too; testing the result itself would show only that
    // parsing succeeded.
    EXPECT_EQ(parse_bool(token, 1, "loop"), true) << token;
  }
  for (const char* token : {"false", "no", "off", "0", ""}) {
    EXPECT_EQ(parse_bool(token, 1, "loop"), false) << token;
  }
  for (const char* token : {"Yes", "True", "2", "y", " on"}) {
    const auto result = parse_bool(token, 1, "loop");
    ASSERT_FALSE(result) << token;
    EXPECT_EQ(result.error().message(), std::string("line 1: invalid bool for loop: '") + token + "'");
  }
}

// The text is split at the first slash, so "1/2/3" has the denominator "2/3", which is no number.
// Negative zero counts as zero, and without a slash the error speaks of the ratio as a whole.
TEST(ParseRatio, Table) {
  EXPECT_EQ(parse_ratio("3/2", 1), 1.5f);
  EXPECT_EQ(parse_ratio("1/0.5", 1), 2.0f);
  EXPECT_EQ(parse_ratio("1.25", 1), 1.25f);
  EXPECT_EQ(parse_ratio("3/0", 5).error().message(), "line 5: ratio has zero denominator");
  EXPECT_EQ(parse_ratio("3/-0", 5).error().message(), "line 5: ratio has zero denominator");
  EXPECT_EQ(parse_ratio("3/x", 5).error().message(), "line 5: invalid number for ratio denominator: 'x'");
  EXPECT_EQ(parse_ratio("1/2/3", 5).error().message(), "line 5: invalid number for ratio denominator: '2/3'");
  EXPECT_EQ(parse_ratio("/2", 5).error().message(), "line 5: invalid number for ratio numerator: ''");
  EXPECT_EQ(parse_ratio("x", 5).error().message(), "line 5: invalid number for ratio: 'x'");
}

TEST(Curves, NamesAndPeeking) {
  // The two flags are ease-in and ease-out, in that order: linear has neither and ease has both.
  EXPECT_EQ(parse_curve("linear", 1), (Curve{false, false}));
  EXPECT_EQ(parse_curve("ease-in", 1), (Curve{true, false}));
  EXPECT_EQ(parse_curve("ease-out", 1), (Curve{false, true}));
  EXPECT_EQ(parse_curve("ease", 1), (Curve{true, true}));
  EXPECT_EQ(parse_curve("Ease", 9).error().message(),
            "line 9: unknown curve 'Ease' (expected linear, ease-in, ease-out or ease)");
  // Round trip: the name written for a curve has to parse back to the same curve.
  for (Curve c : {Curve::linear(), Curve::ease_in_only(), Curve::ease_out_only(), Curve::ease()}) {
    EXPECT_EQ(parse_curve(curve_name(c), 1), c);
  }

  Tokens tokens("ease-out 3");
  // curve_token consumes a token only if it names a curve. Another word is no error here, unlike
  // in parse_curve, because the curve is optional and the word may belong to the next reader.
  EXPECT_EQ(curve_token(tokens), Curve::ease_out_only());
  EXPECT_EQ(curve_token(tokens), std::nullopt);  // "3" is no curve and stays
  EXPECT_EQ(tokens.next(), "3");
  EXPECT_EQ(curve_token(tokens), std::nullopt);
}

// The caller passes the first word, already taken from the cursor and without its opening quote.
// Since the rest arrives as tokens, a run of spaces inside the text shrinks to one.
TEST(ReadQuoted, JoinsWordsUntilTheClosingQuote) {
  Tokens tokens("big   world\" after");
  EXPECT_EQ(read_quoted("hello", tokens, 1), "hello big world");
  EXPECT_EQ(tokens.next(), "after");

  Tokens none("");
  EXPECT_EQ(read_quoted("one\"", none, 1), "one");
  EXPECT_EQ(read_quoted("\"", none, 1), "");  // the token "" (empty text)

  Tokens open("a b");
  EXPECT_EQ(read_quoted("x", open, 6).error().message(), "line 6: unterminated note text (missing '\"')");
}

// The first offset is handed in separately and the others are read up to the word "rate". Reading
// stops after the rate's value, so "vol" is still there for the caller.
TEST(ParseArpeggio, OffsetsThenRate) {
  Tokens tokens("4 7 rate 12 vol 0.5");
  const auto arpeggio = parse_arpeggio("0", tokens, 3);
  ASSERT_TRUE(arpeggio) << arpeggio.error().message();
  EXPECT_EQ(arpeggio->offsets, (std::vector<float>{0, 4, 7}));
  EXPECT_EQ(arpeggio->rate, 12.0f);
  EXPECT_EQ(tokens.next(), "vol");

  struct Bad {
    const char* first;
    const char* rest;
    const char* message;
  };
  // "nan" parses as a number but is not above zero, so it gets the same message as a zero,
  // negative or absent rate.
  const Bad cases[] = {
      {"x", "rate 2", "line 3: invalid number for arpeggio offset: 'x'"},
      {"0", "4", "line 3: arpeggio needs 'rate <steps per second>'"},
      {"0", "4 y rate 2", "line 3: invalid number for arpeggio offset: 'y'"},
      {"0", "rate", "line 3: arpeggio rate needs a value"},
      {"0", "rate fast", "line 3: invalid number for arpeggio rate: 'fast'"},
      {"0", "rate 0", "line 3: arpeggio needs 'rate <steps per second>'"},
      {"0", "rate -1", "line 3: arpeggio needs 'rate <steps per second>'"},
      {"0", "rate nan", "line 3: arpeggio needs 'rate <steps per second>'"},
  };
  for (const Bad& c : cases) {
    Tokens rest(c.rest);
    const auto result = parse_arpeggio(c.first, rest, 3);
    ASSERT_FALSE(result) << c.rest;
    EXPECT_EQ(result.error().message(), c.message);
  }
}

TEST(ParseWavePoints, CommaSeparatedVertices) {
  const auto points = parse_wave_points("0 0, 1 12 ease-in", 2);
  ASSERT_TRUE(points) << points.error().message();
  // The first point names no curve and gets ease.
  EXPECT_EQ(*points, (std::vector<WavePoint>{{0, 0, Curve::ease()}, {1, 12, Curve::ease_in_only()}}));
  // Neither range nor order is checked here.
  EXPECT_EQ(parse_wave_points("2 1,-1 0", 2)->size(), 2u);

  // An empty piece between or after commas counts as a point with missing numbers, and so does
  // empty text. An unknown third word is a curve error, while a fourth word breaks the shape of
  // the point.
  const std::pair<const char*, const char*> bad[] = {
      {"0 0,", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"0 0,,1 1", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"0 0 ease 1", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"0", "line 2: envelope point needs '<x> <y> [curve]'"},
      {"a 0", "line 2: invalid number for envelope x: 'a'"},
      {"0 b", "line 2: invalid number for envelope y: 'b'"},
      {"0 0 wobbly", "line 2: unknown curve 'wobbly' (expected linear, ease-in, ease-out or ease)"},
  };
  for (const auto& [text, message] : bad) {
    const auto result = parse_wave_points(text, 2);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().message(), message);
  }
}

}  // namespace
