// From the last byte of a map transfer to the first frame that shows every
// chunk, in a real window (needs an X server, e.g. Xvfb) with the frame
// capped at 60 a second as the client's vsync setting does: PacketStateData
// inflates, checks, decodes, caches the map and queues every chunk; then the
// client's frames hand the chunks to the meshing workers and upload their
// meshes. The clock stops at the end of the first frame after which every
// chunk is meshed and uploaded. The transfer before it (PacketMapStart, the
// 8 KiB pieces) is not timed.
// Counters: queued_ms (last byte to every chunk queued), meshed_ms (to every
// chunk meshed), shown_ms (to the frame that shows them all; the iteration
// time; target 500), frames, stream_KiB.
// Usage: bench_map_arrival [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <libdeflate.h>
#include <vector>

#include "bench_gl.h"
#include "bench_util.h"
#include "core/log.h"
#include "network/network.h"

constexpr int FRAME_RATE = 60;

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
	double queued_total = 0.0, meshed_total = 0.0, shown_total = 0.0;
	int frames = 0;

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
		double meshed = 0.0;
		frames = 0;
		do {
			auto frame_start = std::chrono::steady_clock::now();
			bench_client_frame();
			frames++;
			if(meshed == 0.0 && chunk_queue_length == 0 && chunk_jobs_unfinished() == 0)
				meshed = seconds_since(begin);
			if(bench_all_uploaded())
				break;
			bench_cap_frame(frame_start, FRAME_RATE);
		} while(frames < 100000);
		double shown = seconds_since(begin);

		state.SetIterationTime(shown);
		queued_total += queued;
		meshed_total += meshed;
		shown_total += shown;
		// The next transfer starts a frame later, as the next packet would.
		std::this_thread::sleep_for(std::chrono::milliseconds(1000 / FRAME_RATE));
	}
	double n = (double)std::max<int64_t>(1, (int64_t)state.iterations());
	state.counters["queued_ms"] = queued_total / n * 1000.0;
	state.counters["meshed_ms"] = meshed_total / n * 1000.0;
	state.counters["shown_ms"] = shown_total / n * 1000.0;
	state.counters["frames"] = frames;
	state.counters["workers"] = chunk_worker_count;
	state.counters["stream_KiB"] = (double)stream.size() / 1024.0;
}
BENCHMARK(BM_MapArrival)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

int main(int argc, char** argv) {
	if(!bench_map_image(&argc, argv, &map_image))
		return 1;
	log_set_level(LOG_ERROR);
	BenchCacheDir dir;
	if(!dir.ok)
		return 1;
	map_alloc();
	if(!bench_open_window("bench_map_arrival"))
		return 1;
	network_init();
	chunk_init();
	bench_run_and_leave(&argc, argv);
}
