// The US layout table: each character on the key a US keyboard has it on, the BIOS keyboard
// storing exactly the character of the keystroke the table gives, and names and scan codes
// leading back to their keys.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "runtime/keyboard.h"
#include "runtime/us_layout.h"

namespace {

constexpr std::uint8_t kRelease = 0x80;

// The character the BIOS keyboard stores for a press and release of the keystroke.
int TypedCharacter(const runtime::Keystroke& stroke) {
  runtime::Keyboard keyboard;
  const runtime::LayoutKey& shift = *runtime::FindKeyByName("LShift");
  if (stroke.shift) keyboard.ReceiveScanCode(shift.scanCode);
  if (stroke.key->extended) keyboard.ReceiveScanCode(0xE0);
  keyboard.ReceiveScanCode(stroke.key->scanCode);
  keyboard.ReceiveScanCode(static_cast<std::uint8_t>(stroke.key->scanCode | kRelease));
  if (stroke.shift) keyboard.ReceiveScanCode(static_cast<std::uint8_t>(shift.scanCode | kRelease));
  const auto word = keyboard.ReadKey();
  if (!word || keyboard.BufferedKeys() != 0) return -1;
  if ((*word >> 8) != stroke.key->scanCode) return -2;
  return *word & 0xFF;
}

TEST(UsLayout, EveryCharacterItFindsIsTypedByTheBiosKeyboard) {
  std::string characters = "\r\t\b\x1B";
  for (char c = ' '; c <= '~'; ++c) characters += c;
  for (const char c : characters) {
    SCOPED_TRACE(testing::Message() << "character " << static_cast<int>(c));
    const runtime::Keystroke stroke = runtime::FindKeyForCharacter(c);
    ASSERT_NE(stroke.key, nullptr);
    EXPECT_EQ(TypedCharacter(stroke), static_cast<unsigned char>(c));
  }
}

TEST(UsLayout, CharactersSitOnTheKeysOfAUsKeyboard) {
  // The rows as printed on the keys, unshifted and shifted, each from its first scan code.
  struct Row {
    std::uint8_t firstScanCode;
    std::string_view unshifted, shifted;
  };
  const Row rows[] = {{0x02, "1234567890-=", "!@#$%^&*()_+"},
                      {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
                      {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
                      {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"}};
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.unshifted.size(); ++i) {
      for (const bool shift : {false, true}) {
        const char c = (shift ? row.shifted : row.unshifted)[i];
        SCOPED_TRACE(c);
        const runtime::Keystroke stroke = runtime::FindKeyForCharacter(c);
        ASSERT_NE(stroke.key, nullptr);
        EXPECT_EQ(stroke.key->scanCode, row.firstScanCode + i);
        EXPECT_FALSE(stroke.key->extended);
        EXPECT_EQ(stroke.shift, shift);
      }
    }
  }
  // The named keys that type: the unshifted key wins where Shift would type the same.
  const std::pair<char, std::uint8_t> named[] = {
      {' ', 0x39}, {'\r', 0x1C}, {'\t', 0x0F}, {'\b', 0x0E}, {'\x1B', 0x01}};
  for (const auto& [c, scanCode] : named) {
    SCOPED_TRACE(static_cast<int>(c));
    const runtime::Keystroke stroke = runtime::FindKeyForCharacter(c);
    ASSERT_NE(stroke.key, nullptr);
    EXPECT_EQ(stroke.key->scanCode, scanCode);
    EXPECT_FALSE(stroke.shift);
  }
  for (const char none : {'\0', '\x7F', '\n', static_cast<char>(0xE9)}) {
    EXPECT_EQ(runtime::FindKeyForCharacter(none).key, nullptr) << static_cast<int>(none);
  }
}

TEST(UsLayout, NamesAndScanCodesLeadToTheirKeys) {
  struct Case {
    const char* name;
    std::uint8_t scanCode;
    bool extended;
  };
  const Case cases[] = {{"Esc", 0x01, false},  {"F10", 0x44, false},    {"F11", 0x57, false},
                        {"Up", 0x48, true},    {"Del", 0x53, true},     {"LCtrl", 0x1D, false},
                        {"RCtrl", 0x1D, true}, {"RShift", 0x36, false}, {"Backspace", 0x0E, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const runtime::LayoutKey* key = runtime::FindKeyByName(c.name);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->scanCode, c.scanCode);
    EXPECT_EQ(key->extended, c.extended);
    EXPECT_EQ(runtime::FindKeyByScanCode(c.scanCode, c.extended), key);
  }
  for (const char* unknown : {"", "esc", "F13", "a", "CtrlBreak", "Keypad5"}) {
    EXPECT_EQ(runtime::FindKeyByName(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(runtime::FindKeyByScanCode(0x48, false), nullptr)
      << "the keypad's 8 is not in the table";
  EXPECT_EQ(runtime::FindKeyByScanCode(0x1E, false)->normal, 'a');
}

}  // namespace
