// The option table, and the parser and help it drives: long options in both forms,
// --name=value and --name value, and "--" to end them.
#include "app/options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/quoted_text.h"

namespace app {
namespace {

// A press or a screenshot later than the scene's last frame would never happen.
constexpr std::int64_t kLastFrame = kSceneFrames;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number of single-character edits between two names, case ignored.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// "; did you mean '--frames'?" for the known option nearest to an unknown name, when it is
// near enough to be a slip; empty otherwise.
std::string Suggestion(std::string_view name) {
  std::string_view best;
  std::size_t bestDistance = 3;  // at most two edits
  for (const OptionRow& row : OptionTable()) {
    const std::size_t distance = EditDistance(name, row.name);
    if (distance < bestDistance) {
      best = row.name;
      bestDistance = distance;
    }
  }
  return best.empty() ? std::string() : "; did you mean '" + std::string(best) + "'?";
}

bool EndsWith(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  return std::equal(tail.begin(), tail.end(), ending.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
}

RecordFormat FormatOf(std::string_view file) {
  if (EndsWith(file, ".gif")) return RecordFormat::kGif;
  if (EndsWith(file, ".mp4")) return RecordFormat::kMp4;
  if (EndsWith(file, ".mkv")) return RecordFormat::kMkv;
  if (EndsWith(file, ".webm")) return RecordFormat::kWebm;
  return RecordFormat::kNone;
}

// WHEN:FILE.png, WHEN "title" or "fK" with K a frame of the scene.
std::optional<Screenshot> ParseScreenshot(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view file = text.substr(colon + 1);
  const auto moment = platform::ParseMoment(text.substr(0, colon));
  if (!moment || moment->when == platform::RunMoment::When::kPauseTick || moment->at > kLastFrame)
    return std::nullopt;
  if (file.size() <= 4 || !EndsWith(file, ".png") || file.back() == '/') return std::nullopt;
  return Screenshot{moment->at, std::string(file)};
}

using platform::Quoted;

// A whole number from `low` to `high`, all of the text: empty when taken, else why not.
std::string ParseNumber(std::string_view text, int low, int high, int& value) {
  int parsed = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, parsed);
  if (ec != std::errc() || ptr != end || parsed < low || parsed > high) {
    return "expected a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  }
  value = parsed;
  return {};
}

// "a, b or c" (or "a, b and c").
template <typename Word>
std::string Alternatives(std::span<const Word> words, std::string_view last = " or ") {
  std::string list;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) list += i + 1 == words.size() ? last : ", ";
    list += words[i];
  }
  return list;
}

// The help's layout: the option in a column of 20, its description wrapped after it so that
// no line is longer than 82 columns. An option a little too long for the column is followed
// by two spaces, a longer one by a line of its own.
constexpr std::size_t kDescriptionColumn = 20;
constexpr std::size_t kHelpWidth = 82;

std::string HelpEntry(std::string_view option, std::string_view description) {
  std::string entry = "  " + std::string(option);
  if (entry.size() < kDescriptionColumn) {
    entry.resize(kDescriptionColumn, ' ');
  } else if (entry.size() + 2 <= kDescriptionColumn + 4) {
    entry += "  ";
  } else {
    entry += "\n" + std::string(kDescriptionColumn, ' ');
  }
  std::size_t column = entry.size() - (entry.rfind('\n') + 1);
  bool lineStart = true;
  while (!description.empty()) {
    const std::size_t space = description.find(' ');
    const std::string_view word = description.substr(0, space);
    description.remove_prefix(space == std::string_view::npos ? description.size() : space + 1);
    if (!lineStart && column + 1 + word.size() > kHelpWidth) {
      entry += "\n" + std::string(kDescriptionColumn, ' ');
      column = kDescriptionColumn;
      lineStart = true;
    }
    if (!lineStart) {
      entry += ' ';
      ++column;
    }
    entry += word;
    column += word.size();
    lineStart = false;
  }
  return entry + "\n";
}

// A name split into its letters and its number ("F12": "F", 12); number -1 when it has none.
std::pair<std::string_view, int> NumberedName(std::string_view name) {
  const std::size_t digits = name.find_first_of("0123456789");
  if (digits == std::string_view::npos || digits == 0) return {name, -1};
  int number = 0;
  const auto [ptr, ec] = std::from_chars(name.data() + digits, name.data() + name.size(), number);
  if (ec != std::errc() || ptr != name.data() + name.size()) return {name, -1};
  return {name.substr(0, digits), number};
}

// The key names of --press, a run of three or more numbered names shown as "F1..F12".
std::string KeyNameList() {
  const std::vector<std::string_view> names = platform::ScriptedKeyNames();
  std::string list;
  for (std::size_t i = 0; i < names.size();) {
    const auto [letters, number] = NumberedName(names[i]);
    std::size_t end = i + 1;
    while (number >= 0 && end < names.size() &&
           NumberedName(names[end]) ==
               std::make_pair(letters, number + static_cast<int>(end - i))) {
      ++end;
    }
    if (!list.empty()) list += ' ';
    if (end - i >= 3) {
      list += std::string(names[i]) + ".." + std::string(names[end - 1]);
    } else {
      end = i + 1;
      list += names[i];
    }
    i = end;
  }
  return list;
}

// A path with its "." parts and repeated or trailing slashes dropped: "./out//a.gif" and
// "out/a.gif" are one file. ".." is kept, since a link before it may lead anywhere.
std::string Tidied(std::string_view path) {
  std::string tidied = path.starts_with('/') ? "/" : "";
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (part.empty() || part == ".") continue;
    if (!tidied.empty() && tidied.back() != '/') tidied += '/';
    tidied.append(part);
  }
  return tidied.empty() ? "." : tidied;
}

