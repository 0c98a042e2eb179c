// Pictures coded several at once, each thread with an encoder of its own opened with the
// stream's settings, for an encoder whose every picture is a key frame coded by itself (FFV1
// with one picture a group): the packets, written in their order, are those one encoder gives.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/picture_sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace platform::record {

class AvOutput;

class PictureThreads {
 public:
  // Fills an encoder's picture from the colour indices and the palette of one frame.
  using Fill = void (*)(AVFrame& picture, runtime::FramebufferView framebuffer,
                        runtime::PaletteView palette);

  // Starts up to `wanted` threads, as many as the process can start (Started() says how many),
  // and waits while each opens an encoder like `output`'s. Throws runtime::OutputFailure.
  PictureThreads(AvOutput& output, int wanted, Fill fill);
  // Stops the threads once they have coded the picture each is on, without writing more.
  ~PictureThreads();
  PictureThreads(const PictureThreads&) = delete;
  PictureThreads& operator=(const PictureThreads&) = delete;

  int Started() const { return static_cast<int>(workers.size()); }

  // Copies one picture for the next thread, at `timestamp` for `duration` (the stream's time
  // base), and writes the packets already coded; waits while every thread has two pictures.
  // Throws runtime::OutputFailure.
  void Take(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
            std::int64_t timestamp, std::int64_t duration);
  // Waits for every picture taken and writes its packet: at the end, and whenever the run
  // waits. Throws runtime::OutputFailure.
  void WriteAll();

 private:
  enum class State { kFree, kQueued, kCoded };
  struct Slot {
    std::array<std::uint8_t, runtime::kFramebufferBytes> indices{};
    std::array<std::uint8_t, runtime::kPaletteBytes> palette{};
    std::int64_t timestamp = 0;
    std::int64_t duration = 0;
    AVPacket* packet = nullptr;
    int code = 0;  // the encoder's failure, or 0
    State state = State::kFree;
  };
  struct Worker {
    static constexpr int kOpening = 1;
    int opened = kOpening;  // then 0, or FFmpeg's code of the failure
    AVCodecContext* encoder = nullptr;
    // Two pictures in turn: the encoder keeps a reference to the last one it coded.
    AVFrame* pictures[2] = {nullptr, nullptr};
    std::condition_variable queued;
    std::thread thread;
  };

  void Run(Worker& worker, int index);
  int Open(Worker& worker) const;
  void Code(Worker& worker, int turn, Slot& slot) const;
  void WriteOldest();
  void Release();

  AvOutput& output;
  Fill fill;
  std::vector<Slot> slots;  // two per thread; slot i is coded by thread i % threads, in order
  std::vector<std::unique_ptr<Worker>> workers;
  std::mutex lock;
  std::condition_variable coded;
  bool stopping = false;
  int threads = 0;           // set, with the slots, once every thread that could be started is
  std::int64_t taken = 0;    // pictures handed to the threads
  std::int64_t written = 0;  // packets written, in order
};

}  // namespace platform::record
