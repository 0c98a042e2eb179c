// Keys from a terminal: byte sequences to keys (whole, split over reads, a lone Esc after its
// wait), and keys to the scan codes port 60h delivers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/key_scan_codes.h"

namespace {

using platform::terminal::KeyDecoder;
using platform::terminal::KeyPress;
using platform::terminal::TerminalKey;
using TK = TerminalKey;
constexpr std::uint8_t kShift = platform::terminal::kShift;
constexpr std::uint8_t kAlt = platform::terminal::kAlt;
constexpr std::uint8_t kCtrl = platform::terminal::kCtrl;

KeyPress Key(TerminalKey key, std::uint8_t modifiers = 0) { return {key, 0, modifiers}; }
KeyPress Char(char c, std::uint8_t modifiers = 0) { return {TK::kCharacter, c, modifiers}; }
TerminalKey F(int n) { return static_cast<TerminalKey>(static_cast<int>(TK::kF1) + n - 1); }

// Feeds the reads one after another, 1 ms apart, then lets any Esc wait run out.
std::vector<KeyPress> Decode(const std::vector<std::string>& reads, bool waitOut = true) {
  KeyDecoder decoder;
  std::int64_t now = 1'000'000;
  for (const std::string& read : reads) {
    for (const char c : read) decoder.Feed(static_cast<std::uint8_t>(c), now);
    now += 1000;
    decoder.Expire(now);
  }
  if (waitOut) decoder.Expire(now + KeyDecoder::kEscWaitMicroseconds);
  std::vector<KeyPress> keys;
  while (const auto key = decoder.Next()) keys.push_back(*key);
  return keys;
}

TEST(KeyDecoder, SequencesToKeys) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<KeyPress> keys;
  };
  const Case cases[] = {
      {"letters and shifted", "aZ!", {Char('a'), Char('Z'), Char('!')}},
      {"space and tilde", " ~", {Char(' '), Char('~')}},
      {"Enter as CR and LF", "\r\n", {Key(TK::kEnter), Key(TK::kEnter)}},
      {"Tab, Shift+Tab", "\t\x1B[Z", {Key(TK::kTab), Key(TK::kTab, kShift)}},
      {"Backspace as DEL and BS", "\x7F\x08", {Key(TK::kBackspace), Key(TK::kBackspace)}},
      {"Ctrl+C is a stop", "\x03", {Key(TK::kStop)}},
      {"Ctrl+letter", "\x01\x1A", {Char('a', kCtrl), Char('z', kCtrl)}},
      {"arrows",
       "\x1B[A\x1B[B\x1B[C\x1B[D",
       {Key(TK::kUp), Key(TK::kDown), Key(TK::kRight), Key(TK::kLeft)}},
      {"arrows in application mode", "\x1BOA\x1BOD", {Key(TK::kUp), Key(TK::kLeft)}},
      {"Home and End, three forms",
       "\x1B[H\x1B[F\x1BOH\x1BOF\x1B[1~\x1B[4~\x1B[7~\x1B[8~",
       {Key(TK::kHome), Key(TK::kEnd), Key(TK::kHome), Key(TK::kEnd), Key(TK::kHome), Key(TK::kEnd),
        Key(TK::kHome), Key(TK::kEnd)}},
      {"Ins Del PgUp PgDn",
       "\x1B[2~\x1B[3~\x1B[5~\x1B[6~",
       {Key(TK::kInsert), Key(TK::kDelete), Key(TK::kPageUp), Key(TK::kPageDown)}},
      {"F1-F4 as SS3", "\x1BOP\x1BOQ\x1BOR\x1BOS", {Key(F(1)), Key(F(2)), Key(F(3)), Key(F(4))}},
      {"F1-F5 of the Linux console", "\x1B[[A\x1B[[E", {Key(F(1)), Key(F(5))}},
      {"F1-F4 in the old xterm form", "\x1B[11~\x1B[14~", {Key(F(1)), Key(F(4))}},
      {"F5-F12",
       "\x1B[15~\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~\x1B[23~\x1B[24~",
       {Key(F(5)), Key(F(6)), Key(F(7)), Key(F(8)), Key(F(9)), Key(F(10)), Key(F(11)), Key(F(12))}},
      {"modifiers",
       "\x1B[1;5A\x1B[1;2P\x1B[5;3~\x1B[1;8D",
       {Key(TK::kUp, kCtrl), Key(F(1), kShift), Key(TK::kPageUp, kAlt),
        Key(TK::kLeft, kShift | kAlt | kCtrl)}},
      {"Esc before a key is Alt", "\x1Bx", {Char('x', kAlt)}},
      {"Esc twice", "\x1B\x1B", {Key(TK::kEsc), Key(TK::kEsc)}},
      {"unknown sequences are dropped", "\x1B[99~\x1B[<0;1;1M\x1B[Ia", {Char('a')}},
      {"characters beyond ASCII are skipped",
       "\xC3\xA9"
       "b\xE2\x82\xAC",
       {Char('b')}},
      {"a broken UTF-8 character",
       "\xC3"
       "c",
       {Char('c')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode({c.bytes}), c.keys);
  }
}

