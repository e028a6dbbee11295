/*
 * Checks the crypto functions against published vectors and against each other. The table tests
 * loop over named cases and print the case name on a mismatch; the AEAD tests share one vector
 * from rfc8439_2_8_2(), which they seal, open and damage. Edge cases cover empty input, the
 * longest HKDF output and a sealed text shorter than a tag.
 */
#include "net/crypto.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/testing/hex.h"

namespace grazeling_net::crypto {
namespace {

using testing::bytes_of;
using testing::from_hex;
using testing::to_hex;

struct HmacCase {
  const char* name;
  Bytes key;
  Bytes data;
  std::string mac_hex;  // may be a truncated prefix (RFC 4231 case 5)
};

// Cases 6 and 7 use 131-byte keys, longer than SHA-256's 64-byte block, so HMAC hashes the key
// first; the 4-byte key of case 2 is padded with zeros instead.
TEST(Crypto, HmacSha256MatchesRfc4231) {
  const std::vector<HmacCase> cases = {
      {"case 1: short key", Bytes(20, 0x0b), bytes_of("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"case 2: key shorter than the digest", bytes_of("Jefe"),
       bytes_of("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"case 3: combined key and data of 0xaa/0xdd", Bytes(20, 0xaa), Bytes(50, 0xdd),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"case 4: 25-byte counting key",
       from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"case 5: truncated to 128 bits", Bytes(20, 0x0c), bytes_of("Test With Truncation"),
       "a3b6167473100ee06e0c796c2955552b"},
      {"case 6: key larger than a block", Bytes(131, 0xaa),
       bytes_of("Test Using Larger Than Block-Size Key - Hash Key First"),
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"case 7: key and data larger than a block", Bytes(131, 0xaa),
       bytes_of("This is a test using a larger than block-size key and a larger than "
                "block-size data. The key needs to be hashed before being used by the HMAC "
                "algorithm."),
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    const std::string mac = to_hex(hmac_sha256(c.key, {c.data}));
    // A full entry has 64 hex digits, so substr keeps the whole MAC; the 32 digits of case 5
    // compare its first 16 bytes only.
    EXPECT_EQ(mac.substr(0, c.mac_hex.size()), c.mac_hex) << c.name;
  }
}

TEST(Crypto, HmacOverPartsEqualsHmacOverTheirConcatenation) {
  const Bytes key = bytes_of("key");
  const Bytes a = bytes_of("first half, "), b = bytes_of("second half");
  Bytes whole = a;
  whole.insert(whole.end(), b.begin(), b.end());
  EXPECT_EQ(hmac_sha256(key, {a, b}), hmac_sha256(key, {whole}));
  // An empty view between two parts must add nothing. hkdf_expand depends on this in its first
  // round, where the previous block has length 0.
  EXPECT_EQ(hmac_sha256(key, {a, ByteView{}, b}), hmac_sha256(key, {whole}));
}

TEST(Crypto, Sha256OfAbc) {
  EXPECT_EQ(to_hex(sha256(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// ikm comes before salt here, while hkdf_extract takes the salt first; the inputs share one type,
// so a mix-up still compiles.
struct HkdfCase {
  const char* name;
  Bytes ikm, salt, info;
  std::size_t length;
  std::string prk_hex, okm_hex;
};

// Both ends are included: counting(0x00, 0x0c) gives 13 bytes.
Bytes counting(std::uint8_t from, std::uint8_t to) {
  Bytes out;
  // The int index matters when `to` is 0xff, as in HKDF case 2: a uint8_t would wrap from 255 to 0
  // and the loop would not end.
  for (int b = from; b <= to; ++b) out.push_back(static_cast<std::uint8_t>(b));
  return out;
}

TEST(Crypto, HkdfMatchesRfc5869) {
  const std::vector<HkdfCase> cases = {
      {"case 1: basic", Bytes(22, 0x0b), counting(0x00, 0x0c), counting(0xf0, 0xf9), 42,
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
      {"case 2: longer inputs and outputs", counting(0x00, 0x4f), counting(0x60, 0xaf),
       counting(0xb0, 0xff), 82,
       "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
       "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c"
       "59045a99cac7827271cb41c65e590e09da3275600c2f09b8367793a9aca3db71"
       "cc30c58179ec3e87c14c01d5c1f3434f1d87"},
      {"case 3: empty salt and info", Bytes(22, 0x0b), {}, {}, 42,
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
  };
  for (const auto& c : cases) {
    const Digest prk = hkdf_extract(c.salt, c.ikm);
    EXPECT_EQ(to_hex(prk), c.prk_hex) << c.name;
    const auto okm = hkdf_expand(prk, c.info, c.length);
    ASSERT_TRUE(okm) << c.name;
    EXPECT_EQ(to_hex(*okm), c.okm_hex) << c.name;
  }
}

TEST(Crypto, HkdfExpandStopsAt255Blocks) {
  const Digest prk = hkdf_extract({}, bytes_of("ikm"));
  // 8160 bytes use blocks 1 to 255 in full; one byte more would need a 256th, which the one-byte
  // counter cannot number.
  EXPECT_TRUE(hkdf_expand(prk, {}, 255 * 32));
  EXPECT_FALSE(hkdf_expand(prk, {}, 255 * 32 + 1));
  // Length 0 is a success with no bytes, not a refusal.
  EXPECT_EQ(hkdf_expand(prk, {}, 0)->size(), 0u);
}

struct AeadVector {
  AeadKey key;
  Nonce nonce;
  Bytes aad, plaintext, sealed;
};

AeadVector rfc8439_2_8_2() {
  AeadVector v;
  const Bytes key = counting(0x80, 0x9f);
  // std::copy does not check the target's size: 0x80 to 0x9f gives exactly the 32 key bytes, and
  // the nonce text gives 4 + 8 = 12.
  std::copy(key.begin(), key.end(), v.key.begin());
  const Bytes nonce = from_hex("07000000 4041424344454647");
  std::copy(nonce.begin(), nonce.end(), v.nonce.begin());
  v.aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  v.plaintext = bytes_of(
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.");
  v.sealed = from_hex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d6"
      "3dbea45e8ca9671282fafb69da92728b1a71de0a9e060b2905d6a5b67ecd3b36"
      "92ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc"
      "3ff4def08e4b7a9de576d26586cec64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");
  return v;
}

TEST(Crypto, AeadSealMatchesRfc8439Section282) {
  const AeadVector v = rfc8439_2_8_2();
  const auto sealed = aead_seal(v.key, v.nonce, v.aad, v.plaintext);
  ASSERT_TRUE(sealed);
  EXPECT_EQ(to_hex(*sealed), to_hex(v.sealed));
}

TEST(Crypto, AeadOpenMatchesRfc8439Section282) {
  const AeadVector v = rfc8439_2_8_2();
  const auto opened = aead_open(v.key, v.nonce, v.aad, v.sealed);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, v.plaintext);
}

TEST(Crypto, AeadOpenRejectsAnyChangedBitAndOtherAad) {
  const AeadVector v = rfc8439_2_8_2();
  // 114 ciphertext bytes and 16 tag bytes make 130, so 1040 flips are tried, each on a fresh copy.
  // Bit 13, for example, is in byte 1 with mask 1 << 5.
  for (std::size_t bit = 0; bit < v.sealed.size() * 8; ++bit) {
    Bytes flipped = v.sealed;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    EXPECT_FALSE(aead_open(v.key, v.nonce, v.aad, flipped)) << "bit " << bit;
  }
  EXPECT_FALSE(aead_open(v.key, v.nonce, {}, v.sealed));
  // 15 bytes are one short of a tag, so this is refused before a cipher is opened.
  EXPECT_FALSE(aead_open(v.key, v.nonce, v.aad, ByteView(v.sealed).first(15)));
}

TEST(Crypto, AeadEmptyPlaintextIsATagOnly) {
  const AeadVector v = rfc8439_2_8_2();
  // With both inputs empty, aead_seal skips the authenticate and encrypt calls and still asks for
  // a tag.
  const auto sealed = aead_seal(v.key, v.nonce, {}, {});
  ASSERT_TRUE(sealed);
  EXPECT_EQ(sealed->size(), kAeadTagBytes);
  const auto opened = aead_open(v.key, v.nonce, {}, *sealed);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(opened->empty());
}

}  // namespace
}  // namespace grazeling_net::crypto
