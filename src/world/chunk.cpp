#include "world/chunk.h"

#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <shared_mutex>

#include "core/config.h"
#include "core/log.h"
#include "core/window.h"
#include "rendering/matrix.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/map.h"

Chunk chunks[CHUNK_COUNT];
ChunkWorker chunk_workers[CHUNK_WORKERS_MAX];
int chunk_worker_count = 0;
int chunk_queue[CHUNK_QUEUE_MAX];
int chunk_queue_length = 0;
std::mutex chunk_overview_lock;

// Minimap columns on these multiples keep their initial colour: the grid.
constexpr int OVERVIEW_GRID = 64;
// A chunk is drawn while its centre lies within the view distance plus its
// diagonal (16 · √2), so a chunk reaching into the view is never dropped.
constexpr float CHUNK_DIAGONAL = 22.624f;
// The map plus this many chunks of its wrapped copies on every side.
constexpr int WRAPPED_CHUNKS = 9;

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

// Copies the chunk's minimap pixels and sends them to the minimap texture.
static void upload_overview(const ChunkWorker* worker) {
	uint8_t block[CHUNK_WIDTH * CHUNK_WIDTH * 4];
	std::lock_guard<std::mutex> guard(chunk_overview_lock);
	for(int row = 0; row < CHUNK_WIDTH; row++)
		memcpy(block + row * CHUNK_WIDTH * 4,
		       map_overview_image + ((size_t)(worker->chunk_z + row) * map_extent_x + worker->chunk_x) * 4,
		       CHUNK_WIDTH * 4);
	if(!texture_overview.texture_id)
		return;
	glBindTexture(GL_TEXTURE_2D, texture_overview.texture_id);
	glTexSubImage2D(GL_TEXTURE_2D, 0, worker->chunk_x, worker->chunk_z, CHUNK_WIDTH, CHUNK_WIDTH, GL_RGBA,
	                GL_UNSIGNED_BYTE, block);
	glBindTexture(GL_TEXTURE_2D, 0);
}

void chunk_collect_finished(void) {
	for(int i = 0; i < chunk_worker_count; i++) {
		ChunkWorker* worker = &chunk_workers[i];
		std::lock_guard<std::mutex> guard(worker->lock);
		if(worker->state == CHUNK_WORKER_DONE) {
			worker->state = CHUNK_WORKER_READY;
			Chunk* chunk = &chunks[worker->chunk];
			// A chunk queued again while it was meshed can be handed to a second
			// worker; only the mesh of the latest hand-out may be shown, or an
			// older one finishing last would hide the newer edit.
			if(worker->serial == chunk->serial) {
				chunk->max_height = worker->max_height;
				displaylist_update(&chunk->display_list, worker->vertex_count, DISPLAYLIST_NORMAL, worker->colors,
				                   worker->vertices, nullptr);
				upload_overview(worker);
			}
		}
		if(worker->state == CHUNK_WORKER_READY && chunk_queue_length > 0) {
			int number = chunk_queue_take_nearest(camera_pos_x, camera_pos_z);
			Chunk* chunk = &chunks[number];
			if(!chunk->created)
				displaylist_create(&chunk->display_list);
			worker->chunk = number;
			worker->chunk_x = number % CHUNKS_PER_SIDE * CHUNK_WIDTH;
			worker->chunk_z = number / CHUNKS_PER_SIDE * CHUNK_WIDTH;
			worker->serial = ++chunk->serial;
			worker->state = CHUNK_WORKER_BUSY;
			chunk->last_update = clock_now();
			chunk->created = 1;
		}
	}
}

// cx or cz outside the map's chunks: the copy one map width away.
static int wrap_offset(int c) {
	return c < 0 ? -1 : (c >= CHUNKS_PER_SIDE ? 1 : 0);
}

int chunk_visible(int (*out)[2], int max) {
	struct Entry {
		int cx, cz;
		float distance;
	};
	static Entry entries[CHUNK_RENDER_MAX];
	int count = 0;
	float limit = settings.render_distance + CHUNK_DIAGONAL;
	for(int cx = -WRAPPED_CHUNKS; cx < CHUNKS_PER_SIDE + WRAPPED_CHUNKS; cx++)
		for(int cz = -WRAPPED_CHUNKS; cz < CHUNKS_PER_SIDE + WRAPPED_CHUNKS; cz++) {
			float x = (cx + 0.5f) * CHUNK_WIDTH, z = (cz + 0.5f) * CHUNK_WIDTH;
			float dx = x - camera_pos_x, dz = z - camera_pos_z;
			float distance = dx * dx + dz * dz;
			if(distance > limit * limit)
				continue;
			int rx = cx - wrap_offset(cx) * CHUNKS_PER_SIDE, rz = cz - wrap_offset(cz) * CHUNKS_PER_SIDE;
			float height = (float)chunks[rz * CHUNKS_PER_SIDE + rx].max_height;
			// The box from the ground up to the chunk's highest block.
			const float half = CHUNK_WIDTH / 2.0f;
			if(!camera_frustum_test_box(x, half, z, half, height - half))
				continue;
			if(count < CHUNK_RENDER_MAX)
				entries[count++] = {cx, cz, distance};
		}
	// Front to back, so that depth testing rejects hidden fragments early.
	std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
	count = std::min(count, max);
	for(int i = 0; i < count; i++) {
		out[i][0] = entries[i].cx;
		out[i][1] = entries[i].cz;
	}
	return count;
}

void chunk_render(void) {
	static int visible[CHUNK_RENDER_MAX][2];
	int count = chunk_visible(visible, CHUNK_RENDER_MAX);
	for(int i = 0; i < count; i++)
		chunk_draw(visible[i][0], visible[i][1]);
}

void chunk_draw(int cx, int cz) {
	int ox = wrap_offset(cx), oz = wrap_offset(cz);
	matrix_save();
	matrix_translate((float)(ox * map_extent_x), 0.0f, (float)(oz * map_extent_z));
	matrix_upload_modelview();
	cx -= ox * CHUNKS_PER_SIDE;
	cz -= oz * CHUNKS_PER_SIDE;
	const Chunk* chunk = &chunks[cz * CHUNKS_PER_SIDE + cx];
	if(chunk->created)
		displaylist_draw(&chunk->display_list, DISPLAYLIST_NORMAL);
	matrix_restore();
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
