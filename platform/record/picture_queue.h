// A few pictures in flight from the run's thread to one thread that works on them (the
// checksum log's): the run copies a picture into a free slot and goes on at once, and waits
// only when the other thread is every slot behind. Nothing is allocated after construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/vga.h"

namespace platform {

class PictureQueue {
 public:
  struct Picture {
    std::int64_t frame = 0;
    alignas(64) std::uint8_t framebuffer[runtime::kFramebufferBytes];
    std::uint8_t palette[runtime::kPaletteBytes];
  };
  static constexpr std::uint32_t kSlots = 8;

  // How a side that goes to sleep makes sure that the other side's next change wakes it. With
  // kAsymmetric, the side that changes a count (the run, for every picture) orders nothing but
  // its own compiler, and the side going to sleep makes every thread of the process order its
  // memory (Linux's membarrier); kSymmetric puts a full fence on both sides.
  enum class Handoff { kAsymmetric, kSymmetric };
  // kAsymmetric where the system offers it, kSymmetric elsewhere (an emulator of the
  // instruction set that has no membarrier, an older kernel).
  static Handoff Best();

  explicit PictureQueue(Handoff handoff = Best());

  // The run's side. Push copies the picture into a free slot, waiting while there is none.
  void Push(std::int64_t frame, runtime::FramebufferView framebuffer, runtime::PaletteView palette);
  // No picture comes after this: Next returns null once the others are taken.
  void Close();

  // The other thread's side. Next returns the oldest picture not yet released, waiting for one
  // (spinning briefly, then asleep); null once the queue is closed and empty. Each picture it
  // returns is released before Next is called again.
  const Picture* Next();
  // Done with the picture Next returned: its slot is free again.
  void Release();

 private:
  // A count that one side raises and the other waits for a change of, and the waiter's flag
  // that it sleeps: on a line of its own, which the raiser reads from its own cache while the
  // waiter spins on the count.
  struct alignas(64) Counter {
    std::atomic<std::uint32_t> value{0};
    alignas(64) std::atomic<std::uint32_t> asleep{0};
  };
  void Raise(Counter& counter, std::uint32_t value);
  // Returns the counter's value once it differs from `seen`.
  std::uint32_t AwaitChange(Counter& counter, std::uint32_t seen);

  static constexpr std::uint32_t kClosed = 1u << 31;
  const Handoff handoff;
  std::unique_ptr<Picture[]> slots;
  Counter pushed;    // pictures handed over, with kClosed once closed
  Counter released;  // pictures the other thread is done with
  // Each side's own copy of the count it reads from the other, refreshed only when it would
  // have to wait by it, so that the hot path reads no cache line the other side writes.
  alignas(64) std::uint32_t pushing = 0;  // the run's: pictures pushed
  std::uint32_t releasedSeen = 0;         // the run's: `released` as last read
  alignas(64) std::uint32_t taking = 0;   // the other thread's: pictures released
  std::uint32_t pushedSeen = 0;           // the other thread's: `pushed` as last read
};

}  // namespace platform
