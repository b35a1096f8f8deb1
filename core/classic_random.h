// The classic 15-bit linear congruential generator (state x 214013 +
// 2531011, result bits 16..30), which some image effects draw from. It is
// the engine's own, so its numbers do not depend on the C library.
#pragma once
#include <cstdint>

void util_rand_seed(uint32_t seed);
// The next number, 0..32767.
int32_t util_rand_next();
