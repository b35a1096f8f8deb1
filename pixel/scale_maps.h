// Source maps of the scalers, written by the producer before a batch of
// scaling jobs (11, 21, 41) and read by the workers during it.
#pragma once
#include <cstdint>

constexpr int kScaleMapSize = 8192;
// Job 11: source row of destination row i (relative to the source y).
extern int32_t scale_row_map[kScaleMapSize];
// Job 11: source column of destination column j; job 21: byte offset of the
// left sample pixel from source pixel x0; job 41: 2 * width entries, source
// pixel index << 8 | 8-bit weight. Twice the map size for job 41.
extern int32_t scale_column_map[2 * kScaleMapSize];
// Job 21: the right sample's 8-bit weight of column j, four equal copies.
extern uint16_t scale_column_weights[kScaleMapSize][4];
