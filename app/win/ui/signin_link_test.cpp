/*
 * Checks the one accepted link form against near misses in length, letter case, digits and prefix.
 */
#include "app/win/ui/signin_link.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

TEST(SigninLinkTest, Table) {
  const std::string digits(64, 'f');
  const std::string prefix(kSigninPrefix);
  EXPECT_EQ(parse_signin_callback(prefix + digits), SigninLink{digits});
  EXPECT_EQ(parse_signin_callback(prefix + std::string(63, 'f')), std::nullopt);
  EXPECT_EQ(parse_signin_callback(prefix + std::string(65, 'f')), std::nullopt);
  EXPECT_EQ(parse_signin_callback(prefix + std::string(63, 'f') + "F"), std::nullopt)
      << "upper case";
  EXPECT_EQ(parse_signin_callback(prefix + "finish"), std::nullopt);
  // "signon" is as long as "signin", so the length fits and the prefix comparison has to refuse
  // this link.
  EXPECT_EQ(parse_signin_callback("com.quorvex.grazeling://signon/" + digits), std::nullopt);
}

}  // namespace
}  // namespace grazeling::win::ui
