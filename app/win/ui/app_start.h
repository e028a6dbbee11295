#pragma once
// The start-up's platform-free choices: the command line, the time-zone name from the
// system's bias, the name others see, the scene index, the pastures folder, my outfit, and
// whether the URL scheme's command must be written.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/mood.h"

namespace grazeling::win::ui {

inline constexpr double kDefaultMeasureSeconds = 40.0;
inline constexpr int kUsageExitCode = 3;

struct AppArguments {
  // Ends at once, showing nothing: a malformed "--signin" call.
  struct Quit {
    friend bool operator==(const Quit&, const Quit&) = default;
  };
  // A usage error of the measurement options: the line for the standard error stream.
  struct Usage {
    std::string message;
    friend bool operator==(const Usage&, const Usage&) = default;
  };
  struct Measure {
    std::string folder;
    double seconds = kDefaultMeasureSeconds;
    bool preview = false;  // "--ci-preview" anywhere on the command line
    friend bool operator==(const Measure&, const Measure&) = default;
  };
  struct Run {
    std::optional<std::string> signin;  // the link, as given
    bool login = false;
    friend bool operator==(const Run&, const Run&) = default;
  };
  std::variant<Quit, Usage, Measure, Run> value;
};

// The arguments after the program path. A "--signin" link must be one the account client
// accepts.
AppArguments parse_app_arguments(std::span<const std::string> args);

// The IANA-style name for a Windows bias in minutes (UTC = local + bias).
std::string zone_from_bias(long bias, long standard_bias, long daylight_bias, bool daylight);

// Whether ICU's default-zone answer is taken: a success status (zero or below), 1 to 127
// units, holding "/" or exactly "UTC".
bool accept_icu_zone(int status, std::u16string_view zone);

// The name others see: "circle.name" when it holds text (even empty), else the security
// subsystem's display name, else USERNAME (each trimmed, when not empty), else tr of "Me".
std::string choose_display_name(const std::optional<nlohmann::json>& circle_name,
                                const std::optional<std::string>& display_name,
                                const std::optional<std::string>& user_name);

// "golden" 0, "first-snow" 1, "meadow-dusk" 2, "snow-dusk" 3; anything else 0.
std::uint8_t scene_index(std::string_view theme);

// "pastures" beside the settings file; none when the path has no parent folder.
std::optional<std::filesystem::path> pastures_folder(
    const std::optional<std::filesystem::path>& settings_path);

// "look" read as an outfit; when absent or unreadable the flower in colour 0, the scarf on,
// wool 0.
grazeling_core::Outfit my_outfit(const std::optional<nlohmann::json>& look);

// The URL scheme's command for the program.
std::string url_scheme_command(std::string_view program);

// Whether the scheme's command must be (re)written: it is missing, or it names a program
// file that no longer exists (a moved program would otherwise leave the browser sign-in
// launching nothing). A command naming another existing copy stays.
bool url_scheme_needs_writing(const std::optional<std::string>& command,
                              const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace grazeling::win::ui
