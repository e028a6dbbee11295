/*
 * Builds the head of a POST request and turns the bytes of a response into a status and a body.
 * parse_response keeps no state between calls: the caller passes everything received so far, gets
 * nothing while the response is incomplete, and calls again with a longer buffer.
 * parse_response_head lets Beast judge the syntax of the head, after neutralise_framing_fields has
 * hidden the headers that would make Beast frame the body itself. The body is then cut out here by
 * chunked coding, by length, by status or by the end of the stream, tried in that order.
 */
#include "net/transport.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <system_error>

#include <boost/beast/http/basic_parser.hpp>
#include <fmt/format.h>

#include "core/lang/environment.h"

namespace grazeling_net::transport {
namespace {

namespace http = boost::beast::http;
using boost::system::error_code;

// Gives the header limit an error text of its own, so that it leaves through the same error_code
// path as Beast's failures and ends up in TransportError::text.
class TooManyHeadersCategory : public boost::system::error_category {
 public:
  const char* name() const noexcept override { return "grazeling.http"; }
  std::string message(int) const override { return "too many headers"; }
};

error_code too_many_headers() {
  // An error_code keeps a pointer to its category, and categories compare by address, so one
  // object must outlive the codes made from it.
  static const TooManyHeadersCategory category;
  return {1, category};
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, and a plain char above 0x7f
           // can be negative, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  // Without this an all-blank text would reach substr with npos, which throws.
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The status line and header lines only: the body is framed by our own rules below, which
// differ from the parser's (a malformed Content-Length counts as absent instead of failing).
class HeadParser : public http::basic_parser<false> {
 public:
  std::uint16_t status = 0;
  std::vector<Header> headers;
  bool head_done = false;
  // The bytes the parser saw, so names renamed on the way in can be read back as sent.
  std::string_view original;
  const char* fed = nullptr;

 private:
  // The base class declares the request callback as pure virtual for responses too, so it has to
  // be defined.
  void on_request_impl(http::verb, boost::beast::string_view, boost::beast::string_view, int,
                       error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_response_impl(int code, boost::beast::string_view, int, error_code& ec) override {
    status = static_cast<std::uint16_t>(code);
    ec = {};
  }
  // `name` points into the altered copy that was fed, so its offset from `fed` is looked up in
  // `original`. After the status line "HTTP/1.1 200 OK" the first name starts at 17;
  // "xontent-Length" fed there is stored as "Content-Length". This works because both texts have
  // the same layout.
  void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                     error_code& ec) override {
    // The 32nd line is still stored; the 33rd stops the parse with an error.
    if (headers.size() == kMaxHeaderLines) {
      ec = too_many_headers();
      return;
    }
    const auto offset = static_cast<std::size_t>(name.data() - fed);
    headers.push_back({std::string(original.substr(offset, name.size())), std::string(value)});
    ec = {};
  }
  void on_header_impl(error_code& ec) override {
    head_done = true;
    ec = {};
  }
  // From here on the callbacks have nothing to record but are pure virtual in the base. The two
  // body callbacks report their bytes as consumed.
  void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code& ec) override {
    ec = {};
  }
  std::size_t on_body_impl(boost::beast::string_view body, error_code& ec) override {
    ec = {};
    return body.size();
  }
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, error_code& ec) override {
    ec = {};
  }
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                                 error_code& ec) override {
    ec = {};
    return body.size();
  }
  void on_finish_impl(error_code& ec) override { ec = {}; }
};

// The parser gives these fields meanings of its own and refuses values that our framing
// rules accept, so it is shown them under a neutral name of the same length.
constexpr std::array<std::string_view, 5> kFramingFields = {
    "content-length", "transfer-encoding", "connection", "proxy-connection", "upgrade"};

// Overwrites one byte at the start of such a line, which keeps the offsets and the length:
// "Upgrade: x" becomes "xpgrade: x". HeadParser relies on that to read the real name back.
void neutralise_framing_fields(std::string& head) {
  std::size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const std::size_t start = line + 2;
    const std::size_t end = head.find("\r\n", start);
    const std::size_t colon = head.find(':', start);
    // A colon past the end of this line belongs to a later one, so this line has no name to
    // compare.
    if (colon != std::string::npos && (end == std::string::npos || colon < end)) {
      const std::string_view name = trim(std::string_view(head).substr(start, colon - start));
      for (const auto field : kFramingFields) {
        if (iequals(name, field)) {
          head[start] = 'x';
          break;
        }
      }
    }
    line = end;
  }
}

// "+"? hex-or-decimal digits, within 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text, int base) {
  // from_chars takes no plus sign, so one is dropped first; a lone "+" then leaves nothing and is
  // no number.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Stopping early means trailing text: "5x" stops after the 5 and is refused whole, not read as
  // 5.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The chunked body, or nothing while it is incomplete.
