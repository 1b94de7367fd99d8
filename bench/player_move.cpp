// One movement frame (1/60 s) for all 256 players walking over a generated
// map: every player moves, most walk or sprint in their own direction, some
// strafe, crouch or jump, so steps, climbs, landings and walls all occur.
// Usage: bench_player_move [map.vxl] [benchmark options]; without a map file the
// map generator beside the benchmarks (../tools/mapgen) makes one.
#include <benchmark/benchmark.h>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench_util.h"
#include "simulation/player.h"
#include "world/map.h"

constexpr float FRAME = 1.0f / 60.0f;
// Players start again from their first positions this often, so that they do
// not all end up pressed against walls.
constexpr int FRAMES_PER_ROUND = 600;

static Player start[PLAYER_SLOTS];

// A 16 x 16 grid of players across the map, each with its own heading and keys,
// dropped onto the ground and left to settle.
static void place_players(void) {
	players_clear();
	static const unsigned char key_sets[] = {
	    KEY_FORWARD,
	    KEY_FORWARD | KEY_SPRINT,
	    KEY_FORWARD | KEY_LEFT,
	    KEY_FORWARD | KEY_CROUCH,
	    KEY_BACKWARD | KEY_RIGHT,
	    KEY_FORWARD | KEY_SNEAK,
	    KEY_LEFT,
	    KEY_FORWARD,
	};
	for(int id = 0; id < PLAYER_SLOTS; id++) {
		Player* p = &players[id];
		int x = 16 + (id % 16) * 30;
		int z = 16 + (id / 16) * 30;
		p->is_connected = 1;
		p->is_alive = 1;
		p->team = id & 1;
		p->position = {x + 0.5f, bench_top_solid(x, z) + 3.5f, z + 0.5f};
		p->eye = p->position;
		float heading = id * 2.39996f;
		p->look = {sinf(heading), 0.0f, cosf(heading)};
		p->look_smooth = p->look;
		for(int i = 0; i < 120; i++)
			player_move(p, FRAME, id);
		p->keys = key_sets[id % 8];
		start[id] = *p;
	}
}

static void BM_PlayerMove_AllPlayers(benchmark::State& state) {
	place_players();
	int frame = 0;
	for(auto _ : state) {
		for(int id = 0; id < PLAYER_SLOTS; id++) {
			Player* p = &players[id];
			// Every player jumps now and then, as a player on the ground would.
			if(((frame + id) & 63) == 0 && !p->airborne)
				p->jump_request = 1;
			player_move(p, FRAME, id);
		}
		benchmark::ClobberMemory();
		if(++frame == FRAMES_PER_ROUND) {
			frame = 0;
			memcpy(players, start, sizeof(start));
		}
	}
	state.counters["players"] = PLAYER_SLOTS;
	state.counters["per_player"] = benchmark::Counter((double)state.iterations() * PLAYER_SLOTS,
	                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlayerMove_AllPlayers)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	if(!bench_load_map(&argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
