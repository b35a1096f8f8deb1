#include "shell/compiler_link.h"

#include "core/messages.h"
#include "platform/host_fs.h"

namespace {

// "QUOLENコンパイラを起動できませんでした。"
const char kCannotStartText[] =
    "QUOLEN\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xf0\x8b\x4e\x93\xae\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82"
    "\xf1\x82\xc5\x82\xb5\x82\xbd\x81\x42";

}  // namespace

int dbg_run_compiler() {
  int fd = plat_fs_open_read("system\\QNCom\\QNCom.exe");
  if (fd < 0) {
    // A game without its compiled program in a pack and without the
    // compiler: the libraries' licence notice, and the run ends.
    message_caption = "License Information";
    msg_raise(100000, 1);
    return 1;
  }
  plat_file_close(fd);
  // The compiler is a program of another system, and the data link it
  // speaks is not built yet: it cannot be started here.
  msg_box_fmt("", kCannotStartText, {});
  return 1;
}
