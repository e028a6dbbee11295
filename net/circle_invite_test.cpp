/*
 * Checks invitation codes from the marked secret to the claimed result, without a network. A
 * scripted service hands out prepared answers and keeps the bodies it was sent, while a fixed
 * random source makes the ids and codes repeatable. The create tests therefore look at both sides:
 * the result the caller gets and what was posted to obtain it.
 */
#include "net/circle_invite.h"

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/lang/lang.h"
#include "core/testing/fixed_random.h"
#include "net/circle_keep.h"
#include "net/seal.h"
#include "net/testing/scripted_post.h"

namespace grazeling_net::circle {
namespace {

using grazeling_core::testing::FixedRandom;
using transport::HttpResponse;
using transport::TransportError;

using ScriptedService = testing::ScriptedPost;

const live::RelayEndpoint kEndpoint{"pair.test", "/pair", "/v2", 443};
// The C at index 14 makes this a pasture's secret. The tests put a 4 in the same place to get a
// pair's.
const Uuid kPastureSecret = *grazeling_core::parse_uuid("6B29FC40-CA47-C067-B31D-00DD010662DA");

TEST(CircleId, IsAVersion4UuidMarkedCAtItsVersionDigit) {
  auto random = FixedRandom::counting(0);
  const Uuid id = new_circle_id(random);
  const std::string text = grazeling_core::uuid_text(id);
  EXPECT_EQ(text[14], 'C');
  EXPECT_EQ(text[19] & 0xFC, '8' & 0xFC);  // the RFC 4122 variant: 8, 9, A or B
  EXPECT_TRUE(is_pasture_secret(id));
  EXPECT_FALSE(is_pasture_secret(*grazeling_core::parse_uuid("6B29FC40-CA47-4067-B31D-00DD010662DA")));
}

TEST(CodeText, SixDigitsWithWhiteSpaceAroundAndNothingElse) {
  EXPECT_EQ(read_code_text("\t123456 "), "123456");
  // The three bytes are U+3000, the ideographic space, which is trimmed too. The literal is split
  // because a hex escape takes in all hex digits that follow and would swallow 654321.
  EXPECT_EQ(read_code_text("\xe3\x80\x80" "654321"), "654321");
  // The last entry is six full-width digits. They take 18 bytes in UTF-8, so the length test
  // already refuses them.
  for (const char* bad : {"12345", "1234567", "123 456", "12345a", "", "１２３４５６"}) {
    EXPECT_FALSE(read_code_text(bad)) << bad;
  }
}

TEST(InviteCode, TheCreateBodyListsItsKeysInByteOrder) {
  // Derived by the same calls as in the body, so the comparison fixes the JSON layout and the
  // room's source text, not the derivation itself.
  const std::string room = seal::derive_room_keys(circle_room_text(kPastureSecret)).room;
  EXPECT_EQ(invite_create_body("123456", kPastureSecret),
            R"({"action":"create","code":"123456","room":")" + room +
                R"(","secret":"6B29FC40-CA47-C067-B31D-00DD010662DA"})");
}

TEST(InviteCode, FourConflictsEndWithStatus409AndThreeThenSuccessKeepTheFourthCode) {
  ScriptedService service;
  for (int i = 0; i < 4; ++i) service.answer(409);
  auto random = FixedRandom::counting(1);
  EXPECT_EQ(request_invite_code(kPastureSecret, kEndpoint, service.post(), random),
            std::unexpected(RequestError{RequestError::Status{409}}));
  // One body for each permitted attempt: the fourth 409 ends the loop without a fifth create.
  EXPECT_EQ(service.bodies.size(), 4u);

  ScriptedService second;
  for (int i = 0; i < 3; ++i) second.answer(409);
  second.answer(200, R"({"access":"acc-9","other":1})");
  auto random2 = FixedRandom::counting(1);
  const auto result = request_invite_code(kPastureSecret, kEndpoint, second.post(), random2);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->access, "acc-9");
  ASSERT_EQ(second.bodies.size(), 4u);
  // The code handed back must be the one in the accepted create, since the three before it were
  // refused.
  EXPECT_NE(second.bodies.back().find("\"code\":\"" + result->code + "\""), std::string::npos);
  // Secret and room are the same in each body, so a difference can come from the code alone.
  EXPECT_NE(second.bodies[0], second.bodies[3]);  // a new code for every attempt
}

TEST(InviteCode, RepliesAndFailuresBecomeTheirRequestErrors) {
  const struct {
    const char* name;
    std::optional<std::uint16_t> status;  // none: the transport fails
    std::string body;
    InviteResult expected;
  } cases[] = {
      {"200 without access", 200, R"({"secret":"x"})",
       std::unexpected(RequestError{RequestError::Status{0}})},
      {"200 with access twice", 200, R"({"access":"a","access":"b"})",
       std::unexpected(RequestError{RequestError::Status{0}})},
      {"the array form", 200, R"(["acc"])", InviteCode{"", "acc"}},
      {"429", 429, "", std::unexpected(RequestError{RequestError::Status{429}})},
      {"no connection", std::nullopt, "", std::unexpected(RequestError{RequestError::Network{"timed out"}})},
  };
  for (const auto& c : cases) {
    ScriptedService service;
    if (c.status) {
      service.answer(*c.status, c.body);
    } else {
      // A failed transport has no status, so the error is queued directly. Its text must come back
      // unchanged inside the Network error.
      service.answers.push_back(std::unexpected(
          TransportError{transport::ErrorKind::Other, "timed out"}));
    }
    auto random = FixedRandom::counting(0);
    auto result = request_invite_code(kPastureSecret, kEndpoint, service.post(), random);
    // The code depends on the random bytes, so it is emptied to equal the expected entry, and just
    // the access value is compared.
    if (result && c.expected) result->code.clear();
    EXPECT_EQ(result, c.expected) << c.name;
  }
  ScriptedService unused;
  auto failing = FixedRandom::failing("no entropy");
  EXPECT_EQ(request_invite_code(kPastureSecret, kEndpoint, unused.post(), failing),
            std::unexpected(RequestError{RequestError::Network{"unexpected situation"}}));
  // The random source is asked before anything is posted, so its failure leaves the service
  // without a request.
  EXPECT_TRUE(unused.bodies.empty());
}

TEST(ClaimCode, TheSecretTellsAPastureFromAPair) {
  ScriptedService service;
  // The secret arrives in lower case and still counts as a pasture's: it is parsed to a UUID, and
  // the text written from that has an upper-case C.
  service.answer(200, R"({"secret":"6b29fc40-ca47-c067-b31d-00dd010662da","access":"acc"})");
  EXPECT_EQ(std::get<ClaimedPasture>(claim_invite_code("123456", kEndpoint, service.post())),
            (ClaimedPasture{"acc", kPastureSecret}));
  EXPECT_EQ(service.bodies[0], R"({"action":"claim","code":"123456"})");

  // Same secret except for the 4 at index 14, so the whole pairing comes back instead of a
  // ClaimedPasture.
  service.answer(200, R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"p"})");
  const auto pair = std::get<Pairing>(claim_invite_code("123456", kEndpoint, service.post()));
  EXPECT_FALSE(pair.host);
  EXPECT_EQ(pair.access, "p");
  EXPECT_FALSE(pair.invite);
  EXPECT_FALSE(pair.expires);

  // A refused claim has no secret to look at; its error is passed on as the third alternative.
  service.answer(404);
  EXPECT_EQ(std::get<RequestError>(claim_invite_code("123456", kEndpoint, service.post())),
            (RequestError{RequestError::Status{404}}));
}

}  // namespace
}  // namespace grazeling_net::circle
