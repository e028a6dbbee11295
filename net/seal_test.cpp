/*
 * Checks sealing from several sides: fixed expected values, key derivation, length limits,
 * tampering, strict Base64 and random edits. Most tests derive keys from one room text, seal with
 * a predictable nonce and then open either the result or a damaged copy. Nonces and random numbers
 * are deterministic, so a failure repeats on the next run.
 */
#include "net/seal.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "net/testing/hex.h"

namespace grazeling_net::seal {
namespace {

using testing::bytes_of;

constexpr std::string_view kRoomText = "circle/3F2504E0-4F89-41D3-9A0C-0305E82C3301";

// Consecutive byte values starting at first, wrapping past 255: 250 gives 250 to 255 and then 0 to
// 5. Different starts give different nonces.
Nonce counting_nonce(std::uint8_t first = 0) {
  Nonce n{};
  for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(first + i);
  return n;
}

bool is_room_id(const std::string& room) {
  return room.size() == kRoomIdChars &&
         room.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Freezes the protocol constants: a change here means peers of older builds can no longer meet.
TEST(Seal, GoldenRoomIdAndSealedText) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  EXPECT_EQ(keys.room, "536c630ba4893c1e7833f29ca2dbeb0fef41b8fec7c921d392c0b85d2557d187");
  EXPECT_EQ(seal_payload(keys, std::string_view("hello, meadow"), counting_nonce()),
            "AAECAwQFBgcICQoLpengokz/FTUNS76Oyfc36UeNfH7ePNwratHqX9I=");
}

TEST(Seal, RoomKeysAreStableAndSensitiveToEveryCharacter) {
  const RoomKeys a = derive_room_keys(kRoomText);
  EXPECT_EQ(a, derive_room_keys(kRoomText));
  EXPECT_TRUE(is_room_id(a.room));
  std::string other(kRoomText);
  // Only the final character changes, yet both the id and the key must differ.
  other.back() = '4';
  const RoomKeys b = derive_room_keys(other);
  EXPECT_NE(a.room, b.room);
  EXPECT_NE(a.payload_key, b.payload_key);
  // The room id and the payload key come from different labels.
  EXPECT_NE(a.room, testing::to_hex(a.payload_key));
}

TEST(Seal, RoomIdKeepsLeadingZeros) {
  bool seen = false;
  // Looks for a room whose id begins with 0, stopping at the first. An encoder that dropped
  // leading zeros would fail the 64-character check on the way.
  for (int i = 0; i < 400 && !seen; ++i) {
    const RoomKeys keys = derive_room_keys("duo/" + std::to_string(i));
    ASSERT_TRUE(is_room_id(keys.room));
    seen = keys.room.front() == '0';
  }
  EXPECT_TRUE(seen);
}

// One plaintext length with the sealed length it must give, and whether open_sealed accepts the
// result.
struct LengthCase {
  const char* name;
  std::size_t plaintext_bytes;
  std::size_t sealed_chars;
  bool opens;
};

TEST(Seal, SealedLengthsAndTheOpenLimit) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  const std::vector<LengthCase> cases = {
      {"empty plaintext is 28 bytes, 40 characters", 0, 40, true},
      {"one byte", 1, 40, true},
      {"1124 bytes fill 1536 characters exactly", 1124, 1536, true},
      {"1125 bytes give 1540 characters, too long to open", 1125, 1540, false},
  };
  // Sealing succeeds in every case; only opening enforces the limit. For 1125 bytes, 1125 + 28 =
  // 1153 bytes need 385 groups of four characters, which makes 1540.
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> plain(c.plaintext_bytes, 0x5a);
    const auto text = seal_payload(keys, plain, counting_nonce());
    ASSERT_TRUE(text) << c.name;
    EXPECT_EQ(text->size(), c.sealed_chars) << c.name;
    const auto opened = open_sealed(keys, *text);
    EXPECT_EQ(opened.has_value(), c.opens) << c.name;
    if (opened) {
      EXPECT_EQ(*opened, plain) << c.name;
    }
  }
  // 28 bytes are nine groups of three and one byte over, so the text ends in two padding
  // characters.
  const auto empty = seal_payload(keys, std::string_view(), counting_nonce());
  EXPECT_TRUE(empty->ends_with("=="));
  EXPECT_NE(empty->find_first_not_of('='), std::string::npos);
  EXPECT_EQ(kMaxPayloadBytes, 1124u);
}

TEST(Seal, AnyChangedBitOrAnotherRoomGivesNothing) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  const auto text = seal_payload(keys, std::string_view("pulse"), counting_nonce());
  ASSERT_TRUE(text);
  const auto wire = grazeling_core::base64_decode(*text);
  ASSERT_TRUE(wire);
  // 33 bytes, so the loop below flips 264 bits one at a time, covering nonce, ciphertext and tag.
  ASSERT_EQ(wire->size(), 5u + kSealOverheadBytes);
  for (std::size_t bit = 0; bit < wire->size() * 8; ++bit) {
    auto flipped = *wire;
    // Bit 13, for example, is bit 5 of byte 1, so the mask is 0x20.
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(open_sealed(keys, grazeling_core::base64_encode(flipped))) << "bit " << bit;
  }
  EXPECT_FALSE(open_sealed(derive_room_keys("circle/other"), *text));
  // The untouched text still opens, so the refusals above come from the changes and not from a bad
  // seal.
  EXPECT_EQ(open_sealed(keys, *text), bytes_of("pulse"));
}

