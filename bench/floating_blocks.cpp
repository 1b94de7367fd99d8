// The floating-block check releasing a 10,000-block bridge (500 × 20 blocks
// hanging from one pillar), against one pass over the same cells measured in
// the same run: a read of each cell and its six neighbours, the least any
// search over the structure must do. Counters: x_pass (the check as a multiple
// of that pass) and frame_share_60fps (its share of one frame at 60 fps).
#include <chrono>
#include <cstring>

#include <benchmark/benchmark.h>

#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr uint32_t ROCK = 0x00406080;
constexpr int BRIDGE_X = 500, BRIDGE_Z = 20, BRIDGE_Y = 40, PILLAR_Z = 200;

void build_scene() {
	memset(map_voxels, 0xFF, sizeof(uint32_t) * map_extent_x * map_extent_y * map_extent_z);
	for(int y = 0; y <= BRIDGE_Y; y++)
		map_voxels[0 + map_extent_x * (PILLAR_Z + y * map_extent_z)] = ROCK;
	for(int z = 0; z < BRIDGE_Z; z++)
		for(int x = 1; x <= BRIDGE_X; x++)
			map_voxels[x + map_extent_x * (PILLAR_Z - 10 + z + BRIDGE_Y * map_extent_z)] = ROCK;
	chunk_queue_length = 0;
}

double one_pass_seconds() {
	static const int around[7][3] = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	double best = 1e9;
	for(int round = 0; round < 20; round++) {
		auto start = std::chrono::steady_clock::now();
		long solid = 0;
		for(int z = 0; z < BRIDGE_Z; z++)
			for(int x = 1; x <= BRIDGE_X; x++)
				for(const auto& d : around)
					solid += !map_is_empty(x + d[0], BRIDGE_Y + d[1], PILLAR_Z - 10 + z + d[2]);
		benchmark::DoNotOptimize(solid);
		best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	return best;
}

void BM_OnePass(benchmark::State& state) {
	build_scene();
	double seconds = 0.0;
	for(auto _ : state)
		seconds = one_pass_seconds();
	state.counters["pass_ms"] = seconds * 1000.0;
}
BENCHMARK(BM_OnePass)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReleaseBridge(benchmark::State& state) {
	build_scene();
	double pass = one_pass_seconds();
	double spent = 0.0;
	long blocks = 0;
	for(auto _ : state) {
		build_scene();
		// Cutting the bridge from its pillar: the search walks all of it.
		map_voxels[0 + map_extent_x * (PILLAR_Z + BRIDGE_Y * map_extent_z)] = AIR;
		auto start = std::chrono::steady_clock::now();
		map_check_floating(0, BRIDGE_Y, PILLAR_Z);
		double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		state.SetIterationTime(s);
		spent += s;
		blocks = map_is_empty(BRIDGE_X, BRIDGE_Y, PILLAR_Z) ? BRIDGE_X * BRIDGE_Z : 0;
	}
	double per = spent / (double)state.iterations();
	state.counters["released_blocks"] = (double)blocks;
	state.counters["x_pass"] = per / pass;
	state.counters["pass_ms"] = pass * 1000.0;
	state.counters["frame_share_60fps"] = per * 60.0;
}
BENCHMARK(BM_ReleaseBridge)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char** argv) {
	map_alloc();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
