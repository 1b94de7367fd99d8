// The hit scan of one shot against 32 players standing in its 45-degree cone
// (every one of them posed and tested part by part), against the voxel walk
// of the same shot alone, measured in the same run. Prints the cost of a
// shot and of a frame of shotgun fire (8 bullets) at 60 fps.
// Usage: bench_hit_scan [map.vxl] [benchmark options]; without a map file the
// map generator beside the benchmarks (../tools/mapgen) makes one.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "simulation/hit.h"
#include "simulation/player.h"
#include "simulation/ray.h"
#include "world/map.h"

constexpr int TARGETS = 32;
static const float origin[3] = {256.5f, 50.0f, 200.5f};
static float direction[3];

// The shooter looks down the slope towards the map centre; the targets stand
// on the ground in a wedge ahead of it, 8 to 70 blocks away.
static void place_players(void) {
	players_clear();
	own_id = 0;
	int tx = 256, tz = 256;
	float aim[3] = {tx + 0.5f - origin[0], bench_top_solid(tx, tz) + 2.0f - origin[1], tz + 0.5f - origin[2]};
	float l = sqrtf(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
	for(int i = 0; i < 3; i++)
		direction[i] = aim[i] / l;
	for(int id = 1; id <= TARGETS; id++) {
		Player* p = &players[id];
		float distance = 8.0f + (id - 1) * 2.0f;
		float side = ((id % 5) - 2) * 0.12f * distance;
		int x = (int)(origin[0] + side), z = (int)(origin[2] + distance);
		p->is_connected = 1;
		p->is_alive = 1;
		p->team = id & 1;
		p->position = {x + 0.5f, bench_top_solid(x, z) + 2.4f, z + 0.5f};
		p->eye = p->position;
		p->look = {0.0f, 0.0f, -1.0f};
		p->look_smooth = p->look;
	}
}

static void BM_Reference_RayWalk(benchmark::State& state) {
	place_players();
	for(auto _ : state)
		benchmark::DoNotOptimize(
		    ray_voxels(1, origin[0], origin[1], origin[2], direction[0], direction[1], direction[2]));
}
BENCHMARK(BM_Reference_RayWalk)->Unit(benchmark::kMicrosecond);

static void BM_HitScan_32Players(benchmark::State& state) {
	place_players();
	HitResult r = {};
	for(auto _ : state) {
		hit_scan(&r, own_id, origin, direction, 128.0f);
		benchmark::DoNotOptimize(r);
	}
	state.counters["result_type"] = r.type;
}
BENCHMARK(BM_HitScan_32Players)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	if(!bench_load_map(&argc, argv))
		return 1;
	BenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	auto scan = reporter.seconds.find("BM_HitScan_32Players");
	auto ref = reporter.seconds.find("BM_Reference_RayWalk");
	if(scan != reporter.seconds.end() && ref != reporter.seconds.end() && ref->second > 0) {
		printf("one shot against 32 players: %.2f us = %.1f x the voxel walk alone (%.2f us)\n", scan->second * 1e6,
		       scan->second / ref->second, ref->second * 1e6);
		printf("a shotgun shot (8 bullets) in one frame: %.3f ms = %.2f%% of a 60 fps frame\n", scan->second * 8 * 1e3,
		       scan->second * 8 * 60.0 * 100.0);
	}
	benchmark::Shutdown();
	return 0;
}
