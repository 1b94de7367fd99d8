// Chunk drawing: the display list of each of the 32 x 32 chunks, handing
// queued chunks to world/chunk's workers and uploading their finished meshes
// and minimap pixels within a time budget, culling and drawing. Called from the frame; main
// thread (GL) only.
#pragma once

#include <chrono>
#include <cstdint>

#include "rendering/displaylist.h"
#include "world/chunk.h"

// Most chunks chunk_render draws in one frame, wrapped copies included.
constexpr int CHUNK_RENDER_MAX = 2048;

// Lives for the GL context: created when first handed to a worker, destroyed
// by chunk_render_release.
typedef struct {
	DisplayList display_list; // DISPLAYLIST_NORMAL
	int max_height;           // highest solid y + 1 (at least 1 once meshed)
	float last_update;        // clock_now when last handed to a worker
	uint8_t created;          // the display list exists
	uint8_t meshed;           // it holds a mesh of the current map: only such chunks are drawn
} Chunk;

extern Chunk chunks[CHUNK_COUNT];

// Main-thread time per frame for uploading finished meshes: 4 ms. At 60
// frames a second a whole map (1024 chunks, about 17 MB of vertices) is up in
// a few frames, and a frame never stalls on it. Tests set 0 (one a frame).
extern std::chrono::microseconds chunk_upload_budget;

// Once per frame: uploads finished meshes nearest the camera first (centre
// distance) until chunk_upload_budget is spent (at least one), drops meshes
// of an older hand-out, then hands every queued chunk to the workers.
// Returns the meshes uploaded. Main thread (GL).
int chunk_collect_finished(void);
// Meshes taken from the workers and still waiting for their upload.
int chunk_meshes_pending(void);

// Chunks to draw this frame, as (cx, cz) pairs that may lie outside 0 … 31 for
// the wrapped copies, nearest first; returns how many were written.
int chunk_visible(int (*out)[2], int max);
// Draws the visible chunks front to back. Main thread (GL).
void chunk_render(void);
// Draws one chunk, shifted by a map width for a wrapped copy.
void chunk_draw(int cx, int cz);

// A new map: no chunk is drawn until its new mesh is uploaded, and every
// mesh of the old map, queued, being made or waiting for its upload, is
// dropped (chunk_forget_jobs). No GL.
void chunk_render_forget_map(void);
// The GL context ends: every display list is deleted (the context must still
// be current) and every chunk is as at start-up.
void chunk_render_release(void);
