#pragma once
// Deterministic mutations of valid inputs, for the readers' fuzz loops.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace grazeling_core::testing {

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : rng_(seed) {}

  // One to four edits: flip a bit, overwrite a byte (often with a JSON-meaningful one),
  // insert or erase bytes, duplicate or truncate a stretch.
  std::string mutate(std::string s) {
    const int edits = 1 + static_cast<int>(below(4));
    for (int i = 0; i < edits; ++i) edit(s);
    return s;
  }

  std::string random_bytes(std::size_t max_len) {
    std::string s(below(max_len + 1), '\0');
    for (char& c : s) c = static_cast<char>(below(256));
    return s;
  }

  std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  void edit(std::string& s) {
    static constexpr char kInteresting[] = "{}[]\",:-0179eE.\\ nt\xFF\x00";
    const std::size_t pos = s.empty() ? 0 : below(s.size());
    switch (below(7)) {
      case 0:
        if (!s.empty()) s[pos] = static_cast<char>(s[pos] ^ (1 << below(8)));
        break;
      case 1:
        if (!s.empty()) s[pos] = kInteresting[below(sizeof kInteresting - 1)];
        break;
      case 2:
        s.insert(pos, 1, static_cast<char>(below(256)));
        break;
      case 3:
        if (!s.empty()) s.erase(pos, 1 + below(8));
        break;
      case 4: {
        if (s.empty()) break;
        const std::size_t len = 1 + below(std::min<std::size_t>(16, s.size() - pos));
        s.insert(below(s.size() + 1), s.substr(pos, len));
        break;
      }
      case 5:
        s.resize(pos);
        break;
      default:
        if (!s.empty()) s[pos] = static_cast<char>(below(256));
        break;
    }
  }

  std::mt19937_64 rng_;
};

}  // namespace grazeling_core::testing
