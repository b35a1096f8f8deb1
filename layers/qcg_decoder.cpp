// The engine's own QCG images: a 56-byte header and the B, G, R, A pixels,
// raw or as two zlib parts that inflate one after the other into the image.
//
// Header (little-endian): 0 "QCG\0", 4 width, 8 height, 16 storage (0 raw,
// 1 two zlib parts), 32/36 part 1 inflated/stored size, 48/52 part 2
// inflated/stored size; the data follows at 56. With two or more workers
// the parts are inflated at the same time by workers 0 and 1.
#include <cstring>

#include "core/inflate.h"
#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "layers/layer_record.h"
#include "pixel/worker_pool.h"

namespace {

constexpr int32_t kMsgBadSize = 100091;
constexpr size_t kHeaderSize = 56;

// The box of the part that failed; the load fails with it.
int part_failed(int part) {
  msg_box_fmt(nullptr, part == 1 ? "Uncompress Status Error 1." : "Uncompress Status Error 2.", {});
  return 1;
}

// Both parts inflated by workers 0 and 1 (job 1001). 0, or the failing part.
int inflate_on_workers(uint8_t* pixels, uint64_t image, const ResourceLocation& loc, const uint8_t* head) {
  WorkerJob job;
  job.word[1] = kJobInflatePart;
  job.word[6] = static_cast<int32_t>(img_le32(head + 32));
  job.word[7] = static_cast<int32_t>(img_le32(head + 36));
  job.word[8] = static_cast<int32_t>(img_le32(head + 48));
  job.word[9] = static_cast<int32_t>(img_le32(head + 52));
  job.word[12] = static_cast<int32_t>(img_le32(head + 4));
  job.word[13] = static_cast<int32_t>(img_le32(head + 8));
  job.destination = pixels;
  job.destination_size = image;
  job.source = loc.data.get();
  job.source_size = static_cast<size_t>(loc.size);
  // A batch that does not run (the engine is quitting) must not read as a
  // success.
  job.result = inflate_failed;
  // Words 10 and 11 carry the (empty) bands; every worker gets the whole job.
  if (work_hand_out(job, 10, 11, 0, 0, static_cast<int64_t>(image / 4)) < 2) return 1;
  if (work_jobs[0].result != inflate_ok) return 1;
  if (work_jobs[1].result != inflate_ok) return 2;
  return 0;
}

}  // namespace

int img_decode_qcg(ResourceLocation* loc, LayerRecord* r, const char* name) {
  const uint8_t* file = loc->data.get();
  const uint64_t size = loc->size > 0 ? static_cast<uint64_t>(loc->size) : 0;
  // A file shorter than its header reads as zeros past its end.
  uint8_t head[kHeaderSize] = {};
  std::memcpy(head, file, size < kHeaderSize ? size : kHeaderSize);
  if (std::memcmp(head, "QCG\0", 4) != 0) msg_box_fmt("", "File Check Error.", {});
  const int32_t width = static_cast<int32_t>(img_le32(head + 4));
  const int32_t height = static_cast<int32_t>(img_le32(head + 8));
  const uint32_t storage = img_le32(head + 16);
  // Sides below 1 are refused like those above 8192, so no size wraps.
  if (width > kLayerMaxWidth || height > kLayerMaxWidth || width < 1 || height < 1) {
    msg_raise_at_fmt(kMsgBadSize, 1, {name});
    loc->data.reset();
    return 1;
  }
  const uint64_t image = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  const uint64_t inflated1 = img_le32(head + 32), stored1 = img_le32(head + 36);
  const uint64_t inflated2 = img_le32(head + 48), stored2 = img_le32(head + 52);
  // Every size is checked against the image and the file before anything
  // is written: raw pixels must lie inside the file, the parts must fill
  // exactly the image and lie inside the file.
  int refused = 0;
  if (storage == 0 && kHeaderSize + image > size) {
    msg_raise_at_fmt(kMsgBadSize, 1, {name});
    refused = 1;
  } else if (storage == 1 && (inflated1 > image || kHeaderSize + stored1 > size)) {
    refused = part_failed(1);
  } else if (storage == 1 && (inflated1 + inflated2 != image || kHeaderSize + stored1 + stored2 > size)) {
    refused = part_failed(2);
  }
  if (refused) {
    loc->data.reset();
    return 1;
  }
  if (!img_set_image_size(r, width, height, name)) {
    loc->data.reset();
    return 1;
  }
  uint8_t* pixels = r->pixels;
  r->alpha = 1;
  int failed = 0;
  if (storage == 0) {
    std::memcpy(pixels, file + kHeaderSize, image);
  } else if (storage == 1) {
    if (worker_count >= 2) {
      failed = inflate_on_workers(pixels, image, *loc, head);
    } else if (util_inflate(pixels, inflated1, file + kHeaderSize, stored1) != inflate_ok) {
      // A part fails unless it fills exactly its declared size.
      failed = 1;
    } else if (util_inflate(pixels + inflated1, inflated2, file + kHeaderSize + stored1, stored2) != inflate_ok) {
      // Part 2 goes to its declared place, as the workers put it.
      failed = 2;
    }
  } else {
    // An unknown storage leaves a cleared image, never the old buffer's bytes.
    std::memset(pixels, 0, image);
  }
  loc->data.reset();
  return failed ? part_failed(failed) : 0;
}
