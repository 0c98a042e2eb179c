// The picture queue: a ring of slots, two counts and a futex on each.
#include "platform/record/picture_queue.h"

#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <chrono>
#include <cstring>

namespace platform {
namespace {

// A copy for another core to read: on x86 with stores that go past this core's caches, so that
// the copy neither first takes each line of the slot back from the cache of the core that read
// it last nor leaves the lines in this one's, for the other core to fetch from here.
void CopyPast(const std::uint8_t* from, std::uint8_t* to, std::size_t size) {
#if defined(__SSE2__)
  if (reinterpret_cast<std::uintptr_t>(to) % 16 == 0 && size % 64 == 0) {
    // A cache line at a time, its four loads before its four stores: a quarter faster here
    // than a store after each load.
    for (std::size_t i = 0; i < size; i += 64) {
      const auto* in = reinterpret_cast<const __m128i*>(from + i);
      auto* out = reinterpret_cast<__m128i*>(to + i);
      const __m128i a = _mm_loadu_si128(in);
      const __m128i b = _mm_loadu_si128(in + 1);
      const __m128i c = _mm_loadu_si128(in + 2);
      const __m128i d = _mm_loadu_si128(in + 3);
      _mm_stream_si128(out, a);
      _mm_stream_si128(out + 1, b);
      _mm_stream_si128(out + 2, c);
      _mm_stream_si128(out + 3, d);
    }
    _mm_sfence();
    return;
  }
#endif
  std::memcpy(to, from, size);
}

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

long Membarrier(int command) { return ::syscall(__NR_membarrier, command, 0, 0); }

void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected,
            nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr,
            nullptr, 0);
}

}  // namespace

PictureQueue::Handoff PictureQueue::Best() {
  // Registered once for the process, before the first queue's thread exists (with one thread
  // the kernel needs no grace period for it).
  static const Handoff best = [] {
    const long commands = Membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || (commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED) == 0 ||
        Membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) != 0)
      return Handoff::kSymmetric;
    return Handoff::kAsymmetric;
  }();
  return best;
}

PictureQueue::PictureQueue(Handoff chosen)
    : handoff(chosen), slots(std::make_unique_for_overwrite<Picture[]>(kSlots)) {}

// The raiser stores the count, then reads `asleep`; a waiter going to sleep sets `asleep`, then
// reads the count, and the futex reads it once more as it puts the waiter to sleep. With a full
// fence between the store and the read on both sides, one of them sees the other's store: the
// raiser wakes the waiter, or the waiter does not sleep. The asymmetric handoff keeps the
// raiser's fence out of its hot path: the waiter's membarrier runs a full fence on every
// running thread of the process, which orders the raiser's store and read as if it had its
// own, and a thread that is not running has no store pending.
void PictureQueue::Raise(Counter& counter, std::uint32_t value) {
  counter.value.store(value, std::memory_order_release);
  if (handoff == Handoff::kAsymmetric) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  if (counter.asleep.load(std::memory_order_relaxed) != 0) FutexWake(counter.value);
}

std::uint32_t PictureQueue::AwaitChange(Counter& counter, std::uint32_t seen) {
  // A few times what a line or an unpaced frame takes: in an unpaced run the other side is that
  // close, and sleeping and being woken for every picture would cost more than the picture. A
  // paced run's frames come far apart, and the waiter sleeps between them.
  constexpr auto kSpin = std::chrono::microseconds(100);
  const auto end = std::chrono::steady_clock::now() + kSpin;
  for (int i = 1;; ++i) {
    if (const std::uint32_t now = counter.value.load(std::memory_order_acquire); now != seen)
      return now;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
    if (i % 64 == 0 && std::chrono::steady_clock::now() > end) break;
  }
  counter.asleep.store(1, std::memory_order_relaxed);
  if (handoff == Handoff::kAsymmetric) {
    Membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED);
  } else {
    std::atomic_thread_fence(std::memory_order_seq_cst);
  }
  // From here on every raise sees `asleep` and wakes; the futex returns at once if the count
  // has moved since it was read, and a wake-up without a change sleeps again.
  std::uint32_t now;
  while ((now = counter.value.load(std::memory_order_acquire)) == seen)
    FutexWait(counter.value, seen);
  counter.asleep.store(0, std::memory_order_relaxed);
  return now;
}

void PictureQueue::Push(std::int64_t frame, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette) {
  if (pushing - releasedSeen == kSlots) releasedSeen = AwaitChange(released, releasedSeen);
  Picture& slot = slots[pushing % kSlots];
  slot.frame = frame;
  CopyPast(framebuffer.data(), slot.framebuffer, framebuffer.size());
  std::memcpy(slot.palette, palette.data(), palette.size());
  Raise(pushed, ++pushing);
}

void PictureQueue::Close() { Raise(pushed, pushing | kClosed); }

const PictureQueue::Picture* PictureQueue::Next() {
  while ((pushedSeen & ~kClosed) == taking) {
    if ((pushedSeen & kClosed) != 0) return nullptr;
    pushedSeen = AwaitChange(pushed, pushedSeen);
  }
  return &slots[taking % kSlots];
}

void PictureQueue::Release() { Raise(released, ++taking); }

}  // namespace platform