// Whether `name` is one of the files --frames writes: title.png or frame-0001.png to the last.
bool IsFrameFileName(std::string_view name) {
  if (name == "title.png") return true;
  if (name.size() != 14 || !name.starts_with("frame-") || !name.ends_with(".png")) return false;
  int number = 0;
  const auto [end, ec] = std::from_chars(name.data() + 6, name.data() + 10, number);
  return ec == std::errc() && end == name.data() + 10 && number >= 1 && number <= kLastFrame;
}

// Two outputs that name one file would leave only the one written last, and the run would
// still end as if both were there: the message naming both, or empty.
std::string SharedOutputFile(const Options& options) {
  std::vector<std::pair<std::string, std::string>> files;  // the option and the tidied path
  if (!options.checksumLog.empty()) files.emplace_back("--checksums", Tidied(options.checksumLog));
  if (!options.recordFile.empty()) files.emplace_back("--record", Tidied(options.recordFile));
  for (const Screenshot& screenshot : options.screenshots)
    files.emplace_back("--screenshot", Tidied(screenshot.path));
  const std::string frames = options.framesDirectory.empty() ? "" : Tidied(options.framesDirectory);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& [option, path] = files[i];
    for (std::size_t j = 0; j < i; ++j) {
      if (files[j].second == path)
        return "'" + files[j].first + "' and '" + option + "' both write " + Quoted(path);
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    if (!frames.empty() && folder == frames && IsFrameFileName(path.substr(slash + 1))) {
      return "'--frames' and '" + option + "' both write " + Quoted(path);
    }
  }
  return "";
}

// The values of the options that take one of a few words, in the order the messages name them.
constexpr std::string_view kVideos[] = {"window", "terminal", "none"};
constexpr std::string_view kDepths[] = {"24bit", "256"};
constexpr std::string_view kTerminalGraphics[] = {"kitty", "sixel", "blocks"};
constexpr std::string_view kConsoles[] = {"terminal"};
constexpr std::string_view kOnOff[] = {"on", "off"};
constexpr std::string_view kFilters[] = {"sharp", "nearest", "crt"};
constexpr std::string_view kCaptureFilters[] = {"exact", "crt"};
constexpr std::string_view kQualities[] = {"lossless"};