TEST(KeyDecoder, SplitReads) {
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<KeyPress> keys;
  };
  const Case cases[] = {
      {"Esc | [A", {"\x1B", "[A"}, {Key(TK::kUp)}},
      {"Esc[ | A", {"\x1B[", "A"}, {Key(TK::kUp)}},
      {"Esc[1;5 | A", {"\x1B[1;", "5", "A"}, {Key(TK::kUp, kCtrl)}},
      {"EscO | P", {"\x1BO", "P"}, {Key(F(1))}},
      {"Esc[2 | 4~", {"a\x1B[2", "4~b"}, {Char('a'), Key(F(12)), Char('b')}},
      {"UTF-8 split",
       {"\xE2\x82",
        "\xAC"
        "d"},
       {Char('d')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Decode(c.reads), c.keys);
  }
}

TEST(KeyDecoder, LoneEscAfterItsWait) {
  KeyDecoder decoder;
  decoder.Feed(0x1B, 0);
  EXPECT_EQ(decoder.Deadline(), KeyDecoder::kEscWaitMicroseconds);
  decoder.Expire(KeyDecoder::kEscWaitMicroseconds - 1);
  EXPECT_FALSE(decoder.Next());  // still waiting for the rest of a sequence
  decoder.Expire(KeyDecoder::kEscWaitMicroseconds);
  EXPECT_EQ(decoder.Next(), Key(TK::kEsc));
  EXPECT_FALSE(decoder.Deadline());

  // Esc, then '[' and 'A' typed after the wait: three keys, not Up.
  decoder.Feed(0x1B, 1'000'000);
  decoder.Expire(1'000'000 + KeyDecoder::kEscWaitMicroseconds);
  decoder.Feed('[', 1'100'000);
  decoder.Feed('A', 1'100'000);
  EXPECT_EQ(decoder.Next(), Key(TK::kEsc));
  EXPECT_EQ(decoder.Next(), Char('['));
  EXPECT_EQ(decoder.Next(), Char('A'));

  // An unfinished sequence that times out: Esc, and its bytes as typed.
  decoder.Feed(0x1B, 2'000'000);
  decoder.Feed('[', 2'000'000);
  decoder.Feed('1', 2'000'000);
  decoder.Expire(2'000'000 + KeyDecoder::kEscWaitMicroseconds);
  EXPECT_EQ(decoder.Next(), Key(TK::kEsc));
  EXPECT_EQ(decoder.Next(), Char('['));
  EXPECT_EQ(decoder.Next(), Char('1'));
  EXPECT_FALSE(decoder.Next());
}

TEST(KeyScanCodes, PressAndReleaseThroughTheLayout) {
  using Bytes = std::vector<std::uint8_t>;
  struct Case {
    const char* name;
    KeyPress key;
    Bytes bytes;
  };
  const Case cases[] = {
      {"a", Char('a'), {0x1E, 0x9E}},
      {"A: Shift around a", Char('A'), {0x2A, 0x1E, 0x9E, 0xAA}},
      {"1", Char('1'), {0x02, 0x82}},
      {"space", Char(' '), {0x39, 0xB9}},
      {"Esc", Key(TK::kEsc), {0x01, 0x81}},
      {"Enter", Key(TK::kEnter), {0x1C, 0x9C}},
      {"Up: extended", Key(TK::kUp), {0xE0, 0x48, 0xE0, 0xC8}},
      {"Del", Key(TK::kDelete), {0xE0, 0x53, 0xE0, 0xD3}},
      {"F12", Key(F(12)), {0x58, 0xD8}},
      {"Ctrl+c", Char('c', kCtrl), {0x1D, 0x2E, 0xAE, 0x9D}},
      {"Alt+x", Char('x', kAlt), {0x38, 0x2D, 0xAD, 0xB8}},
      {"Ctrl+Shift+Left",
       Key(TK::kLeft, kCtrl | kShift),
       {0x1D, 0x2A, 0xE0, 0x4B, 0xE0, 0xCB, 0xAA, 0x9D}},
      {"stop is no key", Key(TK::kStop), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::terminal::KeyScanCodes codes = platform::terminal::ScanCodesOf(c.key);
    EXPECT_EQ(Bytes(codes.bytes.begin(), codes.bytes.begin() + codes.count), c.bytes);
  }
}

TEST(KeyScanCodes, EveryKeyTheDecoderGivesIsInTheLayout) {
  for (int key = static_cast<int>(TK::kEsc); key <= static_cast<int>(TK::kF12); ++key) {
    SCOPED_TRACE(key);
    EXPECT_GE(
        platform::terminal::ScanCodesOf(Key(static_cast<TerminalKey>(key), kCtrl | kAlt | kShift))
            .count,
        8);
  }
  for (char c = ' '; c < 0x7F; ++c) {
    SCOPED_TRACE(c);
    EXPECT_GE(platform::terminal::ScanCodesOf(Char(c)).count, 2);
  }
}

}  // namespace

// Lets EXPECT_EQ print keys.
namespace platform::terminal {
void PrintTo(const KeyPress& key, std::ostream* out) {
  *out << "key " << static_cast<int>(key.key) << " '" << key.character << "' mods "
       << int{key.modifiers};
}
}  // namespace platform::terminal
