/*
 * Settles the start-up's choices as plain functions of their inputs, keeping no state between
 * calls. The URL scheme's file check is passed in by the caller. Unusable input mostly falls back
 * to a default (scene 0, "UTC", a standard outfit), while the command line reports it as Quit or
 * Usage. The command built for the URL scheme has the two-argument form that the argument parser
 * demands of a sign-in call.
 */
#include "app/win/ui/app_start.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <charconv>

#include <fmt/format.h>

#include "core/lang/lang.h"
#include "core/mood_json.h"
#include "core/white_space.h"
#include "net/account.h"

namespace grazeling::win::ui {

namespace {

std::optional<std::size_t> find_argument(std::span<const std::string> args,
                                         std::string_view name) {
  const auto it = std::ranges::find(args, name);
  if (it == args.end()) return std::nullopt;
  return static_cast<std::size_t>(it - args.begin());
}

// The whole text has to be a number: for "5s" from_chars stops at the "s", ptr differs from end
// and the text is refused.
std::optional<double> parse_seconds(const std::string& text) {
  double value = 0.0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end) return std::nullopt;
  // from_chars also reads "inf" and "nan", which pass the check above.
  if (!std::isfinite(value) || value <= 0.0) return std::nullopt;
  return value;
}

}  // namespace

AppArguments parse_app_arguments(std::span<const std::string> args) {
  std::optional<std::string> signin;
  // Counts only as the first of exactly two arguments, so a link followed by "--ci d" quits here
  // and never reaches the measurement options.
  if (!args.empty() && args[0] == "--signin") {
    if (args.size() != 2 || !grazeling_net::account::parse_signin_callback(args[1])) {
      return {AppArguments::Quit{}};
    }
    signin = args[1];
  }
  if (const auto ci = find_argument(args, "--ci")) {
    const std::size_t at = *ci + 1;
    // An option in the folder's place means the folder was left out: "--ci --ci-seconds 5" is a
    // usage error, while a folder named "-" passes.
    if (at >= args.size() || (args[at].size() >= 2 && args[at].starts_with("--"))) {
      return {AppArguments::Usage{
          "--ci needs a folder: grazeling.exe --ci <dir> [--ci-seconds 40]"}};
    }
    AppArguments::Measure measure{args[at], kDefaultMeasureSeconds};
    if (const auto s = find_argument(args, "--ci-seconds")) {
      const auto seconds = *s + 1 < args.size() ? parse_seconds(args[*s + 1]) : std::nullopt;
      if (!seconds) return {AppArguments::Usage{"--ci-seconds needs a number of seconds"}};
      measure.seconds = *seconds;
    }
    measure.preview = find_argument(args, "--ci-preview").has_value();
    return {std::move(measure)};
  }
  return {AppArguments::Run{std::move(signin), find_argument(args, "--login").has_value()}};
}

std::string zone_from_bias(long bias, long standard_bias, long daylight_bias, bool daylight) {
  // The Etc zones count their sign westward, as the bias does, so no negation is needed: UTC-8 has
  // bias 480, and 480 / 60 gives "Etc/GMT+8". They exist for whole hours only, so a total of 210
  // becomes "UTC".
  const long total = bias + (daylight ? daylight_bias : standard_bias);
  if (total == 0 || total % 60 != 0) return "UTC";
  return fmt::format("Etc/GMT{:+}", total / 60);
}

bool accept_icu_zone(int status, std::u16string_view zone) {
  if (status > 0 || zone.empty() || zone.size() > 127) return false;
  return zone.find(u'/') != std::u16string_view::npos || zone == u"UTC";
}

std::string choose_display_name(const std::optional<nlohmann::json>& circle_name,
                                const std::optional<std::string>& display_name,
                                const std::optional<std::string>& user_name) {
  if (circle_name && circle_name->is_string()) return circle_name->get<std::string>();
  for (const auto* candidate : {&display_name, &user_name}) {
    if (!*candidate) continue;
    const auto trimmed = grazeling_core::trim_white_space(**candidate);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return grazeling_core::lang::tr("我", "Me");
}

std::uint8_t scene_index(std::string_view theme) {
  // The position is the result, so reordering the names changes the number a theme gets.
  static constexpr std::array<std::string_view, 4> kScenes = {"golden", "first-snow",
                                                              "meadow-dusk", "snow-dusk"};
  const auto it = std::ranges::find(kScenes, theme);
  return it == kScenes.end() ? 0 : static_cast<std::uint8_t>(it - kScenes.begin());
}

std::optional<std::filesystem::path> pastures_folder(
    const std::optional<std::filesystem::path>& settings_path) {
  // A bare "settings.json" has no parent; joining would give a relative "pastures" that follows
  // the working directory.
  if (!settings_path || !settings_path->has_parent_path()) return std::nullopt;
  return settings_path->parent_path() / "pastures";
}

grazeling_core::Outfit my_outfit(const std::optional<nlohmann::json>& look) {
  if (look) {
    if (auto outfit = grazeling_core::read_outfit_json(*look)) return *outfit;
  }
  return grazeling_core::Outfit{.wool = 0, .flower = 0, .scarf = true};
}

std::string url_scheme_command(std::string_view program) {
  return fmt::format("\"{}\" --signin \"%1\"", program);
}

bool url_scheme_needs_writing(const std::optional<std::string>& command,
                              const std::function<bool(const std::filesystem::path&)>& exists) {
  if (!command) return true;
  std::string_view text = *command;
  // Goes through u8string so that the bytes are read as UTF-8; a plain char string would be read
  // in the system code page on Windows.
  const auto as_path = [](std::string_view p) {
    return std::filesystem::path(std::u8string(p.begin(), p.end()));
  };
  if (text.starts_with('"')) {
    const auto close = text.find('"', 1);
    if (close == std::string_view::npos) return false;
    const std::string_view program = text.substr(1, close - 1);
    // A command whose program cannot be told is someone's own choice: leave it.
    if (program.empty()) return false;
    return !exists(as_path(program));
  }
  // Unquoted, Windows reads the program as the shortest run of words up to a blank that names
  // a file (with ".exe" added when the run has no extension), so "C:\Program Files\…" works.
  if (text.find_first_not_of(" \t") == std::string_view::npos) return false;
  // Tries ever longer runs. For "C:\Program Files\G\g.exe --signin" the first is "C:\Program", the
  // second the full path. At the last run end is npos, substr takes the whole text, and the loop
  // returns before end + 1 is formed.
  for (std::size_t end = text.find_first_of(" \t");; end = text.find_first_of(" \t", end + 1)) {
    const std::string_view run = text.substr(0, end);
    if (!run.empty() && !run.ends_with(' ') && !run.ends_with('\t')) {
      std::filesystem::path candidate = as_path(run);
      if (exists(candidate)) return false;
      if (!candidate.has_extension() && exists(candidate += ".exe")) return false;
    }
    if (end == std::string_view::npos) return true;
  }
}

}  // namespace grazeling::win::ui
