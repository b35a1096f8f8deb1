/*
 * Holds the start-up settings that lookup and readers share, defaulting to an unpacked program
 * with nothing handed over, and the name comparison.
 */
#include "core/resource_store.h"

#include <cstring>

#include "core/utilities.h"

uint8_t project_packed = 0;
uint8_t single_container = 0;
std::string res_game_folder;
std::vector<CompilerHandoverEntry> handover_list;
int32_t handover_count = 0;

namespace {

char fold_byte(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool res_names_equal_nocase(const char* a, const char* b) {
  const char* ea = a + std::strlen(a);
  const char* eb = b + std::strlen(b);
  while (a < ea && b < eb) {
    size_t na = sjis_char_length(a, ea);
    size_t nb = sjis_char_length(b, eb);
    // Equal lengths keep both pointers in step; unequal ones already mean different characters.
    if (na != nb) return false;
    if (na == 1) {
      if (fold_byte(*a) != fold_byte(*b)) return false;
    } else if (a[0] != b[0] || a[1] != b[1]) {
      return false;
    }
    a += na;
    b += nb;
  }
  // Both names must end together: "a.pn" against "a.png" gives false.
  return a == ea && b == eb;
}
