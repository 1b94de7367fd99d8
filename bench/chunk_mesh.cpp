// Meshing the whole generated map (all 1024 chunks) with the naive and the
// greedy mesher, on one thread and on a pool of as many threads as the client
// starts workers, against reading the 64 MiB cell array once on one thread.
// Counters: quads and bytes of vertex data per pass, and x_read, the time as
// a multiple of the read (targets with the pool: naive 3, greedy 5).
// Usage: bench_chunk_mesh [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "world/chunk.h"
#include "world/map.h"

static double read_seconds = 0.0;

static uint64_t read_map_once(void) {
	const size_t cells = (size_t)map_extent_x * map_extent_y * map_extent_z;
	uint64_t sum = 0;
	for(size_t i = 0; i < cells; i++)
		sum += map_voxels[i];
	return sum;
}

// The reference: the best of several single-threaded reads of the array.
static void measure_read(void) {
	double best = 1e9;
	for(int i = 0; i < 15; i++) {
		auto start = std::chrono::steady_clock::now();
		benchmark::DoNotOptimize(read_map_once());
		std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
		best = std::min(best, spent.count());
	}
	read_seconds = best;
}

static void BM_ReadMap(benchmark::State& state) {
	for(auto _ : state)
		benchmark::DoNotOptimize(read_map_once());
	state.SetBytesProcessed(state.iterations() * (int64_t)map_extent_x * map_extent_y * map_extent_z * 4);
}

struct PassResult {
	int64_t quads = 0;
};

// Meshes every chunk once; threads share one counter of chunk numbers.
static PassResult mesh_all(bool greedy, int threads) {
	static std::vector<ChunkWorker> workers(CHUNK_WORKERS_MAX);
	std::atomic<int> next{0};
	std::atomic<int64_t> quads{0};
	auto run = [&](ChunkWorker* w) {
		for(int chunk; (chunk = next.fetch_add(1)) < CHUNK_COUNT;) {
			w->chunk = chunk;
			w->chunk_x = chunk % CHUNKS_PER_SIDE * CHUNK_WIDTH;
			w->chunk_z = chunk / CHUNKS_PER_SIDE * CHUNK_WIDTH;
			if(greedy)
				chunk_generate_greedy(w);
			else
				chunk_generate_naive(w);
			quads += w->vertex_count / 4;
		}
	};
	if(threads == 1) {
		run(&workers[0]);
	} else {
		std::vector<std::thread> pool;
		for(int i = 0; i < threads; i++)
			pool.emplace_back(run, &workers[i]);
		for(std::thread& t : pool)
			t.join();
	}
	return {quads.load()};
}

static void BM_Mesh(benchmark::State& state) {
	bool greedy = state.range(0) != 0;
	int threads = state.range(1) ? chunk_worker_count_for((int)std::thread::hardware_concurrency()) : 1;
	// The reference again right before each measurement, under the same load.
	measure_read();
	PassResult result;
	double spent = 0.0;
	for(auto _ : state) {
		auto start = std::chrono::steady_clock::now();
		result = mesh_all(greedy, threads);
		spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}
	state.counters["threads"] = threads;
	state.counters["quads"] = (double)result.quads;
	state.counters["vertex_bytes"] = (double)result.quads * 36;
	// Time per pass over the reference read, measured in this same run.
	state.counters["x_read"] = spent / (double)state.iterations() / read_seconds;
	state.counters["read_ms"] = read_seconds * 1000.0;
	state.SetLabel(std::string(greedy ? "greedy" : "naive") + (threads > 1 ? ", pool" : ", one thread"));
}

BENCHMARK(BM_ReadMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mesh)
    ->ArgNames({"greedy", "pool"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
	if(!bench_load_map(&argc, argv))
		return 1;
	measure_read();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
