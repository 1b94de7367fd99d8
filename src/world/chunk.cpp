#include "world/chunk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <shared_mutex>

#include "core/config.h"
#include "core/log.h"
#include "platform/window.h"
#include "world/map.h"

ChunkWorker chunk_workers[CHUNK_WORKERS_MAX];
int chunk_worker_count = 0;
int chunk_queue[CHUNK_QUEUE_MAX];
int chunk_queue_length = 0;
std::mutex chunk_overview_lock;

// Minimap columns on these multiples keep their initial colour: the grid.
constexpr int OVERVIEW_GRID = 64;
int chunk_worker_count_for(int processors) {
	if(processors <= 3)
		return 1;
	if(processors < 32)
		return processors / 2;
	return CHUNK_WORKERS_MAX;
}

void chunk_worker_mesh(ChunkWorker* worker) {
	chunk_update_overview(worker);
	// Read anew for every chunk, so a change applies to the next mesh.
	if(settings.greedy_meshing)
		chunk_generate_greedy(worker);
	else
		chunk_generate_naive(worker);
	std::lock_guard<std::mutex> guard(worker->lock);
	worker->state = CHUNK_WORKER_DONE;
}

static void chunk_worker(ChunkWorker* worker) {
	for(;;) {
		int state;
		{
			std::lock_guard<std::mutex> guard(worker->lock);
			state = worker->state;
		}
		if(state == CHUNK_WORKER_BUSY)
			chunk_worker_mesh(worker);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
}

void chunk_init(void) {
	// The workers live for the whole run; a second call has nothing to start.
	static bool started = false;
	if(started)
		return;
	started = true;

	chunk_worker_count = chunk_worker_count_for(window_cpu_count());
	log_info("%i cores enabled for chunk generation", chunk_worker_count);
	map_locks_init();
	for(int i = 0; i < chunk_worker_count; i++) {
		ChunkWorker* worker = &chunk_workers[i];
		worker->state = CHUNK_WORKER_READY;
		worker->quad_capacity = 0;
		worker->vertices = nullptr;
		worker->colors = nullptr;
		worker->thread = std::thread(chunk_worker, worker);
		// Never stopped: the threads end with the process.
		worker->thread.detach();
	}
}

void chunk_mark_column(int x, int y, int z) {
	(void)y;
	if(x < 0 || z < 0 || x >= map_extent_x || z >= map_extent_z)
		return;
	int chunk = (z / CHUNK_WIDTH) * CHUNKS_PER_SIDE + x / CHUNK_WIDTH;
	for(int i = 0; i < chunk_queue_length; i++)
		if(chunk_queue[i] == chunk)
			return;
	if(chunk_queue_length < CHUNK_QUEUE_MAX)
		chunk_queue[chunk_queue_length++] = chunk;
}

void chunk_mark_all(void) {
	for(int i = 0; i < CHUNK_COUNT; i++)
		chunk_queue[i] = i;
	chunk_queue_length = CHUNK_COUNT;
}

int chunk_queue_take_nearest(float x, float z) {
	if(chunk_queue_length == 0)
		return -1;
	int best = 0;
	float best_distance = 0.0f;
	for(int i = 0; i < chunk_queue_length; i++) {
		float dx = (float)(chunk_queue[i] % CHUNKS_PER_SIDE * CHUNK_WIDTH) - x;
		float dz = (float)(chunk_queue[i] / CHUNKS_PER_SIDE * CHUNK_WIDTH) - z;
		float distance = dx * dx + dz * dz;
		if(i == 0 || distance < best_distance) {
			best = i;
			best_distance = distance;
		}
	}
	int chunk = chunk_queue[best];
	memmove(chunk_queue + best, chunk_queue + best + 1, (chunk_queue_length - best - 1) * sizeof(int));
	chunk_queue_length--;
	return chunk;
}

void chunk_update_overview(ChunkWorker* worker) {
	std::lock_guard<std::mutex> guard(chunk_overview_lock);
	for(int z = worker->chunk_z; z < worker->chunk_z + CHUNK_WIDTH; z++)
		for(int x = worker->chunk_x; x < worker->chunk_x + CHUNK_WIDTH; x++) {
			if(x % OVERVIEW_GRID == 0 || z % OVERVIEW_GRID == 0)
				continue;
			uint32_t top = AIR;
			{
				std::shared_lock<std::shared_mutex> column(map_column_locks[x + z * map_extent_x]);
				for(int y = map_extent_y - 1; y >= 0 && top == AIR; y--)
					top = map_voxels[x + (size_t)map_extent_x * (z + (size_t)y * map_extent_z)];
			}
			if(top == AIR)
				continue;
			uint8_t* pixel = map_overview_image + ((size_t)z * map_extent_x + x) * 4;
			pixel[0] = top & 0xFF;
			pixel[1] = (top >> 8) & 0xFF;
			pixel[2] = (top >> 16) & 0xFF;
		}
}
