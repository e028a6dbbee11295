/*
 * Checks the record text form from both sides: the exact output of write_record, and which texts
 * read_wrapped takes or refuses. Several tests are tables of ReadCase rows run through one loop
 * that prints the row's name on a failure. The helpers with_member_fields and member_text build an
 * otherwise valid member around the piece under test, so a refusal comes from that piece. The last
 * test feeds random and mutated texts and demands that whatever reads also survives being written
 * again.
 */
#include "net/records.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/mutate.h"

namespace grazeling_net::records {
namespace {

using grazeling_core::Mood;
using grazeling_core::Outfit;
using grazeling_core::Presence;

// The fixed id, name and time match kMemberText letter for letter, so a change here must be made
// in the expected texts too.
CircleMember member(std::optional<Outfit> outfit = std::nullopt) {
  return CircleMember{"m1", "Ana", Mood::Happy, Presence::Away, "Europe/Berlin", 1767139200.5,
                      outfit, std::nullopt};
}

// Adjacent raw literals join into one string, with the keys in the order write_member writes them.
// The time ends in .5, which a double holds exactly, so it comes back unchanged.
constexpr std::string_view kMemberText =
    R"({"circle":{"kind":"member","member":{"id":"m1","name":"Ana","mood":"happy",)"
    R"("presence":"away","timeZone":"Europe/Berlin","updated":1767139200.5}}})";

TEST(Records, WritesEachKindInTheFixedKeyOrder) {
  // The outfits exercise the optional flower: with none the key is left out, with 5 it stands
  // between wool and scarf. The nudge time 12 shows that a whole number is written as 12.0, and
  // the title carries both quotes that need escaping and UTF-8 bytes that stay as they are.
  const std::vector<std::pair<Record, std::string>> cases = {
      {Record{Record::Member{member()}}, std::string(kMemberText)},
      {Record{Record::Member{member(Outfit{2, std::nullopt, true})}},
       R"({"circle":{"kind":"member","member":{"id":"m1","name":"Ana","mood":"happy",)"
       R"("presence":"away","timeZone":"Europe/Berlin","updated":1767139200.5,)"
       R"("outfit":{"wool":2,"scarf":true}}}})"},
      {Record{Record::Member{member(Outfit{0, 5, false})}},
       R"({"circle":{"kind":"member","member":{"id":"m1","name":"Ana","mood":"happy",)"
       R"("presence":"away","timeZone":"Europe/Berlin","updated":1767139200.5,)"
       R"("outfit":{"wool":0,"flower":5,"scarf":false}}}})"},
      {Record{Record::Nudge{CircleNudge{"6B29FC40-CA47-1067-B31D-00DD010662DA", "m1", "m2", 12}}},
       R"({"circle":{"kind":"nudge","nudge":{"id":"6B29FC40-CA47-1067-B31D-00DD010662DA",)"
       R"("from":"m1","to":"m2","at":12.0}}})"},
      {Record{Record::Info{"m1", "Ana\xe2\x80\x99s \"pasture\"", 100.25}},
       "{\"circle\":{\"kind\":\"info\",\"owner\":\"m1\",\"title\":\"Ana\xe2\x80\x99s "
       "\\\"pasture\\\"\",\"created\":100.25}}"},
      {Record{Record::Left{"m2"}}, R"({"circle":{"kind":"left","by":"m2"}})"},
      {Record{Record::Closed{"m2"}}, R"({"circle":{"kind":"closed","by":"m2"}})"},
  };
  for (const auto& [record, text] : cases) {
    EXPECT_EQ(write_record(record), text);
    EXPECT_EQ(read_wrapped(text), record) << text;
  }
}

// Infinity has no JSON form. The writer puts null in its place and the reader wants a number for
// updated, so such a member is written without an error but not accepted back.
TEST(Records, NonFiniteTimesAreWrittenAsNullAndRefused) {
  CircleMember m = member();
  m.updated = std::numeric_limits<double>::infinity();
  const std::string text = write_record(Record{Record::Member{m}});
  EXPECT_NE(text.find("\"updated\":null"), std::string::npos);
  EXPECT_FALSE(read_wrapped(text));
}

TEST(Records, TheWriterDoesNotCheckIdsButReadersDo) {
  const std::string text = write_record(Record{Record::Left{""}});
  EXPECT_EQ(text, R"({"circle":{"kind":"left","by":""}})");
  EXPECT_FALSE(read_wrapped(text));
}

// The fixed part has no mood and ends in a comma, so extra must bring at least one field; the
// missing-mood row passes "x":0 to meet that.
std::string with_member_fields(std::string_view extra) {
  return std::string(R"({"circle":{"kind":"member","member":{"id":"m1","name":"Ana",)"
                     R"("presence":"away","timeZone":"UTC","updated":1,)") +
         std::string(extra) + "}}}";
}

struct ReadCase {
  const char* name;
  std::string text;
  bool reads;
};

TEST(Records, MoodAndPresenceForms) {
  // The three accepted spellings are the bare word, the word as a key with null, and the word as a
  // key with an empty object. The other rows change the held value, the number of keys, the letter
  // case or the type, or leave the mood out.
  const std::vector<ReadCase> cases = {
      {"mood word", with_member_fields(R"("mood":"tired")"), true},
      {"mood object with null", with_member_fields(R"("mood":{"tired":null})"), true},
      {"mood object with empty object", with_member_fields(R"("mood":{"tired":{}})"), true},
      {"mood object holding 1", with_member_fields(R"("mood":{"tired":1})"), false},
      {"mood object holding a non-empty object",
       with_member_fields(R"("mood":{"tired":{"a":null}})"), false},
      {"empty mood object", with_member_fields(R"("mood":{})"), false},
      {"two-key mood object", with_member_fields(R"("mood":{"tired":null,"busy":null})"), false},
      {"capitalised mood", with_member_fields(R"("mood":"Tired")"), false},
      {"mood as number", with_member_fields(R"("mood":3)"), false},
      {"mood missing", with_member_fields(R"("x":0)"), false},
  };
  for (const auto& c : cases) {
    const auto record = read_wrapped(c.text);
    EXPECT_EQ(record.has_value(), c.reads) << c.name;
    if (record) {
      EXPECT_EQ(std::get<Record::Member>(record->value).member.mood, Mood::Tired) << c.name;
    }
  }
  // Three words in three forms make nine texts; comparing json_name with the word also ties the
  // reader to the writer's spelling.
  for (std::string_view word : {"active", "away", "asleep"}) {
    for (const std::string& form : {"\"" + std::string(word) + "\"",
                                   "{\"" + std::string(word) + "\":null}",
                                   "{\"" + std::string(word) + "\":{}}"}) {
      const std::string text =
          R"({"circle":{"kind":"member","member":{"id":"m1","name":"","mood":"calm","presence":)" +
          form + R"(,"timeZone":"UTC","updated":1}}})";
      const auto record = read_wrapped(text);
      // ASSERT stops the test here, because the next line reads through the optional.
      ASSERT_TRUE(record) << text;
      EXPECT_EQ(grazeling_core::json_name(std::get<Record::Member>(record->value).member.presence),
                word);
    }
  }
  EXPECT_FALSE(read_wrapped(
      R"({"circle":{"kind":"member","member":{"id":"m1","name":"","mood":"calm",)"
      R"("presence":"Away","timeZone":"UTC","updated":1}}})"));
}

// tail starts with the value of updated and may go on with more fields: 1,"flower":3 ends up as
// "updated":1,"flower":3 inside the member.
std::string member_text(std::string_view id, std::string_view tail) {
  return std::string(R"({"circle":{"kind":"member","member":{"id":")") + std::string(id) +
         R"(","name":"A","mood":"calm","presence":"active","timeZone":"UTC","updated":)" +
         std::string(tail) + "}}}";
}

TEST(Records, MemberFieldRules) {
  const std::string id64(64, 'x'), id65(65, 'x');
  // The wool rows mark the range of an unsigned byte, 0 to 255, and the rule that it be written as
  // an integer: 2.0 and 2e0 are refused though their value is 2. A null outfit reads like a
  // missing one. Times are looser: 12 and -5e3 both pass, while 1e400 is beyond a double and does
  // not.
  const std::vector<ReadCase> cases = {
      {"integer updated", member_text("m1", "12"), true},
      {"updated in the past", member_text("m1", "-5e3"), true},
      {"null updated", member_text("m1", "null"), false},
      {"string updated", member_text("m1", "\"12\""), false},
      {"overflowing updated", member_text("m1", "1e400"), false},
      {"64-byte id", member_text(id64, "1"), true},
      {"65-byte id", member_text(id65, "1"), false},
      {"empty id", member_text("", "1"), false},
      {"wool 255", member_text("m1", R"(1,"outfit":{"wool":255,"scarf":false})"), true},
      {"wool 256", member_text("m1", R"(1,"outfit":{"wool":256,"scarf":false})"), false},
      {"wool -1", member_text("m1", R"(1,"outfit":{"wool":-1,"scarf":false})"), false},
      {"wool 2.0", member_text("m1", R"(1,"outfit":{"wool":2.0,"scarf":false})"), false},
      {"wool 2e0", member_text("m1", R"(1,"outfit":{"wool":2e0,"scarf":false})"), false},
      {"null outfit", member_text("m1", R"(1,"outfit":null)"), true},
      {"scarf as 1", member_text("m1", R"(1,"outfit":{"wool":1,"scarf":1})"), false},
      {"scarf missing", member_text("m1", R"(1,"outfit":{"wool":1})"), false},
      {"null outfit flower", member_text("m1", R"(1,"outfit":{"wool":1,"flower":null,"scarf":true})"), true},
      {"outfit as an array", member_text("m1", R"(1,"outfit":[1,4,true])"), true},
      {"outfit array too long", member_text("m1", R"(1,"outfit":[1,4,true,0])"), false},
      {"member flower 3", member_text("m1", R"(1,"flower":3)"), true},
      {"member flower 300", member_text("m1", R"(1,"flower":300)"), false},
      {"unknown keys in member and outfit",
       member_text("m1", R"(1,"outfit":{"hat":[1,{"b":2}],"wool":1,"scarf":true},"extra":{})"),
       true},
      {"name as number",
       R"({"circle":{"kind":"member","member":{"id":"m","name":1,"mood":"calm",)"
       R"("presence":"active","timeZone":"UTC","updated":1}}})",
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wrapped(c.text).has_value(), c.reads) << c.name;

  // The table only tells whether a text reads; these checks look at the values that came out, such
  // as the order of wool, flower and scarf in an outfit given as an array.
  const auto flowered = read_wrapped(member_text("m1", R"(1,"flower":3)"));
  EXPECT_EQ(std::get<Record::Member>(flowered->value).member.flower, 3);
  const auto array_outfit = read_wrapped(member_text("m1", R"(1,"outfit":[1,4,true])"));
  // The parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(std::get<Record::Member>(array_outfit->value).member.outfit, (Outfit{1, 4, true}));
  const auto integer = read_wrapped(member_text("m1", "12"));
  EXPECT_EQ(std::get<Record::Member>(integer->value).member.updated, 12.0);
}

TEST(Records, NudgeInfoLeftClosedRules) {
  // An empty nudge id and an empty title pass, unlike an empty from, to or owner, which fall under
  // the id check.
  const std::vector<ReadCase> cases = {
      {"nudge with empty id", R"({"circle":{"kind":"nudge","nudge":{"id":"","from":"a","to":"b","at":1}}})", true},
      {"nudge with empty from", R"({"circle":{"kind":"nudge","nudge":{"id":"n","from":"","to":"b","at":1}}})", false},
      {"nudge with empty to", R"({"circle":{"kind":"nudge","nudge":{"id":"n","from":"a","to":"","at":1}}})", false},
      {"nudge without at", R"({"circle":{"kind":"nudge","nudge":{"id":"n","from":"a","to":"b"}}})", false},
      {"info with empty title", R"({"circle":{"kind":"info","owner":"a","title":"","created":-1}})", true},
      {"info with empty owner", R"({"circle":{"kind":"info","owner":"","title":"t","created":1}})", false},
      {"info without created", R"({"circle":{"kind":"info","owner":"a","title":"t"}})", false},
      {"left", R"({"circle":{"kind":"left","by":"a"}})", true},
      {"left with 65-byte by", R"({"circle":{"kind":"left","by":")" + std::string(65, 'b') + "\"}}}", false},
      {"closed with null by", R"({"circle":{"kind":"closed","by":null}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wrapped(c.text).has_value(), c.reads) << c.name;
  EXPECT_EQ(read_wrapped(R"({"circle":{"kind":"closed","by":"a"}})"), (Record{Record::Closed{"a"}}));
}

TEST(Records, ShapeOfTheWrapperAndTheTag) {
  // Unknown keys are passed over, but a repeated circle or kind refuses the text, as does anything
  // except white space after the closing brace. The array rows show the second form: a wrapper of
  // one value, and a record made of the tag word and then its values in key order, with none
  // missing.
  const std::vector<ReadCase> cases = {
      {"any key order, kind last",
       R"({"circle":{"member":{"updated":1767139200.5,"timeZone":"Europe/Berlin","presence":"away",)"
       R"("mood":"happy","name":"Ana","id":"m1"},"kind":"member"}})",
       true},
      {"unknown keys beside circle and kind",
       R"({"v":2,"circle":{"owner":"x","kind":"left","by":"m1","note":[1]},"z":null})", true},
      {"whitespace and line breaks", "\r\n {\n\t\"circle\" : { \"kind\" : \"left\" ,\"by\":\"a\"} }\n ", true},
      {"no circle", R"({"kind":"left","by":"a"})", false},
      {"circle twice", R"({"circle":{"kind":"left","by":"a"},"circle":{"kind":"left","by":"a"}})", false},
      {"kind missing", R"({"circle":{"by":"a"}})", false},
      {"kind twice", R"({"circle":{"kind":"left","kind":"left","by":"a"}})", false},
      {"unknown kind", R"({"circle":{"kind":"joined","by":"a"}})", false},
      {"capitalised kind", R"({"circle":{"kind":"Left","by":"a"}})", false},
      {"kind as object", R"({"circle":{"kind":{"left":null},"by":"a"}})", false},
      {"circle holding a string", R"({"circle":"m1"})", false},
      {"text after the brace", R"({"circle":{"kind":"left","by":"a"}}x)", false},
      {"second value after the brace", R"({"circle":{"kind":"left","by":"a"}} {})", false},
      {"top-level array wrapper", R"([{"kind":"left","by":"a"}])", true},
      {"tagged array record", R"({"circle":["info","a","t",5]})", true},
      {"tagged array member", R"({"circle":["member",["m1","Ana","calm","asleep","UTC",1]]})", true},
      {"tagged array with a missing value", R"({"circle":["info","a","t"]})", false},
      {"empty array record", R"({"circle":[]})", false},
      {"not JSON", "circle", false},
      {"empty text", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(read_wrapped(c.text).has_value(), c.reads) << c.name;
  // Reordered keys give the same record, not merely a readable one.
  EXPECT_EQ(read_wrapped(cases[0].text), read_wrapped(kMemberText));
}

TEST(Records, LeftAndClosedDifferOnlyInTheTag) {
  std::string left = write_record(Record{Record::Left{"m7"}});
  const std::string closed = write_record(Record{Record::Closed{"m7"}});
  // The first "left" in the text is the kind, as neither the keys before it nor m7 contain the
  // word; after the swap the two texts match to the byte.
  left.replace(left.find("left"), 4, "closed");
  EXPECT_EQ(left, closed);
}

TEST(Records, FuzzedTextsNeverCrashAndValidOnesRoundTrip) {
  const std::vector<std::string> seeds = {
      std::string(kMemberText),
      write_record(Record{Record::Member{member(Outfit{3, 1, true})}}),
      write_record(Record{Record::Nudge{CircleNudge{"id", "a", "b", 5.5}}}),
      write_record(Record{Record::Info{"a", "title", 1}}),
      write_record(Record{Record::Closed{"a"}}),
  };
  grazeling_core::testing::Mutator mutator(0x9e3779b97f4a7c15ull);
  int accepted = 0;
  for (int i = 0; i < 100000; ++i) {
    // Every tenth text, 10,000 in all, comes from random_bytes; the other 90,000 start from a
    // valid record, so that they can get past the parser to the later checks.
    const std::string text = i % 10 == 0 ? mutator.random_bytes(63)
                                         : mutator.mutate(seeds[mutator.below(seeds.size())]);
    const auto record = read_wrapped(text);
    if (record) {
      ++accepted;
      // Whatever is accepted must survive a round trip through the writer.
      EXPECT_EQ(read_wrapped(write_record(*record)), record) << text;
    }
  }
  // Without this, a reader that refused everything would pass the loop above with nothing checked.
  EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace grazeling_net::records
