// The queue that hands pictures from the run to the checksum log's thread: every picture
// arrives once, in order and whole, however far one side is behind the other, with either
// handoff; a side that went to sleep waiting for the other is woken.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/record/picture_queue.h"

namespace {

using platform::PictureQueue;

// Picture n: each byte a function of n and of its place, so that a slot handed over before it
// was free, or a picture torn by the next one, does not look like picture n.
std::uint8_t Byte(std::int64_t n, std::size_t place) {
  return static_cast<std::uint8_t>(static_cast<std::size_t>(n) * 131 + place * 7 + place / 320);
}
template <std::size_t kSize>
void Paint(std::int64_t n, std::array<std::uint8_t, kSize>& bytes) {
  for (std::size_t i = 0; i < kSize; ++i) bytes[i] = Byte(n, i);
}
bool Painted(std::int64_t n, const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    if (bytes[i] != Byte(n, i)) return false;
  return true;
}

struct Case {
  const char* what;
  int producerPauseEvery;  // the run pauses after every so many pictures (0: never)
  int consumerPauseEvery;  // the other thread holds every so many-th picture for a pause
};

// The pause: longer than either side spins before it goes to sleep.
constexpr auto kPause = std::chrono::milliseconds(2);
constexpr int kPictures = 300;

// What the other thread saw: the frame numbers in order, and the pictures that were not whole.
struct Seen {
  std::vector<std::int64_t> frames;
  std::vector<std::int64_t> damaged;
};

Seen Consume(PictureQueue& queue, int pauseEvery) {
  Seen seen;
  for (const PictureQueue::Picture* picture; (picture = queue.Next()) != nullptr; queue.Release()) {
    // Held while paused: a slot reused too early is overwritten now.
    if (pauseEvery != 0 && (picture->frame + 1) % pauseEvery == 0)
      std::this_thread::sleep_for(kPause);
    seen.frames.push_back(picture->frame);
    if (!Painted(picture->frame, picture->framebuffer, runtime::kFramebufferBytes) ||
        !Painted(picture->frame, picture->palette, runtime::kPaletteBytes))
      seen.damaged.push_back(picture->frame);
  }
  return seen;
}

TEST(PictureQueue, EveryPictureArrivesOnceInOrderAndWholeAndASleeperIsWoken) {
  const Case cases[] = {
      {"both sides as fast as they go", 0, 0},
      {"the other thread far behind: the run waits, asleep", 0, 10},
      {"the run slow: the other thread waits, asleep", 10, 0},
      {"each side behind in turn", 7, 11},
  };
  std::vector<PictureQueue::Handoff> handoffs{PictureQueue::Handoff::kSymmetric};
  if (PictureQueue::Best() == PictureQueue::Handoff::kAsymmetric)
    handoffs.push_back(PictureQueue::Handoff::kAsymmetric);
  else
    std::printf("this system has no membarrier: the asymmetric handoff is not tried\n");
  std::vector<std::int64_t> allFrames(kPictures);
  for (std::int64_t n = 0; n < kPictures; ++n) allFrames[static_cast<std::size_t>(n)] = n;

  for (const PictureQueue::Handoff handoff : handoffs) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(handoff == PictureQueue::Handoff::kAsymmetric ? "asymmetric" : "symmetric");
      // Both sides on threads of their own, so that a lost wake-up fails here instead of
      // hanging the test; the queue is then left to the stuck threads.
      auto queue = std::make_shared<PictureQueue>(handoff);
      std::packaged_task<Seen()> consumer(
          [queue, &c] { return Consume(*queue, c.consumerPauseEvery); });
      std::packaged_task<void()> producer([queue, &c] {
        auto framebuffer = std::make_unique<std::array<std::uint8_t, runtime::kFramebufferBytes>>();
        std::array<std::uint8_t, runtime::kPaletteBytes> palette;
        for (std::int64_t n = 0; n < kPictures; ++n) {
          Paint(n, *framebuffer);
          Paint(n, palette);
          queue->Push(n, *framebuffer, palette);
          if (c.producerPauseEvery != 0 && (n + 1) % c.producerPauseEvery == 0)
            std::this_thread::sleep_for(kPause);
        }
        queue->Close();
      });
      std::future<Seen> seen = consumer.get_future();
      std::future<void> pushed = producer.get_future();
      std::thread consuming(std::move(consumer));
      std::thread producing(std::move(producer));
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      if (pushed.wait_until(limit) != std::future_status::ready ||
          seen.wait_until(limit) != std::future_status::ready) {
        consuming.detach();
        producing.detach();
        FAIL() << "a side was never woken";
      }
      consuming.join();
      producing.join();
      const Seen result = seen.get();
      EXPECT_EQ(result.frames, allFrames);
      EXPECT_EQ(result.damaged, std::vector<std::int64_t>{});
    }
  }
}

}  // namespace
