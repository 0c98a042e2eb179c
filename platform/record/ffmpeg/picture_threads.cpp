// The threads of PictureThreads and the hand-over: the taking thread copies a picture into the
// next free slot and writes the coded ones in their order; each thread codes its own slots in
// turn, outside the lock. One lock guards the slots' states.
#include "platform/record/ffmpeg/picture_threads.h"

#include <cstring>
#include <system_error>

#include "platform/record/ffmpeg/av_output.h"

namespace platform::record {

PictureThreads::PictureThreads(AvOutput& avOutput, int wanted, Fill pictureFill)
    : output(avOutput), fill(pictureFill) {
  try {
    for (int i = 0; i < wanted; ++i) {
      Worker& worker = *workers.emplace_back(std::make_unique<Worker>());
      try {
        worker.thread = std::thread([this, &worker, i] { Run(worker, i); });
      } catch (const std::system_error&) {
        workers.pop_back();  // the process can start no more threads: those started code all
        break;
      }
    }
    std::vector<Slot> ready(2 * workers.size());
    for (Slot& slot : ready) {
      slot.packet = av_packet_alloc();
      if (!slot.packet) output.Fail(AVERROR(ENOMEM), "");
    }
    std::unique_lock<std::mutex> guard(lock);
    slots = std::move(ready);
    threads = static_cast<int>(workers.size());
    // The encoders open side by side, each on its thread.
    int failure = 0;
    for (const auto& worker : workers) {
      coded.wait(guard, [&] { return worker->opened != Worker::kOpening; });
      if (worker->opened < 0) failure = worker->opened;
    }
    if (failure < 0) output.Fail(failure, output.EncoderName());
  } catch (...) {
    Release();
    throw;
  }
}

PictureThreads::~PictureThreads() { Release(); }

void PictureThreads::Release() {
  {
    const std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  for (const auto& worker : workers) worker->queued.notify_one();
  for (const auto& worker : workers) worker->thread.join();
  workers.clear();
  for (Slot& slot : slots) av_packet_free(&slot.packet);
  slots.clear();
}

int PictureThreads::Open(Worker& worker) const {
  if (const int code = output.OpenEncoder(1, worker.encoder); code < 0) return code;
  for (AVFrame*& picture : worker.pictures) {
    picture = av_frame_alloc();
    if (!picture) return AVERROR(ENOMEM);
    picture->format = worker.encoder->pix_fmt;
    picture->width = worker.encoder->width;
    picture->height = worker.encoder->height;
    if (const int code = av_frame_get_buffer(picture, 0); code < 0) return code;
  }
  return 0;
}

void PictureThreads::Run(Worker& worker, int index) {
  const int opened = Open(worker);
  std::unique_lock<std::mutex> guard(lock);
  worker.opened = opened;
  coded.notify_one();
  std::size_t mine = static_cast<std::size_t>(index);
  int turn = 0;
  for (;;) {
    worker.queued.wait(
        guard, [&] { return stopping || (threads > 0 && slots[mine].state == State::kQueued); });
    if (stopping) break;
    Slot& slot = slots[mine];
    guard.unlock();
    Code(worker, turn, slot);
    turn ^= 1;
    guard.lock();
    slot.state = State::kCoded;
    coded.notify_one();
    mine = (mine + static_cast<std::size_t>(threads)) % slots.size();
  }
  guard.unlock();
  // Each thread frees its own encoder, all of them at once: handing back an encoder's memory
  // takes a few milliseconds.
  for (AVFrame*& picture : worker.pictures) av_frame_free(&picture);
  avcodec_free_context(&worker.encoder);
}

void PictureThreads::Code(Worker& worker, int turn, Slot& slot) const {
  AVFrame& picture = *worker.pictures[turn];
  // The encoder let go of this picture when it took the other one, so nothing is copied here.
  slot.code = av_frame_make_writable(&picture);
  if (slot.code < 0) return;
  fill(picture, slot.indices, slot.palette);
  picture.pts = slot.timestamp;
  slot.code = avcodec_send_frame(worker.encoder, &picture);
  // A key frame coded by itself comes back at once.
  if (slot.code >= 0) slot.code = avcodec_receive_packet(worker.encoder, slot.packet);
}

void PictureThreads::Take(runtime::FramebufferView framebuffer, runtime::PaletteView palette,
                          std::int64_t timestamp, std::int64_t duration) {
  const std::size_t next =
      static_cast<std::size_t>(taken % static_cast<std::int64_t>(slots.size()));
  Slot& slot = slots[next];
  // Its last picture's packet is written first; slots are taken and written in one order.
  while (written + static_cast<std::int64_t>(slots.size()) <= taken) WriteOldest();
  std::memcpy(slot.indices.data(), framebuffer.data(), slot.indices.size());
  std::memcpy(slot.palette.data(), palette.data(), slot.palette.size());
  slot.timestamp = timestamp;
  slot.duration = duration;
  {
    const std::lock_guard<std::mutex> guard(lock);
    slot.state = State::kQueued;
  }
  workers[next % workers.size()]->queued.notify_one();
  ++taken;
  for (;;) {
    {
      const std::lock_guard<std::mutex> guard(lock);
      if (written == taken ||
          slots[static_cast<std::size_t>(written % static_cast<std::int64_t>(slots.size()))]
                  .state != State::kCoded)
        return;
    }
    WriteOldest();
  }
}

void PictureThreads::WriteOldest() {
  Slot& slot = slots[static_cast<std::size_t>(written % static_cast<std::int64_t>(slots.size()))];
  {
    std::unique_lock<std::mutex> guard(lock);
    coded.wait(guard, [&] { return slot.state == State::kCoded; });
    // Free again whatever the writing gives: only this thread hands it out.
    slot.state = State::kFree;
  }
  ++written;
  if (slot.code < 0) {
    av_packet_unref(slot.packet);
    output.Fail(slot.code, "encoding");
  }
  output.Write(*slot.packet, slot.duration);
}

void PictureThreads::WriteAll() {
  while (written < taken) WriteOldest();
}

}  // namespace platform::record
