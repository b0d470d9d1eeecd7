#pragma once

// Gives memory freed in large amounts (page images, a finished search's workers) back to the system.
// glibc keeps freed blocks in its heaps, those of worker threads included, and raises its threshold for
// mapping large blocks of their own once one is freed, so a process that held big images stays at its
// peak. Requests made close together are served once, on a pool thread, shortly after the last of them.
void releaseFreedMemorySoon();

// Worker threads (page renderer, document loader, search readers) allocate in at most two heaps instead of
// one each: what a finished search freed can then go back to the system instead of staying behind in a
// heap of its own. Call first thing in main().
void shareMemoryHeaps();
