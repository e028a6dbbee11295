#pragma once
// The sign-in link that reaches the program on its URL scheme. Until network IV (#24) lands
// its parser (which also draws the hand-off's verifier), this is the least reading the
// start-up and the hand-over need: the scheme prefix and a 64-digit launch id.
#include <optional>
#include <string>
#include <string_view>

namespace grazeling::win::ui {

inline constexpr std::string_view kSigninPrefix = "com.quorvex.grazeling://signin/";

struct SigninLink {
  std::string launch;  // 64 lower-case hexadecimal digits
  friend bool operator==(const SigninLink&, const SigninLink&) = default;
};

// Seam for network IV (#24)'s parse_signin_callback.
std::optional<SigninLink> parse_signin_callback(std::string_view url);

}  // namespace grazeling::win::ui
