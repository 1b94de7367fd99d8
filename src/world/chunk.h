// Chunk meshing workers: turn 16 x 16 columns of the map into vertex data on
// worker threads; the main thread queues chunks, uploads and draws meshes.
#pragma once

// Starts the workers and creates the map's column locks.
void chunk_init(void);
// Queues the chunk containing column (x, z); y is ignored.
void chunk_mark_column(int x, int y, int z);
// Replaces the queue by every chunk (after a map load).
void chunk_mark_all(void);