// What a setter returns for a value it takes.
const std::string kTaken;

// The setter of a flag, and of a name taken as it is given.
template <bool Options::*field, bool value = true>
std::string SetFlag(Options& options, std::string_view, std::size_t) {
  options.*field = value;
  return kTaken;
}
template <bool RecordShape::*field>
std::string SetRecordFlag(Options& options, std::string_view, std::size_t) {
  options.record.*field = true;
  return kTaken;
}
template <std::string Options::*field>
std::string SetText(Options& options, std::string_view value, std::size_t) {
  options.*field = value;
  return kTaken;
}

std::string SetPress(Options& options, std::string_view value, std::size_t) {
  auto key = platform::ParseScriptedKey(value);
  if (!key) return "expected KEY@WHEN, see --help";
  using When = platform::RunMoment::When;
  if (key->when == When::kFrame && key->at > kLastFrame)
    return "the scene has " + std::to_string(kLastFrame) + " frames";
  if (key->when == When::kPauseTick && key->at >= kTitlePauseTicks) {
    return "the title pause has " + std::to_string(kTitlePauseTicks) + " ticks, t0 to t" +
           std::to_string(kTitlePauseTicks - 1);
  }
  options.presses.push_back(std::move(*key));
  return kTaken;
}

// --start=WHEN: the title card (title, or a tick of its pause, which shows it too) or frame K.
std::string SetStart(Options& options, std::string_view value, std::size_t) {
  const auto moment = platform::ParseMoment(value);
  if (!moment) return "expected title or fK, K from 1 to " + std::to_string(kLastFrame);
  if (moment->when == platform::RunMoment::When::kFrame && moment->at > kLastFrame)
    return "the scene has " + std::to_string(kLastFrame) + " frames";
  options.startFrame = moment->when == platform::RunMoment::When::kFrame ? moment->at : 0;
  options.study = true;
  return kTaken;
}

// WIDTHxHEIGHT within the sizes a recording takes.
std::string SetRecordSize(Options& options, std::string_view value, std::size_t) {
  const std::size_t x = value.find('x');
  int width = 0, height = 0;
  const std::string expected = "expected WIDTHxHEIGHT from 320x200 to " +
                               std::to_string(kLargestRecordWidth) + "x" +
                               std::to_string(kLargestRecordHeight);
  if (x == std::string_view::npos ||
      !ParseNumber(value.substr(0, x), 320, kLargestRecordWidth, width).empty() ||
      !ParseNumber(value.substr(x + 1), 200, kLargestRecordHeight, height).empty())
    return expected;
  options.record.width = width;
  options.record.height = height;
  return kTaken;
}

// A picture of the run: title or fK.
template <std::int64_t RecordShape::*field>
std::string SetRecordMoment(Options& options, std::string_view value, std::size_t) {
  const auto moment = platform::ParseMoment(value);
  if (!moment || moment->when == platform::RunMoment::When::kPauseTick || moment->at > kLastFrame)
    return "expected title or f1 to f" + std::to_string(kLastFrame);
  options.record.*field = moment->at;
  return kTaken;
}

