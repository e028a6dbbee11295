/*
 * Checks pairing codes, the JSON form of a Pairing, the error texts and the request loop without
 * any network. FakeService hands pairing_request a closure that records each parsed body and
 * answers from a scripted list of statuses, while FixedRandom stands in for the entropy source. A
 * request test sets up the service and the random source, makes the call, then compares the
 * returned value with the recorded bodies. The closure refers back to its FakeService, so that
 * object has to outlive the call.
 */
#include "net/pairing.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/testing/fixed_random.h"

namespace grazeling_net::pairing {
namespace {

using grazeling_core::testing::FixedRandom;
using transport::HttpResponse;
using transport::TransportError;

const Uuid kSecret = *grazeling_core::parse_uuid("6B29FC40-CA47-4067-B31D-00DD010662DA");

// The code is the value modulo 900000 plus 100000, so it stays within 100000 to 999999 and needs
// no leading zeros.
TEST(PairingCode, IsTheRemainderPlus100000InSixDigits) {
  EXPECT_EQ(pairing_code(0), "100000");
  EXPECT_EQ(pairing_code(900000), "100000");
  EXPECT_EQ(pairing_code(899999), "999999");
  // 6300123 leaves the remainder 123, which gives 100123.
  EXPECT_EQ(pairing_code(900000ull * 7 + 123), "100123");
}

// In memory the expiry includes kExpiresEpochS, but the text counts from that moment: the writer
// subtracts it, giving 0.0 here, and the reader adds it back.
TEST(Pairing, RoundTripsAndWritesExpiresSince2001) {
  const Pairing host{kSecret, "acc", true, "123456", kExpiresEpochS};
  const std::string text = write_pairing(host);
  EXPECT_EQ(text,
            R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"acc","host":true,)"
            R"("invite":"123456","expires":0.0})");
  EXPECT_EQ(read_pairing(text), host);
  // A whole number is accepted for the time, and a missing "invite" is not an error.
  EXPECT_EQ(read_pairing(R"({"secret":"6b29fc40-ca47-4067-b31d-00dd010662da","access":"a",)"
                         R"("host":false,"expires":0})")->expires,
            kExpiresEpochS);
  // The secret may also come without dashes, and null counts the same as an absent optional field.
  EXPECT_EQ(read_pairing(R"({"secret":"6b29fc40ca474067b31d00dd010662da","access":"a",)"
                         R"("host":false,"expires":null,"invite":null})")->expires,
            std::nullopt);
  // Without a code neither "invite" nor "expires" is written.
  const Pairing claimed{kSecret, "acc", false, std::nullopt, std::nullopt};
  EXPECT_EQ(write_pairing(claimed),
            R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"acc","host":false})");
  // The array form, in key order.
  EXPECT_EQ(read_pairing(R"(["6B29FC40-CA47-4067-B31D-00DD010662DA","acc",false])"), claimed);
}

TEST(Pairing, SecretsInEveryStandardFormReadAndAreWrittenUpperCase) {
  for (const char* form : {"6b29fc40-ca47-4067-b31d-00dd010662da",
                           "{6b29fc40-ca47-4067-b31d-00dd010662da}",
                           "urn:uuid:6b29fc40-ca47-4067-b31d-00dd010662da"}) {
    // Doubled braces come out as single ones. The form is passed as an argument, so the braces it
    // may contain are not parsed as format syntax.
    const auto p = read_pairing(fmt::format(R"({{"secret":"{}","access":"a","host":true}})", form));
    ASSERT_TRUE(p.has_value()) << form << ": " << p.error();
    EXPECT_EQ(p->secret, kSecret);
    EXPECT_NE(write_pairing(*p).find("6B29FC40-CA47-4067-B31D-00DD010662DA"), std::string::npos);
  }
}

TEST(Pairing, ReaderErrors) {
  struct Case {
    const char* json;
    const char* error;
  };
  // A bad value is reported with its field name in front, whereas a missing field or a wrong
  // top-level type has no such prefix.
  for (const Case& c : {
           Case{R"({"secret":"x","access":"a","host":true})", "secret: not a UUID"},
           Case{R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","host":true})",
                "missing field `access`"},
           Case{R"("text")", "invalid type: string \"text\", expected struct Pairing"},
           Case{R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"a","host":1})",
                "host: invalid type: integer `1`, expected a boolean"},
       }) {
    const auto p = read_pairing(c.json);
    ASSERT_FALSE(p.has_value()) << c.json;
    EXPECT_EQ(p.error(), c.error) << c.json;
  }
  EXPECT_FALSE(read_pairing(R"({"access":"a","access":"b"})").has_value());
  // The object is complete by itself, so the characters after its closing brace are what must make
  // the read fail.
  EXPECT_FALSE(read_pairing(R"({"secret":"6B29FC40-CA47-4067-B31D-00DD010662DA","access":"a",)"
                            R"("host":true} x)")
                   .has_value());
}

TEST(PairingErrorText, EachErrorHasItsLine) {
  EXPECT_EQ(pairing_error_text({RequestError::Status{404}}), "Invalid, used or expired code.");
  EXPECT_EQ(pairing_error_text({RequestError::Status{429}}), "Please try again in a minute.");
  // Status 0 is also what pairing_request reports for a 200 whose content it refuses, so it needs
  // a text of its own here.
  EXPECT_EQ(pairing_error_text({RequestError::Status{0}}), "Pairing is temporarily unavailable.");
  EXPECT_EQ(pairing_error_text({RequestError::Status{409}}), "Pairing is temporarily unavailable.");
  EXPECT_EQ(pairing_error_text({RequestError::Network{"timed out"}}),
            "Couldn't reach the pairing service. Check your connection and try again.");
  // The debug form escapes quotes inside the message; with true it spreads over several lines and
  // adds a trailing comma.
  EXPECT_EQ(RequestError{RequestError::Network{"a \"b\""}}.debug(), R"(Network("a \"b\""))");
  EXPECT_EQ(RequestError{RequestError::Status{409}}.debug(true), "Status(\n    409,\n)");
}

