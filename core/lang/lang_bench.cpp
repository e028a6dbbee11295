/*
 * Times translation lookups that hit a table, miss it, or use the English slot, and the parsing of
 * one whole table. The hit and miss cases share one state that is built once, and none of the
 * states sees a real environment variable.
 */
#include <benchmark/benchmark.h>

#include "core/lang/language_state.h"

namespace grazeling_core::lang {
namespace {

std::optional<std::string> no_environment(std::string_view) { return std::nullopt; }

// A translated slot whose table is the English one: same keys, same sizes.
const LanguageState& german_state() {
  // Static storage lets the lambda below use the array without a capture and keeps it alive as
  // long as the state, which is never deleted.
  static const EmbeddedFile tables[] = {
      {"de.json", *find_embedded(embedded_lang_tables(), "en.json")}};
  static LanguageState* const state = [] {
    auto* s = new LanguageState(tables, &no_environment);
    s->choose(3);
    return s;
  }();
  return *state;
}

void BM_TrTableSlot(benchmark::State& bench) {
  // Fetched before the loop so that building the state is not timed.
  const LanguageState& state = german_state();
  for (auto _ : bench) {
    benchmark::DoNotOptimize(state.tr("桌面被遮住，正在休息", "Desktop is covered — resting"));
  }
}
BENCHMARK(BM_TrTableSlot);

void BM_TrMissingKey(benchmark::State& bench) {
  const LanguageState& state = german_state();
  for (auto _ : bench) benchmark::DoNotOptimize(state.tr("不是键", "Not a key of any table"));
}
BENCHMARK(BM_TrMissingKey);

void BM_TrEnglish(benchmark::State& bench) {
  LanguageState state(embedded_lang_tables(), &no_environment);
  state.choose(kEnglishSlot);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(state.tr("桌面被遮住，正在休息", "Desktop is covered — resting"));
  }
}
BENCHMARK(BM_TrEnglish);

void BM_ParseOneTable(benchmark::State& bench) {
  // The lookup stays outside the loop, leaving only the parse to be measured; en.json must be
  // embedded, as the result is dereferenced unchecked.
  const std::string_view text = *find_embedded(embedded_lang_tables(), "en.json");
  for (auto _ : bench) benchmark::DoNotOptimize(parse_translation_table(text));
}
BENCHMARK(BM_ParseOneTable);

}  // namespace
}  // namespace grazeling_core::lang