// What the options of the recording ask that its format cannot give: the message, or empty.
// The window's Ctrl+F7 GIF follows them too, so they stand without --record.
std::string RecordShapeRefusal(const Options& options) {
  const RecordShape& shape = options.record;
  if (shape.firstFrame > shape.lastFrame) {
    return "'--record-from' comes after '--record-to': the excerpt would hold no picture";
  }
  const RecordFormat format = options.recordFormat;
  if (format == RecordFormat::kNone) return {};
  const std::string file = Quoted(options.recordFile);
  if (shape.loop && format != RecordFormat::kGif)
    return "'--record-loop' makes a GIF loop; " + file + " is not a GIF";
  if (shape.lossless && format != RecordFormat::kMp4)
    return "'--record-quality=lossless' is for an MP4; " + file + " is not one";
  if (format == RecordFormat::kMkv && (shape.framesPerSecond != 0 || shape.width != 0)) {
    return std::string(shape.width != 0 ? "'--record-size'" : "'--record-fps'") +
           " does not apply to " + file +
           ": Matroska keeps every picture at 320x200 with its own time";
  }
  if (format == RecordFormat::kGif && shape.framesPerSecond > kFastestGifRate) {
    return "a GIF takes at most " + std::to_string(kFastestGifRate) +
           " frames a second (browsers slow a faster one to 10)";
  }
  if ((format == RecordFormat::kMp4 || format == RecordFormat::kWebm) &&
      (shape.width % 2 != 0 || shape.height % 2 != 0)) {
    return "'--record-size=" + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
           "' is odd; video needs an even width and height";
  }
  return {};
}

