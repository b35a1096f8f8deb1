// How far ahead of the pixels being worked the row routines ask for their
// source bytes. A frame's layers are far larger than the caches, so their
// rows stream from main memory; the hardware prefetcher alone leaves a
// blend loop waiting on memory for a good part of its time (about a fifth
// of a frame's composition with eight full-screen layers). The loops
// therefore prefetch each source line this many bytes ahead, as a line used
// once (non-temporal), so that the streamed sources do not push the
// destination rows out of the caches. A prefetch never faults, so one that
// runs past the end of a row is harmless.
#pragma once

constexpr int kRowPrefetchBytes = 2048;
