/*
 * Checks the exact JSON that envelopes are written as, which variations of it the reader accepts,
 * and the sealed round trip. Most reader cases start from one valid event text, kEventJson, change
 * one piece with event_with, and wrap the result using with and kTail. A last test feeds random
 * and mutated text to the parser and checks that whatever reads is valid and survives being
 * written again.
 */
#include "net/envelope.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/play_event_json.h"
#include "core/testing/mutate.h"

namespace grazeling_net::envelope {
namespace {

using grazeling_core::Mood;
using grazeling_core::PlayEventKind;

// Upper case, because the expected texts below compare against written UUIDs letter by letter.
constexpr std::string_view kToken = "00112233-4455-4677-8899-AABBCCDDEEFF";
constexpr std::string_view kSession = "6B29FC40-CA47-4067-B31D-00DD010662DA";

// The result of parse_uuid is dereferenced unchecked, so the text must be a well-formed UUID.
Uuid uuid(std::string_view text) { return *grazeling_core::parse_uuid(text); }

// The fields not set here keep PlayEvent's defaults, which the expected texts show as 0.0 and
// false, with the optional keys left out.
PlayEvent event(PlayEventKind kind, std::string from, std::string to) {
  PlayEvent e;
  e.kind = kind;
  e.from = std::move(from);
  e.to = std::move(to);
  e.token = uuid(kToken);
  return e;
}

// reply_to and test stay empty, so their keys are absent unless a test sets them.
Features program_features() {
  Features f;
  f.app = "1.3.0";
  f.low = 1;
  f.high = 1;
  f.supports = std::vector<std::string>{"flock1", "ack", "nuzzle"};
  return f;
}

// The base envelope for most tests. Sender and receiver are both "ana", so a test that changes the
// kind to a tap must change the receiver too.
Envelope hello() {
  return Envelope{program_features(), event(PlayEventKind::Hello, "ana", "ana"), uuid(kSession),
                  1, 1767139200.5};
}

// The JSON of hello()'s event, used both as expected output and as the text that event_with edits.
// Its spelling must match the search strings passed there.
const std::string kEventJson =
    R"({"kind":"hello","from":"ana","to":"ana","token":"00112233-4455-4677-8899-AABBCCDDEEFF",)"
    R"("x":0.0,"y":0.0,"force":0.0,"stroking":false})";

// Compares the whole text, so key order, the lack of whitespace and the form of each number are
// all fixed by this test.
TEST(Envelope, HelloWritesFeaturesFirstWithoutReplyToAndTest) {
  EXPECT_EQ(envelope_json(hello()),
            R"({"features":{"app":"1.3.0","low":1,"high":1,"supports":["flock1","ack","nuzzle"]},)"
            R"("event":)" + kEventJson +
                R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":1,"created":1767139200.5})");
}

TEST(Envelope, WelcomeAnsweringAHelloAlsoWritesReplyTo) {
  Envelope e = hello();
  e.event.kind = PlayEventKind::Welcome;
  e.features->reply_to = uuid("FFEEDDCC-BBAA-4988-9766-554433221100");
  const std::string text = envelope_json(e);
  EXPECT_NE(text.find(R"("supports":["flock1","ack","nuzzle"],"replyTo":"FFEEDDCC-BBAA-4988-9766-554433221100"},"event")"),
            std::string::npos)
      << text;
  // A false flag is still written, since the writer asks whether test holds a value and not
  // whether it is true.
  e.features->test = false;
  EXPECT_NE(envelope_json(e).find(R"(,"test":false})"), std::string::npos);
}

TEST(Envelope, WithoutFeaturesNoFeaturesKeyAndEightEventKeys) {
  Envelope e = hello();
  e.features.reset();
  e.event = event(PlayEventKind::Tap, "ana", "bo");
  // The largest 64-bit value must come out with all its digits, which a detour through double
  // would lose.
  e.seq = 18446744073709551615ull;
  // A whole number of seconds is still written as a floating-point number, 12.0.
  e.created = 12;
  EXPECT_EQ(envelope_json(e),
            R"({"event":{"kind":"tap","from":"ana","to":"bo","token":"00112233-4455-4677-8899-AABBCCDDEEFF",)"
            R"("x":0.0,"y":0.0,"force":0.0,"stroking":false},)"
            R"("session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":18446744073709551615,"created":12.0})");
}

TEST(Envelope, SealedRoundTrip) {
  const auto keys = seal::derive_room_keys("duo/room");
  Envelope e = hello();
  e.features->reply_to = uuid(kToken);
  e.event.kind = PlayEventKind::Welcome;
  const auto text = write_event(keys, e, seal::Nonce{});
  ASSERT_TRUE(text);
  EXPECT_EQ(read_envelope(keys, *text), e);
  // Keys derived from another room name must not open the text.
  EXPECT_FALSE(read_envelope(seal::derive_room_keys("duo/other"), *text));
}

// The rest must bring its own leading comma, as kTail does; only the closing brace is added here.
std::string with(std::string_view event_json, std::string_view rest) {
  return std::string(R"({"event":)") + std::string(event_json) + std::string(rest) + "}";
}

// Replaces the first match only. The searched text must occur in kEventJson: otherwise find gives
// npos and replace throws std::out_of_range.
std::string event_with(std::string_view replace_what, std::string_view by) {
  std::string e = kEventJson;
  const std::size_t at = e.find(replace_what);
  e.replace(at, replace_what.size(), by);
  return e;
}

// The event addressed to "bo" instead of its sender.
std::string to_bo(std::string event_json) {
  // The 10 is the length of "to":"ana" with its quotes and colon: four characters, one, then five.
  const std::size_t at = event_json.find(R"("to":"ana")");
  return event_json.replace(at, 10, R"("to":"bo")");
}

// A valid remainder of an envelope without its closing brace, so that cases can append further
// keys to it.
constexpr std::string_view kTail = R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":3,"created":5)";

// One row of the reader table: the name is printed on failure, and reads says whether the parser
// should accept the text.
struct ReadCase {
  const char* name;
  std::string json;
  bool reads;
};

TEST(Envelope, ReaderRules) {
  // The envelope's own object counts as one level, so 127 arrays inside it reach the limit of 128
  // and 128 arrays go one past it.
  const std::string deep_ok = std::string(127, '[') + std::string(127, ']');
  const std::string deep_bad = std::string(128, '[') + std::string(128, ']');
  // Rows with features build the front by hand and join it to with(...).substr(1), which drops the
  // second opening brace. Kinds such as launch go through to_bo first, so that the row tests the
  // spelling of the kind and not the receiver.
  const std::vector<ReadCase> cases = {
      {"plain", with(kEventJson, kTail), true},
      {"null features", R"({"features":null,)" + with(kEventJson, kTail).substr(1), true},
      {"unknown top-level array", with(kEventJson, std::string(kTail) + R"(,"extra":[1,{"a":[]}])"), true},
      {"second seq", with(kEventJson, std::string(kTail) + R"(,"seq":4)"), false},
      {"Seq is not seq", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","Seq":3,"created":5)"), false},
      {"negative seq", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":-1,"created":5)"), false},
      {"fractional seq", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":1.5,"created":5)"), false},
      {"exponent seq", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":1e2,"created":5)"), false},
      {"string seq", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":"3","created":5)"), false},
      {"seq 2^64", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":18446744073709551616,"created":5)"), false},
      {"missing created", with(kEventJson, R"(,"session":"6B29FC40-CA47-4067-B31D-00DD010662DA","seq":3)"), false},
      {"session not a UUID", with(kEventJson, R"(,"session":"ana","seq":3,"created":5)"), false},
      {"session in braces, lower case", with(kEventJson, R"(,"session":"{6b29fc40-ca47-4067-b31d-00dd010662da}","seq":3,"created":5)"), true},
      {"launch", with(to_bo(event_with("\"hello\"", "\"launch\"")), kTail), true},
      {"Hello capitalised", with(event_with("\"hello\"", "\"Hello\""), kTail), false},
      {"kind as one-key object", with(event_with("\"hello\"", R"({"hello":null})"), kTail), true},
      {"kind object with a value", with(event_with("\"hello\"", R"({"hello":{}})"), kTail), false},
      {"token of 32 digits", with(event_with(kToken, "00112233445546778899aabbccddeeff"), kTail), true},
      {"token behind the URN prefix", with(event_with(kToken, "urn:uuid:00112233-4455-4677-8899-aabbccddeeff"), kTail), true},
      {"token not a UUID", with(event_with(kToken, "00112233-4455-4677-8899"), kTail), false},
      {"x of 1.5 fails the check", with(event_with("\"x\":0.0", "\"x\":1.5"), kTail), false},
      {"x as integer", with(event_with("\"x\":0.0", "\"x\":1"), kTail), true},
      {"bye to another", with(event_with("\"hello\",\"from\":\"ana\",\"to\":\"ana\"", "\"bye\",\"from\":\"ana\",\"to\":\"bo\""), kTail), false},
      {"tap to itself", with(event_with("\"hello\"", "\"tap\""), kTail), false},
      {"mood word", with(event_with("\"stroking\":false", R"("stroking":false,"mood":"busy")"), kTail), true},
      {"mood capitalised", with(event_with("\"stroking\":false", R"("stroking":false,"mood":"Busy")"), kTail), false},
      {"mood null", with(event_with("\"stroking\":false", R"("stroking":false,"mood":null)"), kTail), true},
      {"required stroking null", with(event_with("\"stroking\":false", R"("stroking":null)"), kTail), false},
      {"event key twice", with(event_with("\"stroking\":false", R"("stroking":false,"x":0)"), kTail), false},
      {"features low too big", R"({"features":{"low":4294967296},)" + with(kEventJson, kTail).substr(1), false},
      {"features low at its limit", R"({"features":{"low":4294967295,"supports":null},)" + with(kEventJson, kTail).substr(1), true},
      {"features test as string", R"({"features":{"test":"true"},)" + with(kEventJson, kTail).substr(1), false},
      {"features supports with a number", R"({"features":{"supports":["a",1]},)" + with(kEventJson, kTail).substr(1), false},
      {"features replyTo not a UUID", R"({"features":{"replyTo":"x"},)" + with(kEventJson, kTail).substr(1), false},
      {"features as an array", R"({"features":["1.3.0",1,1,["ack"],null],)" + with(kEventJson, kTail).substr(1), true},
      {"features array of four", R"({"features":["1.3.0",1,1,["ack"]],)" + with(kEventJson, kTail).substr(1), false},
      {"event as an array of eight",
       with(R"(["hello","ana","ana","00112233-4455-4677-8899-AABBCCDDEEFF",0,0,0,false])", kTail), true},
      {"event as an array of twelve",
       with(R"(["tap","ana","bo","00112233-4455-4677-8899-AABBCCDDEEFF",0,0,0,false,0.5,null,"t1","t0"])", kTail), true},
      {"event array of seven",
       with(R"(["hello","ana","ana","00112233-4455-4677-8899-AABBCCDDEEFF",0,0,0])", kTail), false},
      {"envelope as an array",
       "[null," + kEventJson + R"(,"6B29FC40-CA47-4067-B31D-00DD010662DA",3,5.5])", true},
      {"whitespace around", " \t\r\n" + with(kEventJson, kTail) + " \n", true},
      {"text after", with(kEventJson, kTail) + "x", false},
      {"not an object", "\"envelope\"", false},
      {"127 levels inside", with(kEventJson, std::string(kTail) + ",\"d\":" + deep_ok), true},
      {"128 levels inside", with(kEventJson, std::string(kTail) + ",\"d\":" + deep_bad), false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_envelope(c.json).has_value(), c.reads) << c.name;
}