const OptionRow kOptions[] = {
    {.name = "--video",
     .kind = ValueKind::kWord,
     .value = "BACKEND",
     .help = "where to show it: window, terminal or none (default: window when a display can be "
             "opened, else terminal when standard input and output are one, else none)",
     .words = kVideos,
     .refusal = "unknown video backend",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.video = std::array{Video::kWindow, Video::kTerminal, Video::kNone}[word];
           return kTaken;
         }},
    {.name = "--colors",
     .kind = ValueKind::kWord,
     .value = "DEPTH",
     .help = "the terminal's colours: 24bit or 256 (default: 24bit when COLORTERM is truecolor "
             "or 24bit, else 256)",
     .words = kDepths,
     .refusal = "unknown colour depth",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.colours = std::array{Colours::kTrueColour, Colours::k256}[word];
           return kTaken;
         }},
    {.name = "--terminal-graphics",
     .kind = ValueKind::kWord,
     .value = "KIND",
     .help = "how the terminal draws the picture: kitty, sixel or blocks (default: the best the "
             "terminal answers it can draw)",
     .words = kTerminalGraphics,
     .refusal = "unknown terminal graphics",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.terminalGraphics = std::array{TerminalGraphics::kKitty, TerminalGraphics::kSixel,
                                           TerminalGraphics::kBlocks}[word];
           return kTaken;
         }},
    {.name = "--frames",
     .kind = ValueKind::kDirectory,
     .value = "DIR",
     .help = "write DIR/title.png and DIR/frame-0001.png, ... as PNG files",
     .set = SetText<&Options::framesDirectory>},
    {.name = "--checksums",
     .kind = ValueKind::kFile,
     .value = "FILE",
     .help = "write one line per picture: name, CRC-32 of the framebuffer and of the palette",
     .set = SetText<&Options::checksumLog>},
    {.name = "--fps",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "frames per second, 1 to 1000 (default 70)",
     .refusal = "invalid frame rate",
     .set = [](Options& o, std::string_view value,
               std::size_t) { return ParseNumber(value, 1, 1000, o.framesPerSecond); },
     .onPage = true},
    {.name = "--unpaced",
     .help = "run the frames as fast as they are drawn",
     .set = SetFlag<&Options::paced, false>,
     .onPage = true},
    {.name = "--press",
     .kind = ValueKind::kPress,
     .value = "KEY@WHEN",
     .help = "press and release KEY at WHEN; repeatable. KEY is a printable character or one of "
             "{keys}. WHEN is title (while the title card is drawn), tN (N ticks into the title "
             "pause, 0 to 35) or fK (during frame K, 1 to 264, before its key poll)",
     .refusal = "invalid key press",
     .set = SetPress,
     .onPage = true},
    {.name = "--study",
     .help = "study the run: the keys drive it instead of reaching the intro, which plays as it "
             "would without them (or with the --press keys). Opens paused on the title card. "
             "Space plays and pauses, Right and Left step a frame, PgDn and PgUp ten, Home and End "
             "go to the title card and the last frame, a number and Enter (or g and a number) go "
             "to that frame, L loops, Esc or Q quits; the frame counter is in the window's title "
             "or under the picture",
     .set = SetFlag<&Options::study>,
     .onPage = true},
    {.name = "--start",
     .kind = ValueKind::kMoment,
     .value = "WHEN",
     .help = "study the run from WHEN, paused: title, or fK for frame K (1 to 264)",
     .refusal = "invalid start",
     .set = SetStart,
     .onPage = true},
    {.name = "--loop",
     .help = "play again from the title card when the run ends, until closed or stopped; a key "
             "still ends it outside study mode. Each pass is a fresh run with the same pictures: "
             "--checksums logs every pass, --frames, --record and --screenshot take the first",
     .set = SetFlag<&Options::loop>,
     .onPage = true},
    {.name = "--record",
     .kind = ValueKind::kFile,
     .value = "FILE",
     .help = "record the run in the format of FILE's extension: .gif (320x200, 50 frames a second, "
             "each run of equal frames one picture), .mp4 (H.264 4:2:0, 1600x1200, each pixel 5x6, "
             "at the --fps rate), .webm (VP9 4:2:0, as .mp4) or .mkv (lossless FFV1, 320x200 shown "
             "at 4:3, every picture at its own time). The recording keeps the run's time: each of "
             "its frames is the picture on the screen at that frame's start, pictures dropped or "
             "held, never blended. With --video=none the file is made without a display, as fast "
             "as it is drawn",
     .refusal = "cannot record as",
     .set =
         [](Options& o, std::string_view value, std::size_t) {
           o.recordFormat = FormatOf(value);
           if (o.recordFormat == RecordFormat::kNone)
             return std::string("expected a file name ending in .gif, .mp4, .webm or .mkv");
           o.recordFile = value;
           return kTaken;
         }},
    {.name = "--record-fps",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "the recording's frames a second, 1 to 240 (a GIF 1 to 50), without changing the "
             "run's pace (default: a GIF 50, video the --fps rate); video sites take up to 60",
     .refusal = "invalid recording rate",
     .set =
         [](Options& o, std::string_view value, std::size_t) {
           return ParseNumber(value, 1, kFastestRecordRate, o.record.framesPerSecond);
         }},
    {.name = "--record-size",
     .kind = ValueKind::kSize,
     .value = "WxH",
     .help = "the size of a GIF, MP4 or WebM, from 320x200 to 4096x3072 (even for video): each "
             "VGA pixel becomes a block of whole pixels, every block alike where W is a multiple "
             "of 320 and H of 200 (1600x1200: 5x6; 3200x2400: 10x12), else some columns or rows "
             "one wider, spread evenly; a GIF's pixels keep the palette's exact colours",
     .refusal = "invalid recording size",
     .set = SetRecordSize},
    {.name = "--record-quality",
     .kind = ValueKind::kWord,
     .value = "lossless",
     .help = "make the MP4 lossless H.264 in RGB (libx264rgb, qp 0): decoding gives back the "
             "exact pictures; video sites take it, players decoding in software play it, hardware "
             "decoders mostly do not",
     .words = kQualities,
     .refusal = "unknown recording quality",
     .set = SetRecordFlag<&RecordShape::lossless>},
    {.name = "--record-loop",
     .help = "make the GIF loop forever",
     .set = SetRecordFlag<&RecordShape::loop>},
    {.name = "--record-from",
     .kind = ValueKind::kMoment,
     .value = "WHEN",
     .help = "record from the picture WHEN (title, or fK for frame K) on; the run is unchanged",
     .refusal = "invalid recording start",
     .set = SetRecordMoment<&RecordShape::firstFrame>},
    {.name = "--record-to",
     .kind = ValueKind::kMoment,
     .value = "WHEN",
     .help = "record up to the picture WHEN, included (f100 to f150 is 51 pictures)",
     .refusal = "invalid recording end",
     .set = SetRecordMoment<&RecordShape::lastFrame>},
    {.name = "--screenshot",
     .kind = ValueKind::kScreenshot,
     .value = "WHEN:FILE.png",
     .help = "save the picture at WHEN (title, or fK for frame K) as an indexed 320x200 PNG whose "
             "pixels are marked 5 wide and 6 tall; repeatable",
     .refusal = "invalid screenshot",
     .set =
         [](Options& o, std::string_view value, std::size_t) {
           auto screenshot = ParseScreenshot(value);
           if (!screenshot) return std::string("expected WHEN:FILE.png, WHEN title or f1 to f264");
           o.screenshots.push_back(std::move(*screenshot));
           return kTaken;
         }},
    {.name = "--screenshot-aspect",
     .kind = ValueKind::kWord,
     .value = "on|off",
     .help = "on: screenshots 1600x1200 with square pixels (each VGA pixel 5x6); off: 320x200 "
             "with pixels marked 5 wide and 6 tall (default: --screenshot off, the window's "
             "Ctrl+F5 on)",
     .words = kOnOff,
     .refusal = "invalid screenshot aspect",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.screenshotAspect = word == 0 ? Options::Aspect::kOn : Options::Aspect::kOff;
           return kTaken;
         },
     .bare = "on"},
    {.name = "--screenshot-filter",
     .kind = ValueKind::kWord,
     .value = "NAME",
     .help = "exact (default: the VGA's own pixels) or crt: the screenshots of --screenshot and "
             "Ctrl+F5 as 1600x1200 RGB pictures in the CRT look, through --brightness, "
             "--contrast and --saturation",
     .words = kCaptureFilters,
     .refusal = "unknown screenshot filter",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.screenshotCrt = word == 1;
           return kTaken;
         }},
    {.name = "--record-filter",
     .kind = ValueKind::kWord,
     .value = "NAME",
     .help = "exact (default) or crt: an .mp4 or .webm recording in the CRT look, through "
             "--brightness, --contrast and --saturation, at 800 lines or more; GIF and .mkv keep "
             "exact pixels",
     .words = kCaptureFilters,
     .refusal = "unknown recording filter",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.recordCrt = word == 1;
           return kTaken;
         }},
    {.name = "--console",
     .kind = ValueKind::kWord,
     .value = "terminal",
     .help = "treat standard input and output as the console even when they are redirected: the "
             "text is drawn on the picture and keys come from the display",
     .words = kConsoles,
     .refusal = "unknown console",
     .set = SetFlag<&Options::consoleIsTerminal>},
    {.name = "--fullscreen",
     .help = "start the window in desktop fullscreen (Alt+Enter toggles it)",
     .set = SetFlag<&Options::fullscreen>},
    {.name = "--scale",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "open the window at N x 320x240 (default: the largest N up to 3 that fits the "
             "display)",
     .refusal = "invalid window scale",
     .set = [](Options& o, std::string_view value,
               std::size_t) { return ParseNumber(value, 1, 16, o.scale); }},
    {.name = "--aspect",
     .kind = ValueKind::kWord,
     .value = "off",
     .help = "show square pixels, 320x200 based, instead of the 4:3 monitor",
     .words = kOnOff,
     .refusal = "invalid aspect",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.aspect = word == 0;
           return kTaken;
         }},
    {.name = "--filter",
     .kind = ValueKind::kWord,
     .value = "NAME",
     .help = "sharp (default: whole-number enlargement, then one smooth step to fill the window), "
             "nearest (whole-number enlargement only, with black bars) or crt (a VGA monitor's "
             "400 scanlines and aperture grille, from 800 picture lines up: the window opens "
             "1440x1080 where the screen allows; smaller, it is sharp). Ctrl+F6 in the window "
             "cycles sharp, nearest and crt",
     .words = kFilters,
     .refusal = "unknown filter",
     .set =
         [](Options& o, std::string_view, std::size_t word) {
           o.filter = std::array{Filter::kSharp, Filter::kNearest, Filter::kCrt}[word];
           return kTaken;
         },
     .onPage = true},
    {.name = "--brightness",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "-100 to 100 (default 0): the window's picture, and the CRT look's screenshots and "
             "recordings; never --frames, --checksums or --verify",
     .refusal = "invalid brightness",
     .set = [](Options& o, std::string_view value,
               std::size_t) { return ParseNumber(value, -100, 100, o.brightness); },
     .onPage = true},
    {.name = "--contrast",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "-100 to 100 (default 0), as --brightness",
     .refusal = "invalid contrast",
     .set = [](Options& o, std::string_view value,
               std::size_t) { return ParseNumber(value, -100, 100, o.contrast); },
     .onPage = true},
    {.name = "--saturation",
     .kind = ValueKind::kNumber,
     .value = "N",
     .help = "-100 to 100 (default 0), as --brightness",
     .refusal = "invalid saturation",
     .set = [](Options& o, std::string_view value,
               std::size_t) { return ParseNumber(value, -100, 100, o.saturation); },
     .onPage = true},
    {.name = "--capture-dir",
     .kind = ValueKind::kDirectory,
     .value = "DIR",
     .help = "where Ctrl+F5 (screenshot) and Ctrl+F7 (GIF start and stop) save vgaintro-0001.png, "
             "vgaintro-0002.gif, ... (default: the current directory)",
     .set = SetText<&Options::captureDirectory>},
    {.name = "--quiet",
     .help = "leave out the progress line and the note that redirection takes the text off the "
             "picture",
     .set = SetFlag<&Options::quiet>},
    {.name = "--verbose",
     .help = "say on standard error which renderer the window uses, and when the CRT look "
             "gives way to the sharp picture",
     .set = SetFlag<&Options::verbose>},
    {.name = "--verify",
     .help = "run the whole intro unseen and unpaced, compare every picture with the reference "
             "built into the program, and exit (other options are ignored)",
     .set = SetFlag<&Options::verify>},
    {.name = "--help",
     .help = "show this help and exit",
     .set = SetFlag<&Options::help>,
     .alias = "-h"},
    {.name = "--version", .help = "show the version and exit", .set = SetFlag<&Options::version>},
};

