/*
 * Accepts a link only as the exact prefix plus 64 lower-case hexadecimal digits, and returns those
 * digits; anything else gives nothing.
 */
#include "app/win/ui/signin_link.h"

#include <algorithm>

namespace grazeling::win::ui {

std::optional<SigninLink> parse_signin_callback(std::string_view url) {
  constexpr std::size_t kLaunchDigits = 64;
  // A query or slash after the digits fails on length.
  if (url.size() != kSigninPrefix.size() + kLaunchDigits || !url.starts_with(kSigninPrefix)) {
    return std::nullopt;
  }
  const auto launch = url.substr(kSigninPrefix.size());
  const bool hex = std::ranges::all_of(
      launch, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!hex) return std::nullopt;
  return SigninLink{std::string(launch)};
}

}  // namespace grazeling::win::ui
