// From the last byte of a map transfer to a drawable map: PacketStateData
// inflates, checks, decodes, caches the map and queues every chunk; then the
// chunks leave the queue nearest first and a pool of as many threads as the
// client starts workers meshes them with the workers' own step. The transfer
// before it (PacketMapStart, the 8 KiB pieces) is not timed.
// Counters: queued_ms (last byte to every chunk queued), meshed_ms (to every
// chunk meshed), stream_KiB, quads.
// Usage: bench_map_arrival [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libdeflate.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "core/log.h"
#include "network/network.h"
#include "world/chunk.h"
#include "world/map.h"

static std::vector<uint8_t> map_image;

// The stream a server sends: zlib at the usual level.
static std::vector<uint8_t> compress(const std::vector<uint8_t>& data) {
	libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
	std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, data.size()));
	out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
	libdeflate_free_compressor(compressor);
	return out;
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static void BM_MapArrival(benchmark::State& state) {
	std::vector<uint8_t> stream = compress(map_image);
	std::vector<uint8_t> state_data(1 + sizeof(PacketStateData) + sizeof(ModeCtf), 0);
	state_data[0] = PacketStateData::id;

	int threads = chunk_worker_count_for((int)std::thread::hardware_concurrency());
	static std::vector<ChunkWorker> workers(CHUNK_WORKERS_MAX);
	std::vector<int> order(CHUNK_COUNT);
	double queued_total = 0.0, meshed_total = 0.0;
	int64_t quads_last = 0;

	for(auto _ : state) {
		// The map arrives; the clock starts at its last byte.
		bench_send_map(stream);
		chunk_queue_length = 0;

		auto begin = std::chrono::steady_clock::now();
		network_dispatch(state_data.data(), state_data.size());
		double queued = seconds_since(begin);
		if(chunk_queue_length != CHUNK_COUNT) {
			state.SkipWithError("the map was not queued");
			break;
		}
		// The main thread hands the chunks out nearest the player first.
		int count = 0;
		for(int chunk; (chunk = chunk_queue_take_nearest(256.0f, 256.0f)) >= 0;)
			order[count++] = chunk;
		std::atomic<int> next{0};
		std::atomic<int64_t> quads{0};
		auto run = [&](ChunkWorker* w) {
			for(int i; (i = next.fetch_add(1)) < count;) {
				w->chunk = order[i];
				w->chunk_x = order[i] % CHUNKS_PER_SIDE * CHUNK_WIDTH;
				w->chunk_z = order[i] / CHUNKS_PER_SIDE * CHUNK_WIDTH;
				chunk_worker_mesh(w);
				quads += w->vertex_count / 4;
			}
		};
		std::vector<std::thread> pool;
		for(int i = 0; i < threads; i++)
			pool.emplace_back(run, &workers[i]);
		for(std::thread& t : pool)
			t.join();
		double meshed = seconds_since(begin);

		state.SetIterationTime(meshed);
		queued_total += queued;
		meshed_total += meshed;
		quads_last = quads.load();
	}
	double n = (double)std::max<int64_t>(1, (int64_t)state.iterations());
	state.counters["queued_ms"] = queued_total / n * 1000.0;
	state.counters["meshed_ms"] = meshed_total / n * 1000.0;
	state.counters["threads"] = threads;
	state.counters["stream_KiB"] = (double)stream.size() / 1024.0;
	state.counters["quads"] = (double)quads_last;
}
BENCHMARK(BM_MapArrival)->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
	if(!bench_map_image(&argc, argv, &map_image))
		return 1;
	return bench_run_network(&argc, argv);
}
