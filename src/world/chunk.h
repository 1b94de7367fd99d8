// Chunk meshing workers: the map is drawn as 32 x 32 chunks of 16 x 16 full
// columns. The main thread queues chunks; rendering/chunk_render hands one at a
// time to each idle worker thread, uploads the finished meshes and draws them.
// The workers read the map under its column locks and keep the minimap image
// current. No GL here.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

constexpr int CHUNK_WIDTH = 16;
constexpr int CHUNKS_PER_SIDE = 32;
constexpr int CHUNK_COUNT = CHUNKS_PER_SIDE * CHUNKS_PER_SIDE; // number cz * 32 + cx
constexpr int CHUNK_WORKERS_MAX = 16;
constexpr int CHUNK_QUEUE_MAX = CHUNK_COUNT;

enum {
	CHUNK_WORKER_BUSY = 0,  // meshing; only the worker touches its arrays
	CHUNK_WORKER_READY = 1, // idle, waiting for the main thread
	CHUNK_WORKER_DONE = 2,  // mesh finished; the main thread reads the arrays
};

typedef struct {
	int chunk;            // chunk number being meshed
	int chunk_x, chunk_z; // world x and z of its corner
	std::mutex lock;      // guards state
	int state;            // CHUNK_WORKER_*
	std::thread thread;
	unsigned serial;   // the chunk's serial when it was handed out
	int16_t* vertices; // x, y, z per vertex, world coordinates
	uint8_t* colors;   // R, G, B per vertex
	int vertex_count;  // a multiple of 4
	int max_height;
	int quad_capacity; // quads the two arrays hold
} ChunkWorker;

extern ChunkWorker chunk_workers[CHUNK_WORKERS_MAX];
extern int chunk_worker_count;
// Chunks waiting for a worker, without duplicates, in insertion order.
// Main thread only.
extern int chunk_queue[CHUNK_QUEUE_MAX];
extern int chunk_queue_length;
// Guards the minimap pixels (workers write, the main thread uploads).
extern std::mutex chunk_overview_lock;

// Workers for a number of processors: 1 up to 3, half of them up to 31, then 16.
int chunk_worker_count_for(int processors);
// Creates the column locks and starts the workers; once per run.
void chunk_init(void);
// Queues the chunk containing column (x, z); y is ignored, as are columns
// outside the map.
void chunk_mark_column(int x, int y, int z);
// Replaces the queue by every chunk in order (after a map load).
void chunk_mark_all(void);
// Removes and returns the queued chunk whose corner is nearest to (x, z), the
// earliest in the queue on ties; -1 when the queue is empty.
int chunk_queue_take_nearest(float x, float z);
// Worker steps, on the worker's own thread (tests call them directly).
// One handed-out chunk: the minimap, then the mesher settings.greedy_meshing
// chooses; the worker is DONE afterwards.
void chunk_worker_mesh(ChunkWorker* worker);
// Writes the top colour of each of the chunk's columns into the minimap,
// leaving the grid columns (x or z a multiple of 64) alone.
void chunk_update_overview(ChunkWorker* worker);
// One quad per visible face, shaded by sunlight.
void chunk_generate_naive(ChunkWorker* worker);
// Equal neighbouring faces merged into rectangles; no sunlight.
void chunk_generate_greedy(ChunkWorker* worker);
