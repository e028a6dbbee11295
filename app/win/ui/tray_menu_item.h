#pragma once
// One entry of a tray menu description, and the plan of the popup menu built from a list of
// them: menu ids numbered depth-first from 1000, texts with "&" doubled.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace grazeling::win::ui {

struct TrayMenuItem {
  struct Item {
    std::string text;
    std::uint32_t command = 0;
    std::uint8_t check = 0;  // 0 none, 1 check mark, 2 radio bullet
  };
  struct Submenu {
    std::string text;
    std::vector<TrayMenuItem> children;
  };
  struct Separator {};
  struct Label {
    std::string text;
    bool dot = false;
  };
  std::variant<Item, Submenu, Separator, Label> value;
};

inline constexpr std::uint32_t kFirstMenuId = 1000;

// What one appended popup entry is.
struct PopupEntry {
  enum class Kind : std::uint8_t { Text, Popup, Separator, Greyed };
  Kind kind = Kind::Text;
  std::uint32_t id = 0;  // 0 for labels, separators and submenus
  std::string text;      // as shown: "&" doubled, a label's dot prefixed
  bool checked = false;
  bool radio = false;
  std::vector<PopupEntry> children;
};

// "&" doubled, so the menu shows it once and underlines nothing.
std::string escape_menu_text(std::string_view text);

// The popup entries for the items, appending each item's command to `commands` (an item's id
// is 1000 plus its position there).
std::vector<PopupEntry> plan_popup_menu(const std::vector<TrayMenuItem>& items,
                                        std::vector<std::uint32_t>& commands);

// The command of a chosen menu id; nothing for 0 (dismissed) or an id outside the list.
std::optional<std::uint32_t> command_for_menu_id(std::uint32_t id,
                                                 const std::vector<std::uint32_t>& commands);

}  // namespace grazeling::win::ui