// A sealed text whose Base64 holds both '+' and '/', so the URL-safe rewrite differs.
std::string text_with_both_symbols(const RoomKeys& keys) {
  // Varies only the nonce, which changes the ciphertext and tag until both symbols turn up.
  for (std::uint8_t first = 0;; ++first) {
    auto text = *seal_payload(keys, std::string_view("symbols, too!"), counting_nonce(first));
    if (text.find('+') != std::string::npos && text.find('/') != std::string::npos) return text;
  }
}

TEST(Seal, OnlyCanonicalBase64Opens) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  const std::string text = text_with_both_symbols(keys);
  ASSERT_TRUE(open_sealed(keys, text));
  // 13 bytes of plaintext seal to 41 bytes, which leaves two in the last group and so one padding
  // character. The unpadded and loose-bits cases depend on it.
  ASSERT_TRUE(text.ends_with("="));

  std::string url_safe = text;
  for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;
  std::string line_break = text;
  line_break.insert(20, "\n");
  std::string crlf_at_end = text + "\r\n";
  std::string unpadded = text.substr(0, text.find('='));
  std::string space = " " + text;
  // Moving the last data character by one keeps its data bits but sets a bit that carries none.
  std::string loose_bits = text;
  // This character carries four data bits and two unused ones that are zero, so its alphabet index
  // is a multiple of 4. The next character code is then also the next index: Y becomes Z, and 8
  // becomes 9.
  const std::size_t last_data = text.find('=') - 1;
  ++loose_bits[last_data];

  // Each text breaks one rule. The 36 letters are valid Base64 but decode to 27 bytes, one short
  // of nonce and tag.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"URL-safe alphabet", url_safe},   {"line break inside", line_break},
      {"CR LF at the end", crlf_at_end}, {"padding removed", unpadded},
      {"leading blank", space},          {"non-zero unused bits", loose_bits},
      {"empty text", ""},                {"27 bytes decoded", std::string(36, 'A')},
  };
  for (const auto& [name, bad] : cases) EXPECT_FALSE(open_sealed(keys, bad)) << name;
}

TEST(Seal, TextsOverTheLimitGiveNothing) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  // 1537 is the first length above the limit.
  EXPECT_FALSE(open_sealed(keys, std::string(1537, 'A')));
  EXPECT_FALSE(open_sealed(keys, std::string(4096, 'A')));
}

TEST(Seal, FreshNoncesGiveDifferentTextsThatBothOpen) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  const auto a = seal_payload(keys, std::string_view("same"), counting_nonce(0));
  const auto b = seal_payload(keys, std::string_view("same"), counting_nonce(1));
  ASSERT_TRUE(a && b);
  // The same plaintext and key must not give equal texts, or the relay could tell that a payload
  // was repeated.
  EXPECT_NE(*a, *b);
  EXPECT_EQ(open_sealed(keys, *a), bytes_of("same"));
  EXPECT_EQ(open_sealed(keys, *b), bytes_of("same"));
}

TEST(Seal, FuzzedTextsOpenOnlyWhenUnchanged) {
  const RoomKeys keys = derive_room_keys(kRoomText);
  std::vector<std::string> seeds;
  // Lengths 0 to 2 cover the three possible Base64 endings, and 1124 is the largest that opens.
  // The nonce start is the low byte of the length, so 700 gives 188 and 1124 gives 100.
  for (std::size_t n : {0, 1, 2, 3, 40, 700, 1124}) {
    seeds.push_back(*seal_payload(keys, std::vector<std::uint8_t>(n, 7), counting_nonce(n & 0xff)));
  }
  // State of an xorshift generator. It must not be zero, because the shifts and XORs would then
  // yield zero forever.
  std::uint64_t state = 0x243f6a8885a308d3ull;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=-_ \n";
  for (int i = 0; i < 200000; ++i) {
    const std::string& seed = seeds[next() % seeds.size()];
    std::string text = seed;
    const int edits = 1 + static_cast<int>(next() % 3);
    // An erase can empty the text, and the remainder by its size below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const std::size_t at = next() % text.size();
      switch (next() % 4) {
        case 0: text[at] = kAlphabet[next() % kAlphabet.size()]; break;
        // Removes one to four characters; erase stops at the end of the text if fewer are left.
        case 1: text.erase(at, 1 + next() % 4); break;
        case 2: text.insert(at, 1, kAlphabet[next() % kAlphabet.size()]); break;
        // Any byte value, including ones outside ASCII.
        default: text[at] = static_cast<char>(next() & 0xff); break;
      }
    }
    // Every eighth round discards the edited seed and tries 0 to 79 random characters instead.
    if (i % 8 == 0) {
      text.resize(next() % 80);
      for (char& c : text) c = kAlphabet[next() % kAlphabet.size()];
    }
    if (open_sealed(keys, text)) {
      // Opening isn't a failure in itself: an edit may write the character already there, or a
      // second edit may undo the first. What opens must equal one of the seeds.
      EXPECT_NE(std::find(seeds.begin(), seeds.end(), text), seeds.end()) << text;
    }
  }
}

}  // namespace
}  // namespace grazeling_net::seal
