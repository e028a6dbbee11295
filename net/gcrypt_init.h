#pragma once
// libgcrypt must be set up once per process before its first use.

namespace grazeling_net::crypto {

// Idempotent and thread-safe. Turns off secure memory (nothing here needs locked pages, and its
// warnings would reach stderr) and silences the library's own logging: under Wine its entropy
// gatherer otherwise prints a "diskperf -y" hint on every start.
void ensure_gcrypt();

}  // namespace grazeling_net::crypto
