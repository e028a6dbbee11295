#pragma once
// Version-4 UUIDs and their text forms.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/os_random.h"

namespace grazeling_core {

using Uuid = std::array<std::uint8_t, 16>;

// 16 bytes from `source` with the version (4) and variant (RFC 4122) bits set. When the
// source fails the program stops with "could not retrieve random bytes for uuid: " and the
// error.
Uuid new_uuid_v4(RandomSource& source);
Uuid new_uuid_v4();  // from the operating system

// The 36-character form: groups of 8, 4, 4, 4 and 12 upper-case hex digits joined by "-".
std::string uuid_text(const Uuid& id);
// The 32-character form without hyphens, lower-case hex digits.
std::string uuid_simple_lower(const Uuid& id);

// Accepts 32 hex digits, the hyphenated 8-4-4-4-12 form (36), that form in braces (38) and
// behind the prefix "urn:uuid:" (45); hex digits and the prefix in either case.
std::optional<Uuid> parse_uuid(std::string_view text);

}  // namespace grazeling_core
