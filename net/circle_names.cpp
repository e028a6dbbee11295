/*
 * Makes the keys, ids and texts a shared pasture needs from plain inputs; the one piece of shared
 * state is the member set, read under its own lock.
 */
#include "net/circle_names.h"

#include <fmt/format.h>

#include "core/lang/lang.h"
#include "core/uuid.h"
#include "core/white_space.h"
#include "net/crypto.h"

namespace grazeling_net::circle {

std::string keep_key(char letter, std::string_view path) {
  const auto digest = crypto::sha256(
      crypto::ByteView(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
  std::string key(1, letter);
  // Two digits for each of 12 bytes, zero-padded so that byte 0x0a gives 0a and the key keeps its
  // 25 characters.
  for (std::size_t i = 0; i < 12; ++i) key += fmt::format("{:02x}", digest[i]);
  return key;
}

std::string cut_name(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t count = 0; count < kMaxNameChars && at < text.size(); ++count) {
    char32_t c = 0;
    const std::size_t n = grazeling_core::decode_utf8(text, at, c);
    // Moving at least one byte on keeps the loop going past malformed text.
    at += n == 0 ? 1 : n;  // a stray byte counts as one
  }
  return std::string(text.substr(0, at));
}

std::string random_uuid_text(grazeling_core::RandomSource& random) {
  // The version digit is the 13th hex digit, so these 12 come before it and are all random.
  return "p-" + grazeling_core::uuid_simple_lower(grazeling_core::new_uuid_v4(random)).substr(0, 12);
}

std::string random_uuid_text() { return random_uuid_text(grazeling_core::os_random_source()); }

bool names_contain(const MemberIdSet& set, std::string_view id) {
  std::lock_guard lock(set.mutex);
  return set.ids.find(std::string(id)) != set.ids.end();
}

std::string circle_status_text(bool in_pasture, const live::LinkStatus& status, bool paused) {
  using grazeling_core::lang::tr;
  if (!in_pasture) return {};
  // Order decides: a ready link reads as connected even when paused or holding an old error.
  if (status.ready) return tr("已连接", "Connected");
  if (paused) return tr("已暂停", "Paused");
  if (!status.last_error) return tr("连接中…", "Connecting…");
  return tr("连接中断，正在重试…", "Reconnecting…");
}

}  // namespace grazeling_net::circle