const OptionRow* FindOption(std::string_view argument) {
  for (const OptionRow& row : kOptions) {
    if (row.name == argument || (!row.alias.empty() && row.alias == argument)) return &row;
  }
  return nullptr;
}

// Checks a value against its row and hands it to the setter: empty, or the message refusing it.
std::string TakeValue(const OptionRow& row, std::string_view value, Options& options) {
  const bool names = row.kind == ValueKind::kDirectory || row.kind == ValueKind::kFile ||
                     row.kind == ValueKind::kScreenshot;
  if (row.refusal.empty() && value.empty()) {
    return "option " + Quoted(row.name) +
           (row.kind == ValueKind::kDirectory ? " needs a directory" : " needs a file name");
  }
  // A NUL byte would end the name that the system is given.
  if (names && value.find('\0') != std::string_view::npos) {
    return "option " + Quoted(row.name) + " cannot take " + Quoted(value) +
           " (a name holds no NUL byte)";
  }
  std::size_t word = 0;
  std::string why;
  if (row.kind == ValueKind::kWord) {
    word = static_cast<std::size_t>(std::find(row.words.begin(), row.words.end(), value) -
                                    row.words.begin());
    if (word == row.words.size()) why = "expected " + Alternatives(row.words);
  }
  if (why.empty()) why = row.set(options, value, word);
  return why.empty() ? std::string()
                     : std::string(row.refusal) + " " + Quoted(value) + " (" + why + ")";
}

}  // namespace

