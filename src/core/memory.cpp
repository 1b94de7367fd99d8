#include "core/memory.h"

#include <malloc.h>

void memory_policy(void) {
	// Meshes are built on the worker threads and freed on the main thread after
	// their upload. With an arena per thread, what a worker's arena gets back
	// stays resident (a thread arena's top is never trimmed): a new map left
	// some 15 MiB of freed mesh memory behind. One arena for every thread; the
	// workers take its lock a few times per mesh. A limit set after threads have
	// started only shares out the arenas that exist by then.
	mallopt(M_ARENA_MAX, 1);
	// Blocks of a MiB and more (decoded pictures, the map transfer and its
	// inflated image) get mappings of their own and go back when freed. Left
	// to itself, malloc raises this threshold to the largest block freed so
	// far, and the next such blocks leave holes in the heap that the driver's
	// long-lived allocations then pin: about 2.5 MiB in a game.
	mallopt(M_MMAP_THRESHOLD, 1 << 20);
}
