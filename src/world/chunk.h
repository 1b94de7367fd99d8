// Chunk meshing workers: the map is drawn as 32 x 32 chunks of 16 x 16 full
// columns. The main thread queues chunks and hands them to a job list that the
// worker threads empty as fast as they can; rendering/chunk_render uploads the
// finished meshes and draws them. The workers read the map under its column
// locks and keep the minimap image current. No GL here.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

constexpr int CHUNK_WIDTH = 16;
constexpr int CHUNKS_PER_SIDE = 32;
constexpr int CHUNK_COUNT = CHUNKS_PER_SIDE * CHUNKS_PER_SIDE; // number cz * 32 + cx
constexpr int CHUNK_WORKERS_MAX = 16;
constexpr int CHUNK_QUEUE_MAX = CHUNK_COUNT;

// A finished mesh on its way from a worker to the main thread, which uploads it
// and frees the arrays: once the driver has the vertices we keep no copy.
typedef struct {
	int chunk;            // chunk number
	int chunk_x, chunk_z; // world x and z of its corner
	unsigned serial;      // chunk_serials[chunk] when it was handed out
	int16_t* vertices;    // x, y, z per vertex, world coordinates (malloc'd)
	uint8_t* colors;      // R, G, B per vertex (malloc'd)
	int vertex_count;     // a multiple of 4
	int max_height;       // highest solid y + 1, at least 1
} ChunkMesh;

// One meshing thread. The arrays are the mesh being built; handing the mesh on
// passes them with it, so the next mesh starts from empty arrays.
typedef struct {
	int chunk;            // chunk number being meshed
	int chunk_x, chunk_z; // world x and z of its corner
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
// Chunks waiting to be handed out, without duplicates, in insertion order.
// Main thread only.
extern int chunk_queue[CHUNK_QUEUE_MAX];
extern int chunk_queue_length;
// Hand-outs per chunk: a mesh whose serial is not the chunk's latest was made
// from an older map and is dropped. Main thread only; reset never (a serial
// only has to differ from the latest).
extern unsigned chunk_serials[CHUNK_COUNT];
// Guards the minimap pixels (workers write, the main thread uploads).
extern std::mutex chunk_overview_lock;

// Workers for a number of processors: 1 up to 3, half of them up to 31, then 16.
int chunk_worker_count_for(int processors);
// Creates the column locks and starts the workers (again after chunk_shutdown).
void chunk_init(void);
// Ends the worker threads (each finishes the chunk it holds); the jobs not
// started stay for chunk_worker_step or a later chunk_init. Exit, and the
// tests that started the program.
void chunk_shutdown(void);
// Queues the chunk containing column (x, z); y is ignored, as are columns
// outside the map.
void chunk_mark_column(int x, int y, int z);
// Replaces the queue by every chunk in order (after a map load).
void chunk_mark_all(void);
// A new map: the queue, the jobs not started and the finished meshes are
// dropped, and a mesh still being made will be found stale.
void chunk_forget_jobs(void);
// Main thread, once per frame: moves every queued chunk to the workers' job
// list, which is kept nearest to (x, z) first (corner distance); a chunk whose
// earlier job has not started yet is not added twice (that job will read the
// map as it is now). Writes the chunks handed out to handed (room for
// CHUNK_COUNT) and returns how many.
int chunk_hand_out(float x, float z, int* handed);
// Jobs handed out whose mesh the main thread has not taken yet.
int chunk_jobs_unfinished(void);
// Main thread: moves the finished meshes into out (room for max) and returns
// how many; the caller owns their arrays from then on.
int chunk_take_finished(ChunkMesh* out, int max);
// Frees a mesh's arrays.
void chunk_mesh_free(ChunkMesh* mesh);

// Worker steps, on the worker's own thread (tests call them directly).
// Takes the nearest waiting job, meshes it and hands the mesh to the finished
// list; false when no job was waiting.
bool chunk_worker_step(ChunkWorker* worker);
// The chunk set in worker (chunk, chunk_x, chunk_z): the minimap, then the
// mesher settings.greedy_meshing chooses.
void chunk_worker_mesh(ChunkWorker* worker);
// Writes the top colour of each of the chunk's columns into the minimap,
// leaving the grid columns (x or z a multiple of 64) alone.
void chunk_update_overview(ChunkWorker* worker);
// One quad per visible face, shaded by sunlight.
void chunk_generate_naive(ChunkWorker* worker);
// Equal neighbouring faces merged into rectangles; no sunlight.
void chunk_generate_greedy(ChunkWorker* worker);
