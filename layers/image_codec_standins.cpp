// The PNG, JPEG and GIF decoders until those codecs exist: each refuses the
// file as an image of an unknown kind.
#include "core/messages.h"
#include "core/resource_lookup.h"
#include "layers/image_loading.h"
#include "script/script_task.h"

namespace {

int refuse(ResourceLocation* loc, const char* name) {
  loc->data.reset();
  msg_raise_fmt(100030, 1, {vm_command_name(1), name});
  return 1;
}

}  // namespace

int img_decode_png(ResourceLocation* loc, LayerRecord*, const char* name) { return refuse(loc, name); }
int img_decode_jpeg(ResourceLocation* loc, LayerRecord*, const char* name) { return refuse(loc, name); }
int img_decode_gif(ResourceLocation* loc, LayerRecord*, const char* name) { return refuse(loc, name); }