TEST(Envelope, ReadValues) {
  const auto plain = parse_envelope(with(kEventJson, kTail));
  ASSERT_TRUE(plain);
  // Leaving out the features key must give an empty optional, not a Features with empty members.
  EXPECT_FALSE(plain->features);
  EXPECT_EQ(plain->seq, 3u);
  EXPECT_EQ(plain->created, 5.0);
  EXPECT_EQ(plain->session, uuid(kSession));

  // A kind may also be an object with the kind as its one key and null as its value.
  const auto tap = parse_envelope(with(to_bo(event_with("\"hello\"", R"({"tap":null})")), kTail));
  ASSERT_TRUE(tap);
  EXPECT_EQ(tap->event.kind, PlayEventKind::Tap);
  const auto launch = parse_envelope(with(to_bo(event_with("\"hello\"", "\"launch\"")), kTail));
  ASSERT_TRUE(launch);
  // Pins the number behind launch, so reordering the enumerators shows up here.
  EXPECT_EQ(static_cast<int>(launch->event.kind), 7);

  // Eleven of the twelve values: the null at index 9 leaves mood empty, and the missing last one
  // leaves reply empty. The token is also given without hyphens.
  const auto array = parse_envelope(with(
      R"(["tap","ana","bo","00112233445546778899AABBCCDDEEFF",0.25,-1,1,true,0.5,null,"t1"])", kTail));
  ASSERT_TRUE(array);
  // 0.25 and -1 have exact float values, so plain equality is enough.
  EXPECT_EQ(array->event.x, 0.25f);
  EXPECT_EQ(array->event.y, -1.0f);
  EXPECT_TRUE(array->event.stroking);
  EXPECT_EQ(array->event.interval, 0.5);
  EXPECT_FALSE(array->event.mood);
  // The JSON key "touch", eleventh in the array form, lands in tap_id.
  EXPECT_EQ(array->event.tap_id, "t1");
  EXPECT_FALSE(array->event.reply);

  const auto mood = parse_envelope(with(event_with("\"stroking\":false", R"("stroking":false,"mood":{"tired":null})"), kTail));
  ASSERT_TRUE(mood);
  EXPECT_EQ(mood->event.mood, Mood::Tired);
}

