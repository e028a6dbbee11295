/*
 * Turns a tree of menu items into popup entries with numeric ids, and turns a chosen id back into
 * its command. Both directions depend on the same commands vector, whose positions are the ids
 * less kFirstMenuId, so it has to stay unchanged between planning the menu and looking up the
 * choice.
 */
#include "app/win/ui/tray_menu_item.h"

#include <fmt/format.h>

namespace grazeling::win::ui {

std::string escape_menu_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out.push_back(c);
    if (c == '&') out.push_back('&');
  }
  return out;
}

std::vector<PopupEntry> plan_popup_menu(const std::vector<TrayMenuItem>& items,
                                        std::vector<std::uint32_t>& commands) {
  std::vector<PopupEntry> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    PopupEntry entry;
    if (const auto* i = std::get_if<TrayMenuItem::Item>(&item.value)) {
      // Appended before the id is computed, hence the size less one: the first item in an empty
      // vector gets 1000.
      commands.push_back(i->command);
      entry.kind = PopupEntry::Kind::Text;
      entry.id = kFirstMenuId + static_cast<std::uint32_t>(commands.size() - 1);
      entry.text = escape_menu_text(i->text);
      entry.checked = i->check != 0;
      entry.radio = i->check == 2;
    } else if (const auto* s = std::get_if<TrayMenuItem::Submenu>(&item.value)) {
      entry.kind = PopupEntry::Kind::Popup;
      entry.text = escape_menu_text(s->text);
      // Sharing one vector across levels keeps ids unique: A, a submenu of B and C, then D get
      // 1000, 1001, 1002 and 1003.
      entry.children = plan_popup_menu(s->children, commands);
    } else if (std::holds_alternative<TrayMenuItem::Separator>(item.value)) {
      entry.kind = PopupEntry::Kind::Separator;
    } else {
      const auto& l = std::get<TrayMenuItem::Label>(item.value);
      entry.kind = PopupEntry::Kind::Greyed;
      entry.text = l.dot ? fmt::format("\u25CF  {}", escape_menu_text(l.text))
                         : escape_menu_text(l.text);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<std::uint32_t> command_for_menu_id(std::uint32_t id,
                                                 const std::vector<std::uint32_t>& commands) {
  // The lower bound is tested first because the unsigned subtraction would wrap for a smaller id.
  // With 3 commands, 1002 is the last id accepted.
  if (id < kFirstMenuId || id - kFirstMenuId >= commands.size()) return std::nullopt;
  return commands[id - kFirstMenuId];
}

}  // namespace grazeling::win::ui
