/*
 * Turns a Record into compact text of the form {"circle":{...}} and back. write_record picks the
 * tag word by the variant's index and hands member and nudge bodies to write_member and
 * write_nudge. Reading goes the other way: read_wrapped parses and unwraps the text, read_record
 * finds the tag, and read_member or read_nudge check shape and types before read_record applies
 * the id limit. A failure at any step gives nothing for the whole record, not a partly filled one.
 * No state is kept between calls.
 */
#include "net/records.h"

#include <array>
#include <cmath>

#include "core/json_read.h"
#include "core/mood_json.h"
#include "core/strict_json.h"
#include "net/json_fields.h"

namespace grazeling_net::records {
namespace {

using json::Fields;
using json::Json;

// The position links a word to the variant: write_record indexes this array with value.index(),
// and read_record switches on the position it finds. "info" is 2 here, the third alternative in
// Record and case 2 below, so all three must change together.
constexpr std::array<std::string_view, 5> kTags = {"member", "nudge", "info", "left", "closed"};
constexpr std::array<std::string_view, 1> kWrapperKeys = {"circle"};
// read_member fetches by position, so 4 means timeZone and 6 outfit, and the array form of a
// member lists its values in this same order. Inserting a key in the middle would shift them.
constexpr std::array<std::string_view, 8> kMemberKeys = {
    "id", "name", "mood", "presence", "timeZone", "updated", "outfit", "flower"};
constexpr std::array<std::string_view, 4> kNudgeKeys = {"id", "from", "to", "at"};
constexpr std::array<std::string_view, 3> kInfoKeys = {"owner", "title", "created"};
constexpr std::array<std::string_view, 1> kByKeys = {"by"};
// Received records arrive inside relay payloads of at most 1124 bytes; this only bounds
// pathological nesting inside keys a record does not know.
constexpr std::size_t kMaxDepth = 128;

// Counts bytes, not characters: 22 characters of three bytes each make 66 and are refused, while
// 21 make 63 and pass.
bool id_ok(const std::string& id) { return !id.empty() && id.size() <= kMaxIdBytes; }

// Records also take a one-key enumeration object whose value is an empty object, which the
// shared reader does not: that value is read as null.
Json normalised_word(const Json& v) {
  // {"tired":{}} becomes {"tired":null}, while {"tired":1} or a two-key object goes on unchanged
  // for the shared reader to judge. The size test comes before begin(), which must not be
  // dereferenced on an empty object.
  if (v.is_object() && v.size() == 1 && v.begin().value().is_object() &&
      v.begin().value().empty()) {
    return Json{{v.begin().key(), nullptr}};
  }
  return v;
}

// Required text fields of `f` at the given indexes, in order.
template <std::size_t N>
std::optional<std::array<std::string, N>> texts(const Fields& f,
                                                const std::array<std::size_t, N>& at) {
  std::array<std::string, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    const Json* v = f.get(at[i]);
    if (!v) return std::nullopt;
    auto text = grazeling_core::read_json_string(*v);
    if (!text) return std::nullopt;
    out[i] = std::move(*text);
  }
  return out;
}

std::optional<double> required_number(const Fields& f, std::size_t at) {
  const Json* v = f.get(at);
  if (!v) return std::nullopt;
  const auto n = grazeling_core::read_json_f64(*v);
  if (!n) return std::nullopt;
  return *n;
}

std::optional<std::string> read_by(const Json& body) {
  const auto f = Fields::of(body, kByKeys, 1);
  if (!f) return std::nullopt;
  const auto by = texts<1>(*f, {0});
  if (!by || !id_ok((*by)[0])) return std::nullopt;
  return (*by)[0];
}

// A tagged record: an object holding "kind" among the variant's keys, or an array of the tag
// word followed by the variant's values.
std::optional<Record> read_record(const Json& v) {
  const Json* kind = nullptr;
  Json body;  // the variant's own keys, or its values in order
  if (v.is_object()) {
    const auto it = v.find("kind");
    if (it == v.end()) return std::nullopt;
    kind = &*it;
  } else if (v.is_array() && !v.empty()) {
    kind = &v[0];
    // ["info","a","t",5] gives the body ["a","t",5], so the cases below can read both forms
    // through the same key lists.
    body = Json::array();
    for (std::size_t i = 1; i < v.size(); ++i) body.push_back(v[i]);
  } else {
    return std::nullopt;
  }
  if (!kind->is_string()) return std::nullopt;
  // The array size, 5, stands for no match and falls to the default case, which refuses the
  // record.
  std::size_t tag = kTags.size();
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    if (kTags[i] == kind->get_ref<const std::string&>()) tag = i;
  }
  const Json& fields = v.is_object() ? v : body;
  switch (tag) {
    case 0:
    case 1: {
      const std::string_view key = kTags[tag];
      // Member and nudge keep their fields one level down: under a key equal to the tag in an
      // object, or as the single value after the tag in an array. Still null after the search
      // means neither was found.
      const Json* inner = nullptr;
      if (fields.is_object()) {
        const auto it = fields.find(key);
        if (it != fields.end()) inner = &*it;
      } else if (fields.size() == 1) {
        inner = &fields[0];
      }
      if (inner == nullptr) return std::nullopt;
      if (tag == 0) {
        auto member = read_member(*inner);
        // read_member does not look at the id's length, so the limit is applied here. A non-finite
        // time is refused because the writer could only put null in its place.
        if (!member || !id_ok(member->id) || !std::isfinite(member->updated)) return std::nullopt;
        return Record{Record::Member{std::move(*member)}};
      }
      auto nudge = read_nudge(*inner);
      // nudge->id has no length rule, so a nudge with an empty id still reads.
      if (!nudge || !id_ok(nudge->from) || !id_ok(nudge->to) || !std::isfinite(nudge->at)) {
        return std::nullopt;
      }
      return Record{Record::Nudge{std::move(*nudge)}};
    }
    case 2: {
      const auto f = Fields::of(fields, kInfoKeys, 3);
      if (!f) return std::nullopt;
      auto t = texts<2>(*f, {0, 1});
      const auto created = required_number(*f, 2);
      if (!t || !created || !id_ok((*t)[0])) return std::nullopt;
      return Record{Record::Info{std::move((*t)[0]), std::move((*t)[1]), *created}};
    }
    case 3:
    case 4: {
      auto by = read_by(fields);
      if (!by) return std::nullopt;
      if (tag == 3) return Record{Record::Left{std::move(*by)}};
      return Record{Record::Closed{std::move(*by)}};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

void write_member(json::JsonWriter& out, const CircleMember& m) {
  out.begin_object();
  out.key("id").string(m.id);
  out.key("name").string(m.name);
  out.key("mood").string(grazeling_core::json_name(m.mood));
  out.key("presence").string(grazeling_core::json_name(m.presence));
  out.key("timeZone").string(m.timeZone);
  out.key("updated").number(m.updated);
  // An absent outfit or flower leaves its key out instead of writing null.
  if (m.outfit) {
    std::string outfit;
    grazeling_core::append_outfit_json(outfit, *m.outfit);
    out.key("outfit").raw(outfit);
  }
  if (m.flower) out.key("flower").integer(*m.flower);
  out.end_object();
}

void write_nudge(json::JsonWriter& out, const CircleNudge& n) {
  out.begin_object();
  out.key("id").string(n.id);
  out.key("from").string(n.from);
  out.key("to").string(n.to);
  out.key("at").number(n.at);
  out.end_object();
}

std::optional<CircleMember> read_member(const Json& v) {
  const auto f = Fields::of(v, kMemberKeys, 6);
  if (!f) return std::nullopt;
  auto t = texts<3>(*f, {0, 1, 4});
  const Json* mood = f->get(2);
  const Json* presence = f->get(3);
  const auto updated = required_number(*f, 5);
  if (!t || !mood || !presence || !updated) return std::nullopt;
  const auto mood_value = grazeling_core::read_mood_json(normalised_word(*mood));
  const auto presence_value = grazeling_core::read_presence_json(normalised_word(*presence));
  if (!mood_value || !presence_value) return std::nullopt;
  CircleMember m;
  m.id = std::move((*t)[0]);
  m.name = std::move((*t)[1]);
  m.timeZone = std::move((*t)[2]);
  m.mood = *mood_value;
  m.presence = *presence_value;
  m.updated = *updated;
  // Optional does not mean lenient: a missing outfit leaves the field empty, but one that is there
  // and does not read refuses the whole member. The flower below follows the same rule, so 3 is
  // kept, and 300, too large for eight bits, refuses the member.
  if (const Json* outfit = f->get(6)) {
    const auto value = grazeling_core::read_outfit_json(*outfit);
    if (!value) return std::nullopt;
    m.outfit = *value;
  }
  if (const Json* flower = f->get(7)) {
    const auto value = grazeling_core::read_json_u8(*flower);
    if (!value) return std::nullopt;
    m.flower = *value;
  }
  return m;
}

std::optional<CircleNudge> read_nudge(const Json& v) {
  const auto f = Fields::of(v, kNudgeKeys, 4);
  if (!f) return std::nullopt;
  auto t = texts<3>(*f, {0, 1, 2});
  const auto at = required_number(*f, 3);
  if (!t || !at) return std::nullopt;
  return CircleNudge{std::move((*t)[0]), std::move((*t)[1]), std::move((*t)[2]), *at};
}

std::string write_record(const Record& record) {
  json::JsonWriter out;
  out.begin_object().key("circle").begin_object();
  out.key("kind").string(kTags[record.value.index()]);
  std::visit(
      [&out](const auto& r) {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, Record::Member>) {
          out.key("member");
          write_member(out, r.member);
        } else if constexpr (std::is_same_v<T, Record::Nudge>) {
          out.key("nudge");
          write_nudge(out, r.nudge);
        } else if constexpr (std::is_same_v<T, Record::Info>) {
          out.key("owner").string(r.owner).key("title").string(r.title);
          out.key("created").number(r.created);
        } else {
          out.key("by").string(r.by);
        }
      },
      record.value);
  out.end_object().end_object();
  return out.take();
}

std::optional<Record> read_wrapped(std::string_view text) {
  auto parsed = grazeling_core::parse_strict_json(text, {.max_depth = kMaxDepth});
  if (!parsed) return std::nullopt;
  const auto wrapper = Fields::of(*parsed, kWrapperKeys, 1);
  if (!wrapper) return std::nullopt;
  const Json* record = wrapper->get(0);
  if (!record) return std::nullopt;
  return read_record(*record);
}

std::optional<Record> read_wrapped(std::span<const std::uint8_t> bytes) {
  // The view borrows the bytes for the length of the call; the strings in the returned record are
  // its own copies.
  return read_wrapped(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace grazeling_net::records
