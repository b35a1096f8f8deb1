#include "layers/layer_tree.h"

#include <cstring>

#include "core/object_tree.h"

// Until the layer tree is built, only the folder scripts name layers from
// is set; no layer node exists and window 0 shows none.
int layer_create_root_tree() {
  std::strcpy(layer_folder, "W0");
  return 0;
}