std::span<const OptionRow> OptionTable() { return kOptions; }

std::string RefusedOnThePage(const std::vector<std::string>& arguments) {
  const auto onPage = [](std::string_view name) {
    const OptionRow* row = FindOption(name);
    return row != nullptr && row->onPage && name.starts_with("--");
  };
  if (std::all_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return onPage(std::string_view(argument).substr(0, argument.find('=')));
      })) {
    return {};
  }
  std::vector<std::string> taken;
  for (const OptionRow& row : kOptions) {
    if (!row.onPage) continue;
    taken.push_back(std::string(row.name.substr(2)));
    if (!row.value.empty()) taken.back() += "=" + std::string(row.value);
  }
  return "the page takes only " + Alternatives(std::span<const std::string>(taken), " and ");
}

std::string HelpText() {
  std::string text =
      "Usage: vgaintro [OPTION]...\n"
      "Plays the intro: the ring title card, then the torch, flame, sparks and scroller,\n"
      "ending with a fade to black. A key ends it.\n"
      "\n";
  for (const OptionRow& row : kOptions) {
    std::string option(row.name);
    if (!row.value.empty())
      option +=
          row.bare.empty() ? "=" + std::string(row.value) : "[=" + std::string(row.value) + "]";
    if (!row.alias.empty()) option += ", " + std::string(row.alias);
    std::string help(row.help);
    if (const std::size_t keys = help.find("{keys}"); keys != std::string::npos)
      help.replace(keys, 6, KeyNameList());
    text += HelpEntry(option, help);
  }
  return text +
         "\n"
         "When standard output is redirected (vgaintro | tee log, vgaintro > file), the intro's\n"
         "text goes there instead of onto the picture, so the note and the scroller are\n"
         "not shown; when standard input is a pipe or a file, the scene ends after its\n"
         "first frame, as a waiting key would end it. Either is said once on standard\n"
         "error when a picture is shown or recorded (not with --quiet); /dev/null counts\n"
         "as the console. --console=terminal keeps both on the console.\n";
}

