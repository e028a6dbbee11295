#include "core/lang/lang.h"

#include "core/lang/language_state.h"

namespace grazeling_core::lang {
namespace {

// Built on first use and never destroyed, so that texts can be translated during static
// destruction and from threads that outlive main.
LanguageState& process_state() {
  static LanguageState* const state =
      new LanguageState(embedded_lang_tables(), &read_process_environment);
  return *state;
}

}  // namespace

void choose_language(std::span<const std::string> tags) {
  process_state().choose(first_matching_slot(tags));
}

void choose_language(std::initializer_list<std::string_view> tags) {
  process_state().choose(first_matching_slot(tags));
}

LanguageSlot current_language_slot() { return process_state().current(); }

std::string tr(std::string_view zh, std::string_view en) { return process_state().tr(zh, en); }

std::string_view ui_language_code() { return process_state().language_code(); }

bool is_right_to_left() { return process_state().is_right_to_left(); }

}  // namespace grazeling_core::lang
