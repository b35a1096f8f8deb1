#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "layers/jpeg_source.h"
#include "layers/layer_record.h"
#include "layers/png_jpeg_decoders.h"

namespace {

constexpr JDIMENSION kMaxSide = 8192;
constexpr int kLibraryError = -2;
constexpr int kNoRoom = -3;
// Rows handed to libjpeg per call.
constexpr int kRowBatch = 16;

// The progress monitor and what it counts: the last scan seen, and the
// work of the scans so far against the work the image allows. A scan's
// work is, for every block it covers, the coefficients it decodes plus
// kBlockWork: going from block to block costs about as much as that many
// coefficients, so narrow scans are not free.
constexpr uint64_t kBlockWork = 8;
struct ScanWork {
  jpeg_progress_mgr pub;
  int scan;
  uint64_t done;
  uint64_t allowed;
};

// What the decode keeps across a libjpeg error: it lives on the heap, so the
// jump back loses none of it.
struct JpegDecode {
  jpeg_decompress_struct cinfo;
  ImgJpegErrorManager err;
  ScanWork progress;
  ImgJpegSource* source;
  uint8_t too_large;
};

// Stops a file with more scans than any real one. Each scan decodes every
// block of its components, whether the file holds data for it or not, so
// the scans together are also held to the work of img_jpeg_max_passes
// decodes of the whole image: otherwise a few bytes per scan would keep a
// large image decoding for minutes.
void limit_scans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* work = reinterpret_cast<ScanWork*>(d->progress);
  if (d->input_scan_number != work->scan) {
    work->scan = d->input_scan_number;
    const uint64_t per_block = static_cast<uint64_t>(std::clamp(d->Se - d->Ss + 1, 1, DCTSIZE2)) + kBlockWork;
    for (int i = 0; i < d->comps_in_scan; ++i)
      work->done += uint64_t{d->cur_comp_info[i]->width_in_blocks} * d->cur_comp_info[i]->height_in_blocks * per_block;
  }
  if (d->input_scan_number > img_jpeg_max_scans || work->done > work->allowed) {
    cinfo->err->msg_code = JERR_NOTIMPL;
    cinfo->err->error_exit(cinfo);
  }
}

// A Huffman-coded image spends at least one bit on each 8 x 8 block of its
// largest component, so a file shorter than that cannot hold its image.
bool data_can_hold(const jpeg_decompress_struct* cinfo, int32_t size) {
  if (cinfo->arith_code) return true;
  uint64_t blocks = (uint64_t{cinfo->image_width} + 7) / 8 * ((uint64_t{cinfo->image_height} + 7) / 8);
  return blocks <= (static_cast<uint64_t>(size) + 64) * 8;
}

// Every libjpeg call of a decode happens here. Nothing with a destructor is
// alive in this frame, since a libjpeg error jumps back into it.
int jpeg_decode(JpegDecode* d, const uint8_t* data, int32_t size, LayerRecord* record, const char* name) {
  d->cinfo.err = img_jpeg_error_setup(&d->err);
  if (setjmp(d->err.jump)) {
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d->source);
    return kLibraryError;
  }
  jpeg_create_decompress(&d->cinfo);
  d->source = img_jpeg_source_new();
  if (!d->source) {
    jpeg_destroy_decompress(&d->cinfo);
    return kNoRoom;
  }
  img_jpeg_source_set(d->source, data, size);
  d->cinfo.src = &d->source->pub;
  d->progress.pub.progress_monitor = limit_scans;
  d->cinfo.progress = &d->progress.pub;
  jpeg_read_header(&d->cinfo, TRUE);
  for (int i = 0; i < d->cinfo.num_components; ++i) {
    const jpeg_component_info& c = d->cinfo.comp_info[i];
    d->progress.allowed +=
        uint64_t{c.width_in_blocks} * c.height_in_blocks * (DCTSIZE2 + kBlockWork) * img_jpeg_max_passes;
  }
  // The size is checked on the header, before libjpeg sets up buffers for it.
  const bool too_large = d->cinfo.image_width > kMaxSide || d->cinfo.image_height > kMaxSide;
  if (too_large || !data_can_hold(&d->cinfo, size)) {
    d->too_large = too_large;
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d->source);
    return kNoRoom;
  }
  // Colour and grey files are converted by libjpeg straight into B, G, R
  // and an alpha of 255: the same values as its R, G, B or grey output.
  const bool direct = d->cinfo.out_color_space == JCS_RGB || d->cinfo.out_color_space == JCS_GRAYSCALE;
  if (direct) d->cinfo.out_color_space = JCS_EXT_BGRA;
  jpeg_start_decompress(&d->cinfo);
  const JDIMENSION width = d->cinfo.output_width, height = d->cinfo.output_height;
  if (!img_set_image_size(record, static_cast<int32_t>(width), static_cast<int32_t>(height), name)) {
    jpeg_destroy_decompress(&d->cinfo);
    std::free(d->source);
    return kNoRoom;
  }
  uint8_t* pixels = record->pixels;
  const size_t stride = size_t{width} * 4;
  if (direct) {
    JSAMPROW rows[kRowBatch];
    while (d->cinfo.output_scanline < height) {
      JDIMENSION first = d->cinfo.output_scanline;
      JDIMENSION n = height - first < kRowBatch ? height - first : kRowBatch;
      for (JDIMENSION i = 0; i < n; ++i) rows[i] = pixels + stride * (first + i);
      jpeg_read_scanlines(&d->cinfo, rows, n);
    }
  } else {
    // Any other output: the row's bytes, one per pixel from its start, are
    // grey levels.
    JSAMPARRAY row = d->cinfo.mem->alloc_sarray(reinterpret_cast<j_common_ptr>(&d->cinfo), JPOOL_IMAGE,
                                                width * static_cast<JDIMENSION>(d->cinfo.output_components) + 16, 1);
    while (d->cinfo.output_scanline < height) {
      uint8_t* out = pixels + stride * d->cinfo.output_scanline;
      jpeg_read_scanlines(&d->cinfo, row, 1);
      for (JDIMENSION j = 0; j < width; ++j) {
        uint8_t v = row[0][j];
        out[4 * j] = out[4 * j + 1] = out[4 * j + 2] = v;
        out[4 * j + 3] = 255;
      }
    }
  }
  jpeg_finish_decompress(&d->cinfo);
  jpeg_destroy_decompress(&d->cinfo);
  std::free(d->source);
  return 0;
}

}  // namespace

int img_decode_jpeg(ResourceLocation* location, LayerRecord* record, const char* name) {
  ResBuffer file = std::move(location->data);
  auto* d = static_cast<JpegDecode*>(std::calloc(1, sizeof(JpegDecode)));
  if (!d) return kNoRoom;
  int result = jpeg_decode(d, file.get(), location->size, record, name);
  bool too_large = d->too_large;
  std::free(d);
  if (too_large) msg_raise_at_fmt(100091, 1, {name ? name : ""});
  return result;
}
