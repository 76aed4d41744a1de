#include "output/global_shortcuts.hpp"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

using platform::HOTKEY_MOD_ALT;
using platform::HOTKEY_MOD_CONTROL;
using platform::HOTKEY_MOD_SHIFT;
using platform::HOTKEY_MOD_WIN;

TEST(ShortcutText, TypedTextsAreStoredInTheirNormalForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"control-alt-down", "Ctrl+Alt+Down"},
      {"shift+ctrl+f5", "Shift+Ctrl+F5"},  // modifiers keep the typed order
      {"ctrl+alt+,", ""},                  // punctuation has no display name
      {"F5", "F5"},                        // stored, though never registered
      {" ctrl + alt + pagedown ", "Ctrl+Alt+Pagedown"},
      {"Windows+win+a", "Win+A"},      // a modifier counts once
      {"ctrl+a+b", "Ctrl+B"},          // a later key replaces an earlier one
      {"ctrl+alt", ""},                // no key
      {"ctrl++alt--9", "Ctrl+Alt+9"},  // empty parts dropped
      {"alt+f24", "Alt+F24"},
      {"alt+f25", ""},
      {"alt+f0", ""},
      {"ctrl+enter", "Ctrl+Enter"},
      {"ctrl+space", "Ctrl+Space"},
      {"ctrl+escape", ""},
      {"ctrl+é", ""},
      {"", ""},
      {"+-", ""},
  };
  for (const auto& [typed, stored] : cases)
    EXPECT_EQ(normalize_shortcut_text(typed), stored) << typed;
}

TEST(ShortcutText, KeyNamesAndCodesGoBothWays) {
  for (const char* name : {"Left", "Right", "Up", "Down", "Home", "End", "Pageup", "Pagedown",
                           "Space", "Enter", "F1", "F12", "F24", "A", "Z", "0", "9"})
    EXPECT_EQ(display_key_name(key_code_from_name(name)), name) << name;
  EXPECT_EQ(key_code_from_name(" x "), 'X');
  EXPECT_EQ(key_code_from_name("%"), '%');  // a character, never the Left key
  EXPECT_EQ(display_key_name('%'), "");
  EXPECT_EQ(key_code_from_name("NOSUCHKEY"), 0);
  EXPECT_EQ(key_code_from_name(""), 0);
  EXPECT_EQ(display_key_name(0), "");
}

TEST(ShortcutText, ParsingNeedsAModifierAndAKey) {
  using Pair = std::pair<unsigned, int>;
  EXPECT_EQ(parse_hotkey("Ctrl+Alt+Down"),
            Pair(HOTKEY_MOD_CONTROL | HOTKEY_MOD_ALT, platform::HOTKEY_KEY_DOWN));
  EXPECT_EQ(
      parse_hotkey("control-shift-windows-f5"),
      Pair(HOTKEY_MOD_CONTROL | HOTKEY_MOD_SHIFT | HOTKEY_MOD_WIN, platform::HOTKEY_KEY_F1 + 4));
  // A hand-edited punctuation key still parses: registration decides whether it exists.
  EXPECT_EQ(parse_hotkey("alt+,"), Pair(HOTKEY_MOD_ALT, ','));
  EXPECT_EQ(parse_hotkey("F5"), std::nullopt);
  EXPECT_EQ(parse_hotkey("Ctrl+Alt"), std::nullopt);
  EXPECT_EQ(parse_hotkey("Ctrl+Nosuchkey"), std::nullopt);
  EXPECT_EQ(parse_hotkey(""), std::nullopt);
}

}  // namespace
}  // namespace ferrow
