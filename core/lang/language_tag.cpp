#include <algorithm>
#include <string>
#include <vector>

#include "core/lang/lang.h"

namespace grazeling_core::lang {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> split_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '_' || text[i] == '-') {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The slot tag a tag stands for; the tags with capitals come from the slot table itself.
std::string_view candidate_tag(const std::vector<std::string_view>& parts) {
  const auto has = [&](std::string_view wanted) {
    return std::ranges::find(parts, wanted) != parts.end();
  };
  const std::string_view primary = parts.front();
  if (primary == "zh") {
    // A script outranks a region: zh-Hans-HK is Simplified.
    if (has("hans")) return "zh-Hans";
    if (has("hant") || has("tw") || has("mo") || has("hk")) return "zh-Hant";
    return "zh-Hans";
  }
  if (primary == "pt") return has("br") ? "pt-BR" : "pt-PT";
  if (primary == "fr") return has("ca") ? "fr-CA" : "fr";
  if (primary == "no" || primary == "nn") return "nb";
  if (primary == "iw") return "he";
  return primary;
}

}  // namespace

std::optional<LanguageSlot> match_language_tag(std::string_view tag) {
  // A POSIX locale name carries its encoding and modifier after these: de_DE.UTF-8@euro.
  tag = tag.substr(0, std::min(tag.find('.'), tag.find('@')));
  const std::string lowered = ascii_lower(tag);
  const std::string_view candidate = candidate_tag(split_parts(lowered));
  for (std::size_t slot = 0; slot < kLanguageTags.size(); ++slot) {
    if (kLanguageTags[slot] == candidate) return static_cast<LanguageSlot>(slot);
  }
  return std::nullopt;
}

}  // namespace grazeling_core::lang
