// The layer tree.
#pragma once

// Makes the layer tree of a starting engine: its root, `layer_folder` "W0",
// the group layer "W0" of the main window's logical size, which becomes
// window 0's shown layer. 0, or -1 after a message.
int layer_create_root_tree();
