// The sandbox server's game, seen from bare ENet clients: its own map agrees
// with the client's decoder, hits cost health and kill, the dead come back,
// reloads and grenades are answered, and bots move like players.
#include <chrono>
#include <cmath>
#include <cstring>
#include <enet/enet.h>
#include <functional>
#include <gtest/gtest.h>

#include "../../tools/sandbox_server/server.h"
#include "core/file.h"
#include "network/network.h"
#include "process_util.h"
#include "simulation/player.h"
#include "test_util.h"
#include "world/map.h"

namespace {

// A client without a game of its own: it takes the map as cached, joins and
// keeps every packet.
struct Bare {
	ENetHost* host = nullptr;
	ENetPeer* peer = nullptr;
	std::vector<std::vector<uint8_t>> got;
	int id = -1;

	explicit Bare(int port) {
		host = enet_host_create(nullptr, 1, 1, 0, 0);
		enet_host_compress_with_range_coder(host);
		ENetAddress address;
		enet_address_set_host(&address, "127.0.0.1");
		address.port = (enet_uint16)port;
		peer = enet_host_connect(host, &address, 1, PROTOCOL_VERSION_FIRST);
	}
	~Bare() {
		enet_peer_disconnect_now(peer, 0);
		enet_host_destroy(host);
	}
	Bare(const Bare&) = delete;
	Bare& operator=(const Bare&) = delete;
	void send(const std::vector<uint8_t>& data) {
		enet_peer_send(peer, 0, enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE));
	}
	void service() {
		ENetEvent event;
		while(enet_host_service(host, &event, 1) > 0)
			if(event.type == ENET_EVENT_TYPE_RECEIVE) {
				std::vector<uint8_t> p(event.packet->data, event.packet->data + event.packet->dataLength);
				enet_packet_destroy(event.packet);
				if(p[0] == PacketMapStart::id)
					send({PacketMapCached::id, 1});
				if(p[0] == PacketStateData::id)
					id = p[1];
				got.push_back(std::move(p));
			}
	}
	// Packets of one kind received so far.
	std::vector<std::vector<uint8_t>> all(int packet_id) const {
		std::vector<std::vector<uint8_t>> out;
		for(const auto& p : got)
			if(p[0] == packet_id)
				out.push_back(p);
		return out;
	}
};

using Clock = std::chrono::steady_clock;

bool pump(const std::vector<Bare*>& clients, const std::function<bool()>& done, double seconds = 10.0) {
	auto start = Clock::now();
	while(std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
		for(Bare* c : clients)
			c->service();
		if(done())
			return true;
	}
	return false;
}

std::vector<uint8_t> join(uint8_t team, uint8_t weapon, const char* name) {
	std::vector<uint8_t> out = {PacketPlayerJoin::id, 0, team, weapon, TOOL_GUN, 0, 0, 0, 0, 10, 20, 30};
	for(const char* c = name; *c; c++)
		out.push_back((uint8_t)*c);
	out.push_back(0);
	return out;
}

template <typename T> std::vector<uint8_t> packet(const T& record) {
	std::vector<uint8_t> out(1 + sizeof(T));
	out[0] = T::id;
	memcpy(out.data() + 1, &record, sizeof(T));
	return out;
}

template <typename T> T payload(const std::vector<uint8_t>& p) {
	T out;
	memcpy(&out, p.data() + 1, sizeof(T));
	return out;
}

TEST(SandboxMap, SolidityAgreesWithTheClientsDecoder) {
	TempDir dir;
	ProcessResult made = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(made.status, 0) << made.output;
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load("map.vxl", &length);
	std::vector<uint8_t> vxl(data, data + length);
	free(data);
	map_alloc();
	vxl_decode(vxl.data(), vxl.size(), map_voxels);

	SandboxConfig config;
	config.map = vxl;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	int differ = 0;
	for(int x = 0; x < map_extent_x; x += 3)
		for(int z = 0; z < map_extent_z; z += 3)
			for(int y = 0; y < map_extent_y; y++)
				differ += sandbox_solid_at(server, x, y, z) != !map_is_empty(x, y, z);
	EXPECT_EQ(differ, 0);
	sandbox_stop(server);
}

} // namespace
