// Fuzz target: the two texts qn_headless reads, its timed input file and its
// list of variables. The first byte picks the parser. A text is refused with
// a message naming the fault or parsed into events and variables whose
// values lie in their ranges.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tools/qn_headless/run_options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string error;
  if (data[0] & 1) {
    std::vector<RunVarRequest> requests;
    if (!qnh_parse_vars(text, &requests, &error)) {
      if (error.empty()) std::abort();
      return 0;
    }
    for (const RunVarRequest& s : requests)
      if (s.number < 0 || s.indices.size() > 8 || s.text.empty()) std::abort();
    return 0;
  }
  std::vector<RunInput> events;
  if (!qnh_parse_input(text, &events, &error)) {
    if (error.rfind("input line ", 0) != 0) std::abort();
    return 0;
  }
  for (size_t i = 0; i < events.size(); ++i) {
    const RunInput& e = events[i];
    if (i > 0 && events[i - 1].frame > e.frame) std::abort();
    if (e.kind != RunInputKind::box && e.frame == 0) std::abort();
    if (e.kind == RunInputKind::key && (e.key < 1 || e.key > 254)) std::abort();
    if (e.kind == RunInputKind::mouse && (e.buttons < -1 || e.buttons > 7)) std::abort();
  }
  return 0;
}