std::optional<Options> ParseOptions(const std::vector<std::string>& arguments, std::string& error) {
  Options options;
  error.clear();
  for (std::size_t i = 0; i < arguments.size() && error.empty(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--") {
      if (i + 1 < arguments.size()) error = "unexpected argument " + Quoted(arguments[i + 1]);
      break;
    }
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool isLong = argument.starts_with("--");
    const OptionRow* row = FindOption(isLong ? std::string_view(name) : argument);
    if (row == nullptr) {
      error = isLong ? "unknown option " + Quoted(name) + Suggestion(name)
                     : "unexpected argument " + Quoted(argument);
    } else if (!row->bare.empty() && equals == std::string::npos) {
      error = TakeValue(*row, row->bare, options);
    } else if (row->kind == ValueKind::kNone) {
      if (equals != std::string::npos)
        error = "option " + Quoted(name) + " takes no value";
      else
        row->set(options, {}, 0);
    } else if (equals != std::string::npos) {
      error = TakeValue(*row, std::string_view(argument).substr(equals + 1), options);
    } else if (i + 1 < arguments.size()) {
      error = TakeValue(*row, arguments[++i], options);
    } else {
      error = "option " + Quoted(name) + " needs a value";
    }
  }
  if (error.empty() && !options.help && !options.version && !options.verify)
    error = SharedOutputFile(options);
  // Nothing could ever end a study run that nobody sees.
  if (error.empty() && options.study && options.video == Video::kNone && !options.verify)
    error = "study mode needs a display: --video=window or --video=terminal";
  if (error.empty() && !options.help && !options.version && !options.verify)
    error = RecordShapeRefusal(options);
  if (error.empty() && options.recordCrt && !options.recordFile.empty()) {
    if (options.recordFormat != RecordFormat::kMp4 && options.recordFormat != RecordFormat::kWebm) {
      error =
          "'--record-filter=crt' is for an .mp4 or .webm recording; GIF and .mkv keep exact "
          "pixels";
    } else if (options.record.height > 0 && options.record.height < 800) {
      error =
          "'--record-filter=crt' needs a recording 800 lines tall or more (2 pixels a "
          "scanline), not " +
          std::to_string(options.record.height);
    }
  }
  if (!error.empty()) return std::nullopt;
  return options;
}

}  // namespace app
