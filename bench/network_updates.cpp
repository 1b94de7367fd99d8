// The two heavy paths of the network layer, through network_dispatch as the
// per-frame service runs them:
// - world updates for 32 players, as a server sends them 60 times a second
//   (compare its time with the 16.7 ms of one 60 Hz frame);
// - a whole map transfer: PacketMapStart, the map in 8 KiB pieces, then
//   PacketStateData, which inflates, checks, decodes, caches and queues it.
// Usage: bench_network_updates [benchmark options]
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../tools/sandbox_server/server_core.inc"
#include "bench_util.h"
#include "core/log.h"
#include "network/network.h"
#include "simulation/player.h"
#include "world/map.h"

static void BM_WorldUpdate32Players(benchmark::State& state) {
	players_clear();
	own_id = 40;
	std::vector<uint8_t> update;
	for(int i = 0; i < 32; i++) {
		players[i].is_connected = 1;
		players[i].is_alive = 1;
		PacketWorldUpdateEntry e{100.0f + i, 200.0f, 30.0f, 1.0f, 0.0f, 0.0f};
		update.insert(update.end(), (uint8_t*)&e, (uint8_t*)&e + sizeof(e));
	}
	std::vector<uint8_t> packet(update.size() + 1);
	packet[0] = PACKET_ID_WORLD_UPDATE;
	memcpy(packet.data() + 1, update.data(), update.size());
	float step = 0.0f;
	for(auto _ : state) {
		// Every player moves past the jitter threshold each time.
		step = step > 10.0f ? 0.0f : step + 0.5f;
		for(int i = 0; i < 32; i++) {
			float x = 100.0f + (float)i + step;
			memcpy(packet.data() + 1 + i * 24, &x, 4);
		}
		network_dispatch(packet.data(), packet.size());
		benchmark::DoNotOptimize(players[31].position.x);
	}
	state.SetItemsProcessed((int64_t)state.iterations() * 32);
}
BENCHMARK(BM_WorldUpdate32Players);

static void BM_MapTransfer(benchmark::State& state) {
	std::vector<uint8_t> map = sandbox_flat_map(32, (int)state.range(0), 3);
	std::vector<uint8_t> stream = sandbox_compress(map);
	std::vector<uint8_t> state_data(1 + 31 + sizeof(ModeCtf), 0);
	state_data[0] = PacketStateData::id;
	for(auto _ : state) {
		bench_send_map(stream);
		network_dispatch(state_data.data(), state_data.size());
		benchmark::DoNotOptimize(map_voxels[0]);
	}
	state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)map.size());
	state.counters["stream_KiB"] = (double)stream.size() / 1024.0;
}
// Argument: colours per column (1: a smooth map; 3: a large, noisy one).
BENCHMARK(BM_MapTransfer)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
	return bench_run_network(&argc, argv);
}
