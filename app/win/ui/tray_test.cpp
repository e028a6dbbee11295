/*
 * Checks the tray rules that need no window: the choice of image size, the DPI floor, the cutting
 * of UTF-16 text, and the menu plan with its ids. The plan tests follow a command both ways, from
 * item to id and from a chosen id back to the command.
 */
#include "app/win/ui/tray.h"
#include "app/win/ui/tray_menu_item.h"

#include <gtest/gtest.h>

namespace grazeling::win::ui {
namespace {

// The smallest stored side that is not below the wanted size is taken: 17 gives 24 and 40 gives
// 48. Above the largest side there is nothing bigger, so 1000 gives 256.
TEST(TrayTest, ImageChoice) {
  const struct {
    int size;
    std::uint32_t side;
  } cases[] = {{16, 16}, {1, 16}, {17, 24}, {24, 24}, {40, 48}, {48, 48},
               {64, 64}, {100, 128}, {128, 128}, {129, 256}, {1000, 256}};
  for (const auto& c : cases) EXPECT_EQ(tray_image_side(c.size), c.side) << c.size;
}

// A DPI of 0, which stands for an unknown one, falls under the same floor.
TEST(TrayTest, DpiBelow97CountsAs96) {
  EXPECT_EQ(tray_dpi(0), 96u);
  EXPECT_EQ(tray_dpi(96), 96u);
  EXPECT_EQ(tray_dpi(97), 97u);
  EXPECT_EQ(tray_dpi(144), 144u);
}

TEST(TrayTest, CutsNeverSplitASurrogatePair) {
  EXPECT_EQ(cut_utf16(u"abc", 3), u"abc");
  EXPECT_EQ(cut_utf16(u"abcd", 3), u"abc");
  // The sheep takes units 3 and 4. A cut after 3 units would keep half of it, so the result falls
  // back to 2 units.
  EXPECT_EQ(cut_utf16(u"ab\U0001F411", 3), u"ab") << "the pair would be split";
  EXPECT_EQ(cut_utf16(u"ab\U0001F411", 4), u"ab\U0001F411");
  EXPECT_EQ(cut_utf16(u"a\U0001F411c", 3), u"a\U0001F411");
}

TEST(TrayTest, TooltipIsCutTo127Units) {
  EXPECT_EQ(tray_tooltip("Paused"), u"Grazeling\nPaused");
  const auto tip = tray_tooltip(std::string(300, 'x'));
  EXPECT_EQ(tip.size(), kTooltipUnits);
  EXPECT_TRUE(tip.starts_with(u"Grazeling\nxxx"));
  // A sheep (two units) straddling the limit is left out whole.
  std::string status(116, 'x');
  status += "\U0001F411";
  // The name and the line feed take 10 units and the x's 116, together 126. The sheep would need
  // units 127 and 128, one past the limit.
  EXPECT_EQ(tray_tooltip(status).size(), 126u);
}

// The third value of an item is its mark: 0 none, 1 a check, 2 a radio mark, which also counts as
// checked. Submenus, separators and labels use up no id, so the item after the submenu gets 1002.
// An ampersand is doubled because a menu would otherwise read it as the mark of an access key.
TEST(TrayMenuPlanTest, IdsAreDepthFirstAndTextsEscaped) {
  std::vector<TrayMenuItem> items;
  TrayMenuItem::Submenu sub{"Sub & more", {}};
  sub.children.push_back({TrayMenuItem::Item{"A", 11, 0}});
  sub.children.push_back({TrayMenuItem::Item{"B", 12, 2}});
  items.push_back({std::move(sub)});
  items.push_back({TrayMenuItem::Separator{}});
  items.push_back({TrayMenuItem::Item{"Tom & Jerry", 13, 1}});
  items.push_back({TrayMenuItem::Label{"Ann", true}});
  items.push_back({TrayMenuItem::Label{"R&D", false}});
  std::vector<std::uint32_t> commands;
  const auto plan = plan_popup_menu(items, commands);
  EXPECT_EQ(commands, (std::vector<std::uint32_t>{11, 12, 13}));
  ASSERT_EQ(plan.size(), 5u);
  EXPECT_EQ(plan[0].kind, PopupEntry::Kind::Popup);
  EXPECT_EQ(plan[0].text, "Sub && more");
  ASSERT_EQ(plan[0].children.size(), 2u);
  EXPECT_EQ(plan[0].children[0].id, 1000u);
  EXPECT_FALSE(plan[0].children[0].checked);
  EXPECT_EQ(plan[0].children[1].id, 1001u);
  EXPECT_TRUE(plan[0].children[1].checked);
  EXPECT_TRUE(plan[0].children[1].radio);
  EXPECT_EQ(plan[1].kind, PopupEntry::Kind::Separator);
  EXPECT_EQ(plan[2].id, 1002u);
  EXPECT_EQ(plan[2].text, "Tom && Jerry");
  EXPECT_TRUE(plan[2].checked);
  EXPECT_FALSE(plan[2].radio);
  EXPECT_EQ(plan[3].kind, PopupEntry::Kind::Greyed);
  EXPECT_EQ(plan[3].id, 0u);
  EXPECT_EQ(plan[3].text, "\u25CF  Ann");
  EXPECT_EQ(plan[4].text, "R&&D");
}

// The index is the id less 1000, so with three commands only 1000 to 1002 are valid.
TEST(TrayMenuPlanTest, ChosenIdsMapBackToCommands) {
  const std::vector<std::uint32_t> commands = {11, 12, 13};
  EXPECT_EQ(command_for_menu_id(1000, commands), 11u);
  EXPECT_EQ(command_for_menu_id(1002, commands), 13u);
  EXPECT_EQ(command_for_menu_id(1003, commands), std::nullopt) << "beyond the list";
  EXPECT_EQ(command_for_menu_id(0, commands), std::nullopt) << "dismissed";
  EXPECT_EQ(command_for_menu_id(999, commands), std::nullopt);
}

}  // namespace
}  // namespace grazeling::win::ui