TEST(Envelope, SealedPayloadsThatAreNotEnvelopesGiveNothing) {
  const auto keys = seal::derive_room_keys("duo/room");
  // Each of these seals and opens without trouble and must fail only at parsing. The empty object
  // lacks the required keys, and the array of two is shorter than the minimum of four.
  for (std::string_view plain : {std::string_view("FP\x01pulse"), std::string_view(""),
                                 std::string_view("{}"), std::string_view("[1,2]")}) {
    const auto text = seal::seal_payload(keys, plain, seal::Nonce{});
    ASSERT_TRUE(text);
    EXPECT_FALSE(read_envelope(keys, *text)) << plain;
  }
}

// The three seeds cover different shapes: plain features, features with replyTo, and no features
// but an event with optional values.
TEST(Envelope, FuzzedEnvelopesNeverCrashAndWhatReadsIsValid) {
  Envelope welcome = hello();
  welcome.event.kind = PlayEventKind::Welcome;
  welcome.features->reply_to = uuid(kToken);
  Envelope tap = hello();
  tap.features.reset();
  tap.event = event(PlayEventKind::Tap, "ana", "bo");
  tap.event.interval = 0.4;
  tap.event.tap_id = "t1";
  tap.event.mood = Mood::Busy;
  const std::vector<std::string> seeds = {envelope_json(hello()), envelope_json(welcome),
                                          envelope_json(tap)};
  grazeling_core::testing::Mutator mutator(0x13198a2e03707344ull);
  int read = 0;
  for (int i = 0; i < 60000; ++i) {
    // Every tenth round uses random bytes, 6000 of the 60000; the other rounds mutate one of the
    // seeds, which stays closer to readable input.
    const std::string text = i % 10 == 0 ? mutator.random_bytes(63)
                                         : mutator.mutate(seeds[mutator.below(seeds.size())]);
    if (const auto e = parse_envelope(text)) {
      ++read;
      EXPECT_TRUE(e->event.is_valid()) << text;
      // Whatever was accepted must give an equal envelope after being written and read again, even
      // if the accepted text was spelled differently from what the writer produces.
      EXPECT_EQ(parse_envelope(envelope_json(*e)), e) << text;
    }
  }
  // Without this, a parser that refused everything would pass, because the checks in the loop
  // would never run.
  EXPECT_GT(read, 0);
}

}  // namespace
}  // namespace grazeling_net::envelope
