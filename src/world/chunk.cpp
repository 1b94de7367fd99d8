#include "world/chunk.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <shared_mutex>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "platform/window.h"
#include "world/map.h"

ChunkWorker chunk_workers[CHUNK_WORKERS_MAX];
int chunk_worker_count = 0;
int chunk_queue[CHUNK_QUEUE_MAX];
int chunk_queue_length = 0;
unsigned chunk_serials[CHUNK_COUNT];
std::mutex chunk_overview_lock;

// Between the main thread and the workers, all under jobs_lock; they live for
// the run. jobs: handed out, not started, nearest first. finished: meshes not
// yet taken by the main thread.
namespace {
struct Job {
	int chunk;
	unsigned serial;
};
// Never destroyed: the workers use them until the process is gone. Destroying
// a condition variable with waiters blocks the exit for ever, and a worker
// handing in a mesh after the exit destroyed the list corrupts the heap.
std::mutex& jobs_lock = *new std::mutex;
std::condition_variable& jobs_added = *new std::condition_variable;
std::vector<ChunkMesh>& finished = *new std::vector<ChunkMesh>;
Job jobs[CHUNK_COUNT];
int job_count = 0;
int jobs_running = 0; // taken by a worker, mesh not yet finished
bool job_waiting[CHUNK_COUNT];
bool workers_stopping = false; // chunk_shutdown asks the workers to end
bool workers_started = false;  // main thread only
} // namespace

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
}

bool chunk_worker_step(ChunkWorker* worker) {
	{
		std::lock_guard<std::mutex> guard(jobs_lock);
		if(job_count == 0)
			return false;
		Job job = jobs[0];
		memmove(jobs, jobs + 1, (size_t)(job_count - 1) * sizeof(Job));
		job_count--;
		job_waiting[job.chunk] = false;
		jobs_running++;
		worker->chunk = job.chunk;
		worker->serial = job.serial;
	}
	worker->chunk_x = worker->chunk % CHUNKS_PER_SIDE * CHUNK_WIDTH;
	worker->chunk_z = worker->chunk / CHUNKS_PER_SIDE * CHUNK_WIDTH;
	chunk_worker_mesh(worker);
	ChunkMesh mesh = {worker->chunk,    worker->chunk_x, worker->chunk_z,      worker->serial,
	                  worker->vertices, worker->colors,  worker->vertex_count, worker->max_height};
	// The arrays travel with the mesh; the next one gets its own.
	worker->vertices = nullptr;
	worker->colors = nullptr;
	worker->quad_capacity = 0;
	std::lock_guard<std::mutex> guard(jobs_lock);
	finished.push_back(mesh);
	jobs_running--;
	return true;
}

static void chunk_worker(ChunkWorker* worker) {
	for(;;) {
		{
			std::unique_lock<std::mutex> guard(jobs_lock);
			jobs_added.wait(guard, [] { return job_count > 0 || workers_stopping; });
			if(workers_stopping)
				return;
		}
		chunk_worker_step(worker);
	}
}

void chunk_init(void) {
	// The workers live until chunk_shutdown; a second call has nothing to
	// start.
	if(workers_started)
		return;
	workers_started = true;

	chunk_worker_count = chunk_worker_count_for(window_cpu_count());
	log_info("%i cores enabled for chunk generation", chunk_worker_count);
	map_locks_init();
	for(int i = 0; i < chunk_worker_count; i++) {
		ChunkWorker* worker = &chunk_workers[i];
		worker->quad_capacity = 0;
		worker->vertices = nullptr;
		worker->colors = nullptr;
		worker->thread = std::thread(chunk_worker, worker);
	}
}

void chunk_shutdown(void) {
	if(!workers_started)
		return;
	{
		std::lock_guard<std::mutex> guard(jobs_lock);
		workers_stopping = true;
	}
	jobs_added.notify_all();
	// A worker finishes the chunk in hand first: at most one mesh each.
	for(int i = 0; i < chunk_worker_count; i++) {
		ChunkWorker* worker = &chunk_workers[i];
		worker->thread.join();
		free(worker->vertices);
		free(worker->colors);
		worker->vertices = nullptr;
		worker->colors = nullptr;
		worker->quad_capacity = 0;
	}
	std::lock_guard<std::mutex> guard(jobs_lock);
	workers_stopping = false;
	workers_started = false;
	chunk_worker_count = 0;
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

void chunk_forget_jobs(void) {
	chunk_queue_length = 0;
	std::lock_guard<std::mutex> guard(jobs_lock);
	for(int i = 0; i < job_count; i++)
		job_waiting[jobs[i].chunk] = false;
	job_count = 0;
	// A mesh a worker is making now, or has made, is of the old map: its
	// serial no longer matches.
	for(unsigned& serial : chunk_serials)
		serial++;
	for(ChunkMesh& mesh : finished)
		chunk_mesh_free(&mesh);
	finished.clear();
}

static float corner_distance(int chunk, float x, float z) {
	float dx = (float)(chunk % CHUNKS_PER_SIDE * CHUNK_WIDTH) - x;
	float dz = (float)(chunk / CHUNKS_PER_SIDE * CHUNK_WIDTH) - z;
	return dx * dx + dz * dz;
}

int chunk_hand_out(float x, float z, int* handed) {
	if(chunk_queue_length == 0)
		return 0;
	int count = 0;
	{
		std::lock_guard<std::mutex> guard(jobs_lock);
		for(int i = 0; i < chunk_queue_length; i++) {
			int chunk = chunk_queue[i];
			handed[count++] = chunk;
			unsigned serial = ++chunk_serials[chunk];
			if(job_waiting[chunk]) {
				// Not started yet: it will read the map as it is now; only its
				// serial moves on, or its mesh would count as stale.
				for(int j = 0; j < job_count; j++)
					if(jobs[j].chunk == chunk)
						jobs[j].serial = serial;
				continue;
			}
			job_waiting[chunk] = true;
			jobs[job_count++] = {chunk, serial};
		}
		// Nearest first by corner distance, queue order on ties.
		std::stable_sort(jobs, jobs + job_count, [x, z](const Job& a, const Job& b) {
			return corner_distance(a.chunk, x, z) < corner_distance(b.chunk, x, z);
		});
	}
	chunk_queue_length = 0;
	jobs_added.notify_all();
	return count;
}

int chunk_jobs_unfinished(void) {
	std::lock_guard<std::mutex> guard(jobs_lock);
	return job_count + jobs_running + (int)finished.size();
}

int chunk_take_finished(ChunkMesh* out, int max) {
	std::lock_guard<std::mutex> guard(jobs_lock);
	int count = std::min<int>(max, (int)finished.size());
	std::copy(finished.begin(), finished.begin() + count, out);
	finished.erase(finished.begin(), finished.begin() + count);
	return count;
}

void chunk_mesh_free(ChunkMesh* mesh) {
	free(mesh->vertices);
	free(mesh->colors);
	mesh->vertices = nullptr;
	mesh->colors = nullptr;
}

void chunk_update_overview(ChunkWorker* worker) {
	std::lock_guard<std::mutex> guard(chunk_overview_lock);
	for(int z = worker->chunk_z; z < worker->chunk_z + CHUNK_WIDTH; z++)
		for(int x = worker->chunk_x; x < worker->chunk_x + CHUNK_WIDTH; x++) {
			if(x % MAP_OVERVIEW_GRID == 0 || z % MAP_OVERVIEW_GRID == 0)
				continue;
			uint32_t top = AIR;
			{
				std::shared_lock<RwLock> column(map_column_locks[x + z * map_extent_x]);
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