std::optional<std::vector<std::uint8_t>> decode_chunks(std::string_view raw) {
  std::vector<std::uint8_t> body;
  while (true) {
    if (raw.size() < 2) return std::nullopt;
    const std::size_t line_end = raw.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    std::string_view line = raw.substr(0, line_end);
    if (!grazeling_core::lang::is_valid_utf8(line)) return std::nullopt;
    // An extension is cut off at the semicolon: "1a;ext=1" leaves "1a", which base 16 reads as 26.
    line = trim(line.substr(0, line.find(';')));
    const auto size = read_number(line, 16);
    // An unreadable size gives the same answer as a missing one, so the caller sees an incomplete
    // response, not a malformed one.
    if (!size) return std::nullopt;
    // The zero chunk ends the body at once; trailer lines and the last empty line are not waited
    // for.
    if (*size == 0) return body;
    raw.remove_prefix(line_end + 2);
    // Written so that a size near 2^64 cannot wrap: it simply does not fit.
    if (raw.size() < 2 || raw.size() - 2 < *size) return std::nullopt;
    body.insert(body.end(), raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(*size));
    // Steps over the data and the two bytes after it, which the size check above has shown to be
    // there.
    raw.remove_prefix(static_cast<std::size_t>(*size) + 2);
  }
}

}  // namespace

TransportError transport_error(ErrorKind kind, std::string text) {
  return TransportError{kind, std::move(text), 0};
}

std::string host_value(std::string_view host, std::uint16_t port) {
  if (port == 443) return std::string(host);
  return fmt::format("{}:{}", host, port);
}

std::string request_head(std::string_view host, std::uint16_t port, std::string_view path,
                         std::string_view headers, std::size_t body_length) {
  return fmt::format(
      "POST {} HTTP/1.1\r\nHost: {}\r\nUser-Agent: Grazeling\r\nAccept: application/json\r\n"
      "{}Content-Type: application/json\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
      path, host_value(host, port), headers, body_length);
}

std::optional<std::string> find_header(std::span<const Header> headers, std::string_view name) {
  for (const Header& header : headers) {
    if (!iequals(header.name, name)) continue;
    // The first header of the name settles the answer, so a later one with a readable value is not
    // tried.
    if (!grazeling_core::lang::is_valid_utf8(header.value)) return std::nullopt;
    std::string value(trim(header.value));
    for (char& c : value) {
      // Just the ASCII letters change, so multi-byte UTF-8 sequences stay intact.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return value;
  }
  return std::nullopt;
}

std::expected<std::optional<ResponseHead>, TransportError> parse_response_head(
    std::string_view bytes) {
  // While the empty line is missing, everything received is fed, so a bad status line fails at
  // once instead of after more reads.
  const std::size_t head_end = bytes.find("\r\n\r\n");
  // Only the head goes to the parser; bare-LF heads are for it to judge.
  std::string head(bytes.substr(0, head_end == std::string_view::npos ? bytes.size() : head_end + 4));
  neutralise_framing_fields(head);

  HeadParser parser;
  parser.original = bytes;
  parser.fed = head.data();
  // Without eager parsing, put stops once the header is done, so `used` is the size of the head
  // and the body starts right there.
  parser.eager(false);
  error_code ec;
  const std::size_t used = parser.put(boost::asio::buffer(head.data(), head.size()), ec);
  if (ec == http::error::need_more) return std::nullopt;
  if (ec) return std::unexpected(transport_error(ErrorKind::InvalidData, ec.message()));
  // A parse that ended without an error but before on_header_impl ran has no complete head either.
  if (!parser.head_done) return std::nullopt;
  return ResponseHead{parser.status, std::move(parser.headers), used};
}

ParseResult parse_response(std::string_view bytes, bool at_end) {
  auto parsed = parse_response_head(bytes);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  if (!*parsed) return std::nullopt;
  const ResponseHead& head = **parsed;
  const std::string_view raw = bytes.substr(head.size);
  HttpResponse response{head.status, {}};

  if (const auto coding = find_header(head.headers, "transfer-encoding");
      coding && coding->find("chunked") != std::string::npos) {
    auto body = decode_chunks(raw);
    // `at_end` makes no difference here: a chunked body that was cut off stays incomplete, and
    // post_json reports it as such.
    if (!body) return std::nullopt;
    response.body = std::move(*body);
    return response;
  }
  if (const auto length_text = find_header(head.headers, "content-length")) {
    // An unreadable length falls through to the rules below, as if the header were absent.
    if (const auto length = read_number(*length_text, 10)) {
      if (raw.size() < *length) return std::nullopt;
      response.body.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(*length));
      return response;
    }
  }
  // Reached without chunks or a usable length. These statuses carry no body, so the head completes
  // them; for others the body runs until the peer closes.
  const std::uint16_t status = response.status;
  if ((status >= 100 && status <= 199) || status == 204 || status == 304) return response;
  if (!at_end) return std::nullopt;
  response.body.assign(raw.begin(), raw.end());
  return response;
}

ParseResult parse_response(std::span<const std::uint8_t> bytes, bool at_end) {
  return parse_response(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), at_end);
}

// Data already received may be a whole response framed by the close, so the caller goes on to
// parse_response with `at_end` set and lets it decide. A timeout fails with or without data.
ReadStep after_read_error(ErrorKind kind, bool have_data) {
  if (kind == ErrorKind::Interrupted) return ReadStep::Retry;
  if (have_data && (kind == ErrorKind::ConnectionReset || kind == ErrorKind::ConnectionAborted ||
                    kind == ErrorKind::UnexpectedEof)) {
    return ReadStep::EndOfStream;
  }
  return ReadStep::Fail;
}

}  // namespace grazeling_net::transport
