#pragma once
// The state behind the UI language: the chosen slot, the default slot from the environment and
// one lazily parsed table per slot. The program keeps one for the whole process (lang.h); tests
// build their own with tables and an environment of their choosing.
#include <array>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "core/embedded.h"
#include "core/lang/environment.h"
#include "core/lang/lang.h"
#include "core/lang/translation_table.h"

namespace grazeling_core::lang {

// The message an unreadable embedded table stops the program with, before the reader's error.
inline constexpr std::string_view kInvalidTableMessage = "validated embedded locale";

class LanguageState {
 public:
  LanguageState(std::span<const EmbeddedFile> tables, EnvironmentReader read_environment);
  LanguageState(const LanguageState&) = delete;
  LanguageState& operator=(const LanguageState&) = delete;

  // A slot past the last one is taken as English.
  void choose(LanguageSlot slot);
  LanguageSlot current() const;

  std::string tr(std::string_view zh, std::string_view en) const;
  std::string_view language_code() const;
  bool is_right_to_left() const;

  // How many slot tables have been parsed so far.
  std::size_t tables_parsed() const { return tables_parsed_.load(); }

 private:
  const TranslationMap& table(LanguageSlot slot) const;

  std::span<const EmbeddedFile> tables_;
  EnvironmentReader read_environment_;

  // Written once at start by the application; atomic only so that a late write is not a race.
  static constexpr int kNotChosen = -1;
  std::atomic<int> chosen_{kNotChosen};

  mutable std::once_flag default_once_;
  mutable LanguageSlot default_slot_ = kEnglishSlot;

  mutable std::array<std::once_flag, kLanguageSlotCount> table_once_;
  mutable std::array<TranslationMap, kLanguageSlotCount> table_maps_;
  mutable std::atomic<std::size_t> tables_parsed_{0};
};

}  // namespace grazeling_core::lang
