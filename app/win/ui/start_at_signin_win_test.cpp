#include "app/win/ui/start_at_signin_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include "app/win/ui/start_at_signin.h"
#include "core/win/wide.h"

namespace grazeling::win::ui {
namespace {

// A value of its own, so the test never touches the program's entry.
constexpr wchar_t kTestName[] = L"Grazeling test";

struct RemoveTestValue {
  ~RemoveTestValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kTestName); }
};

TEST(StartAtSigninWinTest, RunValueRoundTrip) {
  RemoveTestValue cleanup;
  ASSERT_TRUE(set_start_at_signin(false, kTestName));
  EXPECT_EQ(read_run_value(kTestName), std::nullopt);

  const std::string program = "C:\\Apps\\Grazeling\\grazeling.exe";
  ASSERT_TRUE(write_run_value(program, kTestName));
  EXPECT_EQ(read_run_value(kTestName), "\"" + program + "\" --login");
  DWORD type = 0, size = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, kTestName, RRF_RT_ANY, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, run_value_bytes(grazeling_core::win::wide_from_utf8(run_value_text(program)).size()));

  // Switching on writes this program's own path.
  ASSERT_TRUE(set_start_at_signin(true, kTestName));
  const auto own = read_run_value(kTestName);
  ASSERT_TRUE(run_value_present(own));
  EXPECT_TRUE(own->starts_with("\"")) << *own;
  EXPECT_TRUE(own->ends_with(".exe\" --login")) << *own;

  ASSERT_TRUE(set_start_at_signin(false, kTestName));
  EXPECT_EQ(read_run_value(kTestName), std::nullopt);
  // Deleting a value that is gone succeeds.
  EXPECT_TRUE(set_start_at_signin(false, kTestName));

  // An empty text reads as a text that does not count.
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, kTestName, REG_SZ, L"", 2), ERROR_SUCCESS);
  const auto empty = read_run_value(kTestName);
  EXPECT_FALSE(run_value_present(empty));
}

}  // namespace
}  // namespace grazeling::win::ui
