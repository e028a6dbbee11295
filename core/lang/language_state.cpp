/*
 * Turns a pair of Chinese and English texts into the one to show for the current language slot. A
 * slot set through choose wins; without one, LANG is read once and the resulting slot is kept. For
 * languages other than these two, table parses the slot's embedded JSON on first use and keeps the
 * map. Both lazy steps sit behind once flags, so const calls from several threads share one
 * result.
 */
#include "core/lang/language_state.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/log.h"

namespace grazeling_core::lang {
namespace {

constexpr std::string_view kLogTarget = "grazeling_core::lang";
// These two must equal the positions of he and ar in kLanguageTags, since is_right_to_left
// compares slot numbers and not tags.
constexpr LanguageSlot kHebrewSlot = 29;
constexpr LanguageSlot kArabicSlot = 30;

[[noreturn]] void stop_on_invalid_table(std::string_view file, const std::string& error) {
  log::error(kLogTarget, "{}: {} ({})", kInvalidTableMessage, error, file);
  log::flush();
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(kInvalidTableMessage.size()),
               kInvalidTableMessage.data(), error.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Only a span is kept, so the caller's table array must outlive this object.
LanguageState::LanguageState(std::span<const EmbeddedFile> tables,
                             EnvironmentReader read_environment)
    : tables_(tables), read_environment_(std::move(read_environment)) {}

void LanguageState::choose(LanguageSlot slot) {
  chosen_.store(slot < kLanguageSlotCount ? slot : kEnglishSlot, std::memory_order_relaxed);
}

LanguageSlot LanguageState::current() const {
  const int chosen = chosen_.load(std::memory_order_relaxed);
  // Checked first on each call, so a later choose still wins over a default already taken from
  // LANG.
  if (chosen != kNotChosen) return static_cast<LanguageSlot>(chosen);
  std::call_once(default_once_, [this] {
    const std::optional<std::string> lang = read_environment_("LANG");
    default_slot_ = lang ? match_language_tag(*lang).value_or(kEnglishSlot) : kEnglishSlot;
  });
  return default_slot_;
}

const TranslationMap& LanguageState::table(LanguageSlot slot) const {
  // One flag per slot: loading one language does not block another. The map is not changed
  // afterwards, so the returned reference stays valid while this object lives.
  std::call_once(table_once_[slot], [this, slot] {
    const std::string file = std::string(table_tag(slot)) + ".json";
    // Every slot ships a table; a build without one simply shows English.
    const std::optional<std::string_view> text = find_embedded(tables_, file);
    if (text) {
      std::expected<TranslationMap, std::string> parsed = parse_translation_table(*text);
      if (!parsed) stop_on_invalid_table(file, parsed.error());
      table_maps_[slot] = std::move(*parsed);
    }
    tables_parsed_.fetch_add(1);
  });
  return table_maps_[slot];
}

std::string LanguageState::tr(std::string_view zh, std::string_view en) const {
  const LanguageSlot slot = current();
  if (slot == kEnglishSlot) return std::string(en);
  if (slot == kSimplifiedChineseSlot) return std::string(zh);
  const TranslationMap& map = table(slot);
  const auto found = map.find(en);
  return found != map.end() ? found->second : std::string(en);
}

std::string_view LanguageState::language_code() const { return kLanguageTags[current()]; }

bool LanguageState::is_right_to_left() const {
  const LanguageSlot slot = current();
  return slot == kHebrewSlot || slot == kArabicSlot;
}

}  // namespace grazeling_core::lang