// A pairing service scripted by a list of statuses; a 200 answers with the request's secret.
struct FakeService {
  // Entry i answers request i. A request beyond the list makes at() throw, so an unexpected extra
  // try cannot go unnoticed.
  std::vector<std::uint16_t> statuses;
  std::vector<nlohmann::json> requests;
  std::string reply_secret;  // when set, answers with this secret instead
  HttpsPost post() {
    return [this](std::string_view, std::uint16_t, std::string_view path, std::string_view headers,
                  std::string_view body) -> std::expected<HttpResponse, TransportError> {
      EXPECT_EQ(path, "/pair");
      EXPECT_EQ(headers, "");
      // The body is stored before the status is looked up, which is why the index is size() - 1.
      requests.push_back(nlohmann::json::parse(body));
      const std::uint16_t status = statuses.at(requests.size() - 1);
      const auto& req = requests.back();
      // The body is just as complete for a 409 as for a 200, so the client has to judge by the
      // status. A claim sends no secret and gets the fixed one.
      nlohmann::json reply = {{"access", "granted"},
                              {"secret", reply_secret.empty()
                                             ? req.value("secret", "6B29FC40-CA47-4067-B31D-00DD010662DA")
                                             : reply_secret}};
      const std::string text = reply.dump();
      return HttpResponse{status, {text.begin(), text.end()}};
    };
  }
};

// FakeService checks the path only; host and port are ignored.
const RelayEndpoint kEndpoint{"pair.test", "/pair", "/v2", 443};

TEST(PairingRequest, ACreateTriesNewCodesWhileTheServiceAnswers409) {
  FakeService service{{409, 409, 409, 200}, {}, {}};
  auto random = FixedRandom::then_stream({});
  const auto p = pairing_request(std::nullopt, kEndpoint, 1000.0, service.post(), random);
  ASSERT_TRUE(p.has_value()) << p.error().debug();
  ASSERT_EQ(service.requests.size(), 4u);
  const auto& last = service.requests.back();
  // The pairing must carry the code of the accepted fourth request, not one of the three refused
  // before it.
  EXPECT_EQ(p->invite, last["code"]);
  EXPECT_EQ(grazeling_core::uuid_text(p->secret), last["secret"]);
  EXPECT_NE(service.requests[0]["code"], last["code"]);
  // A code lasts 300 seconds from the time passed in: 1000 + 300.
  EXPECT_EQ(p->expires, 1300.0);
  EXPECT_TRUE(p->host);
  // Keys in byte order; the room is the secret's pair room.
  EXPECT_EQ(last.dump().find(R"({"action":"create","code":)"), 0u);
  EXPECT_EQ(last["room"],
            seal::derive_room_keys("duo/" + last["secret"].get<std::string>()).room);

  // The fourth 409 is final and is handed to the caller. A fifth try would run past the scripted
  // list.
  FakeService busy{{409, 409, 409, 409}, {}, {}};
  const auto taken = pairing_request(std::nullopt, kEndpoint, 0.0, busy.post(), random);
  EXPECT_EQ(taken.error(), RequestError{RequestError::Status{409}});
}

TEST(PairingRequest, AClaimEndsAtItsFirstAnswer) {
  FakeService service{{409}, {}, {}};
  auto random = FixedRandom::then_stream({});
  // A claim's code comes from the caller, so there is no other one to try after a 409.
  const auto p = pairing_request("123456", kEndpoint, 0.0, service.post(), random);
  EXPECT_EQ(p.error(), RequestError{RequestError::Status{409}});
  EXPECT_EQ(service.requests.size(), 1u);
  // Neither secret nor room is sent, since the claimer learns the secret from the answer.
  EXPECT_EQ(service.requests[0].dump(), R"({"action":"claim","code":"123456"})");

  FakeService ok{{200}, {}, {}};
  const auto claimed = pairing_request("123456", kEndpoint, 0.0, ok.post(), random);
  ASSERT_TRUE(claimed.has_value());
  EXPECT_FALSE(claimed->host);
  EXPECT_EQ(claimed->invite, std::nullopt);
  EXPECT_EQ(claimed->expires, std::nullopt);
}

TEST(PairingRequest, ACreateAnsweredWithAnotherSecretFails) {
  // A create is valid only if its own secret comes back, so this 200 turns into status 0.
  FakeService service{{200}, {}, "00000000-0000-4000-8000-000000000000"};
  auto random = FixedRandom::then_stream({});
  EXPECT_EQ(pairing_request(std::nullopt, kEndpoint, 0.0, service.post(), random).error(),
            RequestError{RequestError::Status{0}});
  // The scripted status is already used up, so the error has to arise before anything is posted.
  auto failing = FixedRandom::failing("no entropy");
  EXPECT_EQ(pairing_request(std::nullopt, kEndpoint, 0.0, service.post(), failing).error(),
            RequestError{RequestError::Network{"no entropy"}});
}

}  // namespace
}  // namespace grazeling_net::pairing
