// The JSON texts peers and services send: the first byte picks the reader, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/strict_json.h"
#include "net/account.h"
#include "net/circle_invite.h"
#include "net/circle_keep.h"
#include "net/envelope.h"
#include "net/pairing.h"
#include "net/records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace gn = grazeling_net;
  // The selector needs one byte; an input of just that byte gives its reader an empty text.
  if (size < 1) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  // Remainders 0 to 7 have their own case and 8 falls to the strict JSON parser: a first byte of
  // 17 goes there, 255 to case 3.
  switch (data[0] % 9) {
    case 0: {
      if (auto record = gn::records::read_wrapped(text)) {
        // A written record that no longer reads also traps, since an empty result differs from the
        // one held.
        if (gn::records::read_wrapped(gn::records::write_record(*record)) != record) __builtin_trap();
      }
      break;
    }
    case 1: {
      // Writing is only exercised here; the text is not read back or compared.
      if (auto envelope = gn::envelope::parse_envelope(text)) {
        (void)gn::envelope::envelope_json(*envelope);
      }
      break;
    }
    case 2: (void)gn::pairing::read_pairing(text); break;
    case 3: (void)gn::pairing::read_reply(text); break;
    case 4: (void)gn::circle::parse_circle_keep(text); break;
    case 5: (void)gn::circle::read_invite_reply(text); break;
    case 6: (void)gn::circle::read_code_text(text); break;
    case 7: (void)gn::account::parse_invite_input(text, "https://example.invalid"); break;
    default: (void)grazeling_core::parse_strict_json(text); break;
  }
  return 0;
}
