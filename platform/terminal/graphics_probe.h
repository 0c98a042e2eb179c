// Which pictures the terminal can draw, asked once when the picture goes up: the kitty graphics
// query, the cell size in pixels and the device attributes, the last of which every terminal
// answers, so its answer ends the wait. The answers are taken out of the terminal's input by
// a filter that stays in place for the whole run, so none ever reaches the PC as keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::terminal {

// What --terminal-graphics asks for; kAuto lets the answers decide.
enum class GraphicsChoice : std::uint8_t { kAuto, kKitty, kSixel, kBlocks };
// How the picture is drawn.
enum class Graphics : std::uint8_t { kBlocks, kSixel, kKitty };

// The kitty query (a 1x1 image that is checked and not stored), the cell size (CSI 16 t), the
// text area in pixels (CSI 14 t), then the primary device attributes (DA1) as the sentinel.
inline constexpr std::string_view kGraphicsQuery =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\\x1B[16t\x1B[14t\x1B[c";
// How long the display waits for the sentinel's answer before taking the terminal as mute.
inline constexpr int kGraphicsQueryMilliseconds = 80;

struct GraphicsAnswers {
  bool kitty = false;       // the kitty query was answered OK
  bool sixel = false;       // DA1 lists attribute 4
  bool attributes = false;  // DA1 answered: every earlier answer is in
  int cellWidth = 0;        // from CSI 16 t, 0 when not answered
  int cellHeight = 0;
  int areaWidth = 0;  // the text area in pixels, from CSI 14 t
  int areaHeight = 0;
};

// The protocol to use: the forced one, or kitty when it answered, sixel when DA1 lists it,
// half blocks otherwise.
Graphics ChooseGraphics(GraphicsChoice choice, const GraphicsAnswers& answers);

// Takes the answers out of the bytes the terminal sends: APC strings (ESC _ ... ESC \), DA1
// answers (CSI ? ... c) and window reports (CSI digits ; ... t). Everything else passes through
// in order. A sequence split over reads is held until its end; an Esc or CSI start that nothing
// completes within a few milliseconds passes on (the Esc key, Alt+[), a terminal's answer
// arriving in one burst.
class AnswerFilter {
 public:
  // The most bytes one call may add to what it was given: those held from earlier reads.
  static constexpr int kMaxHeld = 40;
  static constexpr std::int64_t kHoldMicroseconds = 10'000;

  // Filters `count` bytes read at `now` (microseconds) into `out` (room for count + kMaxHeld);
  // how many passed.
  int Filter(const std::uint8_t* bytes, int count, std::uint8_t* out, std::int64_t now);
  // Passes on what has been held too long into `out` (room for kMaxHeld); how many bytes.
  int Expire(std::int64_t now, std::uint8_t* out);
  // When Expire has something to pass on, if anything is held.
  std::optional<std::int64_t> Deadline() const;
  const GraphicsAnswers& Answers() const { return answers; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kApc, kApcEscape };
  int Release(std::uint8_t* out, int at);  // passes the held bytes on
  void FinishCsi(std::uint8_t final);
  void FinishApc();

  State state = State::kGround;
  std::array<std::uint8_t, kMaxHeld> held{};  // ESC [ and the parameters, while in kCsi
  int heldCount = 0;
  std::int64_t heldSince = 0;
  std::array<char, 64> apc{};  // the start of an APC string's text
  int apcCount = 0;
  GraphicsAnswers answers;
};

}  // namespace platform::terminal
