// The CRC-32 of a run's pictures (zlib's), kept up to date line by line: between two pictures
// only a fifth of the 2,000 32-byte lines change on average, and the CRC is linear, so each
// line's share of it is kept and only the changed lines' shares are computed again.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/changed_lines.h"
#include "runtime/vga.h"

namespace platform::record {

class FramebufferCrc {
 public:
  // How the shares are computed: with 256-bit carry-less multiplies (AVX2 and VPCLMULQDQ),
  // with 128-bit ones (SSE4.1 and PCLMULQDQ), or not at all: kWhole keeps no shares and
  // computes the whole picture's CRC each time. kBest is the first of them this CPU has.
  enum class Engine { kBest, kVpclmul, kPclmul, kWhole };
  static bool Supports(Engine engine);
  // "vpclmul", "pclmul", "whole" or "best", for the tests' and the benchmark's messages.
  static const char* Name(Engine engine);

  // Allocates all it needs. Throws std::invalid_argument for an engine this CPU lacks.
  explicit FramebufferCrc(Engine engine = Engine::kBest);
  ~FramebufferCrc();
  FramebufferCrc(const FramebufferCrc&) = delete;
  FramebufferCrc& operator=(const FramebufferCrc&) = delete;

  // The engine in use (never kBest).
  Engine UsedEngine() const { return engine; }

  // Called by the checksum log once per picture: zlib's CRC-32 of its 64,000 bytes, given that
  // only the lines marked in `changed` may differ from the picture of the call before. On the
  // first call, or with no `changed`, every line is taken as changed. Allocates nothing.
  std::uint32_t Update(runtime::FramebufferView picture, const runtime::ChangedLines* changed);

  // A line's share of the CRC, or the sum of every line's: a polynomial of up to 96 bits, not
  // yet reduced.
  struct Share {
    std::uint64_t words[2] = {};
  };

 private:
  Engine engine;
  bool primed = false;
  std::unique_ptr<Share[]> shares;  // per line
  Share sum;                        // of every line's share
};

}  // namespace platform::record
