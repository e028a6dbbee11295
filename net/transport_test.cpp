/*
 * Checks the platform-free half of the HTTP client: the exact text of the request head, the
 * framing of response bodies, header lookup and the handling of read errors. The framing rules are
 * pinned by a table of whole inputs, then by the prefixes of one chunked response, then by mutated
 * inputs. No socket is opened: parse_response takes the bytes and the end-of-stream flag as plain
 * arguments.
 */
#include "net/transport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/testing/mutate.h"

namespace grazeling_net::transport {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(RequestHead, HostCarriesThePortOnlyOff443) {
  EXPECT_EQ(host_value("example.test", 443), "example.test");
  EXPECT_EQ(host_value("example.test", 8443), "example.test:8443");
}

// Compares the whole head, so the order of the lines counts as well. The second case passes its
// lines in the order B, A to show that they are copied as given and not sorted.
TEST(RequestHead, CallerLinesSitBetweenAcceptAndContentType) {
  EXPECT_EQ(request_head("h.test", 443, "/pair", "", 7),
            "POST /pair HTTP/1.1\r\nHost: h.test\r\nUser-Agent: Grazeling\r\n"
            "Accept: application/json\r\nContent-Type: application/json\r\n"
            "Content-Length: 7\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(request_head("h.test", 9000, "/a", "B: 2\r\nA: 1\r\n", 0),
            "POST /a HTTP/1.1\r\nHost: h.test:9000\r\nUser-Agent: Grazeling\r\n"
            "Accept: application/json\r\nB: 2\r\nA: 1\r\nContent-Type: application/json\r\n"
            "Content-Length: 0\r\nConnection: close\r\n\r\n");
}

// One row of the table, with three possible outcomes. A set `error` means failure, where an empty
// text accepts whatever reason the parser gives; otherwise an unset `body` means that more bytes
// are needed, and a set one, even if empty, is the body of a complete response.
struct ParseCase {
  const char* name;
  std::string input;
  bool at_end;
  // Expected: an error text, else nothing (incomplete) or the body of a complete response.
  std::optional<std::string> error;
  std::optional<std::string> body;
  // Compared for complete responses alone, so rows for the other outcomes leave it out.
  std::uint16_t status = 200;
};

// Makes a head of `count` + 1 header lines, as Content-Length is added to the numbered ones:
// headers(31) has 32, the most that is accepted. The empty line that ends the head is left to the
// caller.
std::string headers(int count) {
  std::string s = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < count; ++i) s += "X-H" + std::to_string(i) + ": v\r\n";
  return s + "Content-Length: 0\r\n";
}

