// The scan codes of study mode's keys and the number typed before Enter.
#include "platform/study/study_keys.h"

namespace platform::study {
namespace {

// Set-1 make codes. The cursor keys come with E0h from the separate block and without it from
// the keypad with Num Lock off; both step.
constexpr std::uint8_t kEsc = 0x01, kOne = 0x02, kZero = 0x0B, kBackspace = 0x0E, kQ = 0x10,
                       kEnter = 0x1C, kG = 0x22, kL = 0x26, kSpace = 0x39, kHome = 0x47,
                       kPageUp = 0x49, kLeft = 0x4B, kRight = 0x4D, kEnd = 0x4F, kPageDown = 0x51;
constexpr std::uint8_t kExtended = 0xE0, kPause = 0xE1, kRelease = 0x80;
constexpr std::int64_t kPageFrames = 10;

}  // namespace

std::optional<StudyCommand> StudyKeys::Command(StudyAction action, std::int64_t amount) {
  typing = false;
  count = 0;
  return StudyCommand{action, amount};
}

std::optional<StudyCommand> StudyKeys::Feed(std::uint8_t code) {
  if (pauseBytes > 0) {
    --pauseBytes;
    return std::nullopt;
  }
  if (code == kPause) {
    pauseBytes = 5;  // E1 1D 45 E1 9D C5
    return std::nullopt;
  }
  if (code == kExtended) {
    extended = true;
    return std::nullopt;
  }
  const bool wasExtended = extended;
  extended = false;
  if ((code & kRelease) != 0) return std::nullopt;
  // Digits of the main row only: with E0h these codes are other keys.
  if (!wasExtended && code >= kOne && code <= kZero) {
    const char digit = code == kZero ? '0' : static_cast<char>('1' + (code - kOne));
    typing = true;
    if (count < kMaxDigits) digits[count++] = digit;
    return StudyCommand{StudyAction::kTyping, 0};
  }
  switch (code) {
    case kG:
      if (wasExtended) return std::nullopt;
      typing = true;
      count = 0;
      return StudyCommand{StudyAction::kTyping, 0};
    case kBackspace:
      if (!typing) return std::nullopt;
      if (count > 0) --count;
      return StudyCommand{StudyAction::kTyping, 0};
    case kEnter: {
      if (!typing) return std::nullopt;
      if (count == 0) {  // g and Enter: nothing to go to
        typing = false;
        return StudyCommand{StudyAction::kTyping, 0};
      }
      std::int64_t frame = 0;
      for (std::size_t i = 0; i < count; ++i) frame = frame * 10 + (digits[i] - '0');
      return Command(StudyAction::kGoTo, frame);
    }
    case kSpace:
      return Command(StudyAction::kTogglePlay);
    case kRight:
      return Command(StudyAction::kStep, 1);
    case kLeft:
      return Command(StudyAction::kStep, -1);
    case kPageDown:
      return Command(StudyAction::kStep, kPageFrames);
    case kPageUp:
      return Command(StudyAction::kStep, -kPageFrames);
    case kHome:
      return Command(StudyAction::kGoTo, 0);
    case kEnd:
      return Command(StudyAction::kGoTo, kToTheEnd);
    case kL:
      return wasExtended ? std::nullopt : Command(StudyAction::kToggleLoop);
    case kEsc:
    case kQ:
      return wasExtended ? std::nullopt : Command(StudyAction::kQuit);
    default:
      return std::nullopt;
  }
}

}  // namespace platform::study
