// Chunk drawing: the display list of each of the 32 x 32 chunks, handing
// queued chunks to world/chunk's idle workers and uploading their finished
// meshes and minimap pixels, culling and drawing. Called from the frame; main
// thread (GL) only.
#pragma once

#include <cstdint>

#include "rendering/displaylist.h"
#include "world/chunk.h"

// Most chunks chunk_render draws in one frame, wrapped copies included.
constexpr int CHUNK_RENDER_MAX = 2048;

// Lives for the run; created when first handed to a worker, never destroyed.
typedef struct {
	DisplayList display_list; // DISPLAYLIST_NORMAL
	int max_height;           // highest solid y + 1 (at least 1 once meshed)
	float last_update;        // clock_now when last handed to a worker
	uint8_t created;          // only created chunks are drawn
	unsigned serial;          // counts hand-outs, so a late stale mesh is dropped
} Chunk;

extern Chunk chunks[CHUNK_COUNT];

// Once per frame: each worker uploads at most one finished mesh and takes at
// most one queued chunk. Main thread (GL).
void chunk_collect_finished(void);

// Chunks to draw this frame, as (cx, cz) pairs that may lie outside 0 … 31 for
// the wrapped copies, nearest first; returns how many were written.
int chunk_visible(int (*out)[2], int max);
// Draws the visible chunks front to back. Main thread (GL).
void chunk_render(void);
// Draws one chunk, shifted by a map width for a wrapped copy.
void chunk_draw(int cx, int cz);