TEST(ParseResponse, FramingTable) {
  // The rows with the largest sizes sit on either side of 64 bits. ffffffffffffffff is 2^64 - 1
  // and can still be read, but adding the two bytes after the chunk would wrap it to 1;
  // 10000000000000000 is 2^64 and cannot be read at all. Both must come out as incomplete.
  const std::vector<ParseCase> cases = {
      {"head not yet complete", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", false, {}, {}},
      {"content length exact", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab", false, {}, "ab"},
      {"bytes past the length are ignored", "HTTP/1.1 201 OK\r\nContent-Length: 1\r\n\r\nabc",
       false, {}, "a", 201},
      {"content length short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nab", false, {}, {}},
      {"content length with a plus", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nabcdefg",
       false, {}, "abcde"},
      {"content length 5x is absent: waits for the end",
       "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nabcdefg", false, {}, {}},
      {"content length 5x is absent: the body runs to the end",
       "HTTP/1.1 200 OK\r\nContent-Length: 5x\r\n\r\nabcdefg", true, {}, "abcdefg"},
      {"a lone plus is absent", "HTTP/1.1 200 OK\r\nContent-Length: +\r\n\r\nxy", true, {}, "xy"},
      {"a length beyond 64 bits is absent",
       "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nxy", true, {}, "xy"},
      {"close framed waits for the end", "HTTP/1.1 200 OK\r\n\r\nhello", false, {}, {}},
      {"close framed at the end", "HTTP/1.1 200 OK\r\n\r\nhello", true, {}, "hello"},
      {"204 completes on the head", "HTTP/1.1 204 No Content\r\n\r\n", false, {}, "", 204},
      {"304 completes on the head", "HTTP/1.1 304 Not Modified\r\n\r\n", false, {}, "", 304},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n",
       false, {}, "abc"},
      {"chunked named in another case",
       "HTTP/1.1 200 OK\r\ntransfer-ENCODING: ChUnKeD\r\n\r\n2\r\nab\r\n0\r\n\r\n", false, {},
       "ab"},
      {"chunked after another coding",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n1\r\nz\r\n0\r\n", false, {},
       "z"},
      {"chunked wins over a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n",
       false, {}, "ab"},
      {"1a with an extension is 26",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;ext=1\r\n"
       "abcdefghijklmnopqrstuvwxyz\r\n0\r\n",
       false, {}, "abcdefghijklmnopqrstuvwxyz"},
      {"0 without the final empty line completes",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n", false, {}, ""},
      {"a chunk not yet all here",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc", true, {}, {}},
      {"a chunk without its two bytes after it",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc", true, {}, {}},
      {"a non-hex size never completes",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", true, {}, {}},
      {"a size near 2^64 is incomplete, not a wrapped length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffff\r\nab\r\n0\r\n\r\n",
       true, {}, {}},
      {"a size past 64 bits is incomplete",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000000000000000\r\nab\r\n", true,
       {}, {}},
      {"32 headers read", headers(31) + "\r\n", false, {}, ""},
      {"33 headers fail", headers(32) + "\r\n", false, "too many headers", {}},
      {"a malformed status line fails", "HTTX/1.1 200 OK\r\n\r\n", false, "", {}},
      {"a request is not a response", "GET / HTTP/1.1\r\n\r\n", false, "", {}},
  };
  for (const ParseCase& c : cases) {
    const auto result = parse_response(c.input, c.at_end);
    if (c.error) {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error().kind, ErrorKind::InvalidData) << c.name;
      EXPECT_FALSE(result.error().text.empty()) << c.name;
      if (!c.error->empty()) {
        EXPECT_EQ(result.error().text, *c.error) << c.name;
      }
      // The checks below read the value, which a failed result does not have.
      continue;
    }
    // The streamed text is evaluated on failure alone, which matters because error() must not be
    // called on a result that holds a value.
    ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
    if (!c.body) {
      EXPECT_FALSE(result->has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(result->has_value()) << c.name;
    EXPECT_EQ((*result)->status, c.status) << c.name;
    EXPECT_EQ((*result)->body, bytes(*c.body)) << c.name;
  }
}

TEST(ParseResponse, EveryPrefixOfACompleteResponseIsIncompleteOrComplete) {
  const std::string full =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nwxyz\r\n2\r\n{}\r\n0\r\n\r\n";
  // The loop stops one byte short of the full text, yet its last two prefixes are complete: they
  // already hold "0\r\n", and the decoder does not wait for the empty line after it. For shorter
  // prefixes it is enough that they are no error.
  for (std::size_t n = 0; n < full.size(); ++n) {
    const auto result = parse_response(std::string_view(full).substr(0, n), false);
    ASSERT_TRUE(result.has_value()) << n;
    if (result->has_value()) {
      EXPECT_EQ((*result)->body, bytes("wxyz{}")) << n;
    }
  }
}

TEST(FindHeader, IgnoresCaseTrimsLowersAndSkipsNonUtf8) {
  // Two entries share a name in different case, so the lookup also shows that the first one wins.
  const std::vector<Header> h = {{"X-Bad", "\xff\xfe"},
                                 {"Content-TYPE", "  Application/JSON \t"},
                                 {"content-type", "text/plain"}};
  EXPECT_EQ(find_header(h, "content-type"), "application/json");
  EXPECT_EQ(find_header(h, "x-bad"), std::nullopt);
  EXPECT_EQ(find_header(h, "missing"), std::nullopt);
  // A length header that is not UTF-8 counts as absent, so the body runs to the end.
  const auto r = parse_response("HTTP/1.1 200 OK\r\nContent-Length: 1\xff\r\n\r\nabc", true);
  ASSERT_TRUE(r.has_value() && r->has_value());
  EXPECT_EQ((*r)->body, bytes("abc"));
}

// The same reset fails without data and ends the stream with it; a timeout fails even with data,
// as the peer may still be sending.
TEST(ReadLoop, ReadErrorsAfterDataEndTheStream) {
  EXPECT_EQ(after_read_error(ErrorKind::Interrupted, false), ReadStep::Retry);
  EXPECT_EQ(after_read_error(ErrorKind::ConnectionReset, false), ReadStep::Fail);
  EXPECT_EQ(after_read_error(ErrorKind::ConnectionReset, true), ReadStep::EndOfStream);
  EXPECT_EQ(after_read_error(ErrorKind::ConnectionAborted, true), ReadStep::EndOfStream);
  EXPECT_EQ(after_read_error(ErrorKind::UnexpectedEof, true), ReadStep::EndOfStream);
  EXPECT_EQ(after_read_error(ErrorKind::TimedOut, true), ReadStep::Fail);
}

TEST(ParseResponse, FuzzedResponsesNeverCrash) {
  const std::vector<std::string> seeds = {
      "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{\"a\"",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;x\r\nabcdefghijklmnopqrstuvwxyz\r\n"
      "3\r\nabc\r\n0\r\n\r\n",
      "HTTP/1.1 404 Not Found\r\nX-A: b\r\n\r\nnot here",
      "HTTP/1.1 204 No Content\r\nContent-Length: +0\r\n\r\n",
  };
  grazeling_core::testing::Mutator mutator(0x243f6a8885a308d3ull);
  int complete = 0, incomplete = 0, failed = 0;
  for (int i = 0; i < 40000; ++i) {
    // One input in ten is random bytes, the others are mutated seeds. As multiples of ten are
    // even, the random inputs are parsed with `at_end` set, while the mutated ones are parsed both
    // ways.
    const std::string input = i % 10 == 0 ? mutator.random_bytes(200)
                                          : mutator.mutate(seeds[mutator.below(seeds.size())]);
    const auto result = parse_response(input, i % 2 == 0);
    if (!result) {
      ++failed;
      EXPECT_EQ(result.error().kind, ErrorKind::InvalidData);
    } else if (result->has_value()) {
      ++complete;
      // Decoding removes framing and adds nothing, so a body cannot be longer than its input.
      EXPECT_LE((*result)->body.size(), input.size());
    } else {
      ++incomplete;
    }
  }
  // Guards the test itself: if the inputs stopped reaching one of the three outcomes, the loop
  // above would pass while checking less.
  EXPECT_GT(complete, 0);
  EXPECT_GT(incomplete, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace grazeling_net::transport
