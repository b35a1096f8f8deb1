// What save data needs of the layer tree: finding a layer by its path, the
// stored form of its record with its pixels, and putting a loaded layer in
// a node's place.
#pragma once

// Gives save data its layer access (script/save_data.h, save_layer_access).
// The layer commands' binding calls it at start-up.
void layer_bind_save_access();
