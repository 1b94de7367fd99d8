#include "server.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <enet/enet.h>
#include <libdeflate.h>
#include <map>
#include <mutex>
#include <thread>

#include "network/network.h"
#include "world/map.h"

constexpr int SANDBOX_SLOTS = 32;

enum SandboxStage {
	STAGE_IDLE,
	STAGE_WAIT_CACHED, // PacketMapStart sent, waiting for PacketMapCached
	STAGE_CHUNKS,
	STAGE_READY, // game state sent
};

struct SandboxClient {
	ENetPeer* peer = nullptr;
	SandboxStage stage = STAGE_IDLE;
	size_t sent = 0;   // bytes of the map stream sent
	double waited = 0; // seconds spent waiting for PacketMapCached
	bool joined = false;
	uint8_t team = 255, weapon = 0, tool = 2;
	uint8_t color[3] = {111, 111, 111}; // blue, green, red
	char name[20] = {};
	float pos[3] = {}, look[3] = {1, 0, 0}; // wire frame
};

struct SandboxInjected {
	int player_id;
	std::vector<uint8_t> data;
};

struct SandboxServer {
	SandboxConfig config;
	ENetHost* host = nullptr;
	int port = 0;
	std::vector<uint8_t> stream; // the compressed map
	uint32_t crc = 0;
	std::thread thread;
	std::atomic<bool> running{true};

	std::mutex lock; // everything below
	std::array<SandboxClient, SANDBOX_SLOTS> clients;
	std::vector<SandboxPacket> received;
	std::deque<SandboxInjected> injected;
	std::deque<std::pair<int, uint32_t>> kicks;
	std::vector<int> versions;
	std::map<int64_t, uint32_t> edits; // map cell index → colour or AIR
	double last_world_update = 0;
};

static double seconds_now(void) {
	using namespace std::chrono;
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

static int64_t cell_key(int x, int y, int z) {
	return (int64_t)x + 512 * ((int64_t)z + 512 * (int64_t)y);
}

static void send_to(ENetPeer* peer, const std::vector<uint8_t>& data) {
	ENetPacket* packet = enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE);
	enet_peer_send(peer, 0, packet);
}

template <typename T>
static std::vector<uint8_t> packet_of(const T& record, const void* extra = nullptr, size_t n = 0) {
	std::vector<uint8_t> out(1 + sizeof(T) + n);
	out[0] = T::id;
	memcpy(out.data() + 1, &record, sizeof(T));
	if(n)
		memcpy(out.data() + 1 + sizeof(T), extra, n);
	return out;
}

static void broadcast(SandboxServer* s, const std::vector<uint8_t>& data, int except = -1) {
	for(int i = 0; i < SANDBOX_SLOTS; i++)
		if(s->clients[i].peer && i != except)
			send_to(s->clients[i].peer, data);
}

static void edit(SandboxServer* s, int x, int y, int z, uint32_t color) {
	if(x < 0 || x >= 512 || z < 0 || z >= 512 || y < 0 || y >= 64)
		return;
	s->edits[cell_key(x, y, z)] = color;
}

static std::vector<uint8_t> state_data(SandboxServer* s, int id) {
	PacketStateData p = {};
	p.player_id = (uint8_t)id;
	p.fog_blue = 255, p.fog_green = 232, p.fog_red = 128;
	p.team_1_blue = 255, p.team_1_green = 0, p.team_1_red = 0;
	p.team_2_blue = 0, p.team_2_green = 255, p.team_2_red = 0;
	// Names are not terminated on the wire: exactly 10 bytes, zero-padded.
	memcpy(p.team_1_name, s->config.team_1.c_str(), std::min(s->config.team_1.size(), sizeof(p.team_1_name)));
	memcpy(p.team_2_name, s->config.team_2.c_str(), std::min(s->config.team_2.size(), sizeof(p.team_2_name)));
	p.gamemode = (uint8_t)s->config.gamemode;
	if(s->config.gamemode == GAMEMODE_TC) {
		ModeTc tc = {};
		tc.territory_count = (uint8_t)s->config.territory_count;
		for(int i = 0; i < TERRITORY_MAX; i++)
			tc.territory[i] = {32.0f + 64.0f * (i % 8), 224.0f + 64.0f * (i / 8), 30.0f, (uint8_t)(i % 2)};
		return packet_of(p, &tc, sizeof(tc));
	}
	ModeCtf ctf = {};
	ctf.capture_limit = 10;
	ctf.team_1_intel_location.pos = {100, 256, 30};
	ctf.team_2_intel_location.pos = {412, 256, 30};
	ctf.team_1_base = {90, 256, 30};
	ctf.team_2_base = {422, 256, 30};
	return packet_of(p, &ctf, sizeof(ctf));
}

static void send_map_start(SandboxServer* s, int id) {
	SandboxClient& c = s->clients[id];
	uint32_t size = (uint32_t)s->stream.size();
	std::vector<uint8_t> out = {PacketMapStart::id};
	out.insert(out.end(), (uint8_t*)&size, (uint8_t*)&size + 4);
	if(s->config.short_map_start) {
		send_to(c.peer, out);
		c.stage = STAGE_CHUNKS;
		return;
	}
	uint8_t crc[4] = {(uint8_t)s->crc, (uint8_t)(s->crc >> 8), (uint8_t)(s->crc >> 16), (uint8_t)(s->crc >> 24)};
	if(s->config.crc_big_endian)
		std::swap(crc[0], crc[3]), std::swap(crc[1], crc[2]);
	out.insert(out.end(), crc, crc + 4);
	const char name[] = "sandbox";
	out.insert(out.end(), name, name + sizeof(name));
	send_to(c.peer, out);
	c.stage = STAGE_WAIT_CACHED;
	c.waited = seconds_now();
}

static void send_game_state(SandboxServer* s, int id) {
	SandboxClient& c = s->clients[id];
	send_to(c.peer, state_data(s, id));
	for(int i = 0; i < SANDBOX_SLOTS; i++) {
		const SandboxClient& o = s->clients[i];
		if(i == id || !o.peer || !o.joined)
			continue;
		PacketPlayerJoin join{(uint8_t)i, o.team, o.weapon, o.tool, 0, o.color[0], o.color[1], o.color[2]};
		send_to(c.peer, packet_of(join, o.name, strlen(o.name) + 1));
	}
	for(const auto& [key, color] : s->edits) {
		int x = (int)(key % 512), z = (int)(key / 512 % 512), y = (int)(key / (512 * 512));
		NetworkBlock w = network_block_to_wire(x, y, z);
		if(color == AIR) {
			send_to(c.peer, packet_of(PacketBlockAction{255, 1, w.x, w.y, w.z}));
		} else {
			// A build by an unused id whose colour is set first.
			send_to(c.peer,
			        packet_of(PacketSetColor{255, (uint8_t)(color >> 16), (uint8_t)(color >> 8), (uint8_t)color}));
			send_to(c.peer, packet_of(PacketBlockAction{255, 0, w.x, w.y, w.z}));
		}
	}
	if(s->config.version_request)
		send_to(c.peer, {PACKET_ID_VERSION_REQUEST});
	if(s->config.echo_request)
		send_to(c.peer, {PACKET_ID_ECHO_REQUEST, 'e', 'c', 'h', 'o'});
	c.stage = STAGE_READY;
}

static void spawn(SandboxServer* s, int id) {
	SandboxClient& c = s->clients[id];
	c.pos[0] = c.team == 1 ? 384.0f : 128.0f;
	c.pos[1] = 256.0f;
	c.pos[2] = 20.0f;
	PacketCreatePlayer p{(uint8_t)id, c.weapon, c.team, c.pos[0], c.pos[1], c.pos[2]};
	broadcast(s, packet_of(p, c.name, strlen(c.name) + 1));
}

static void handle(SandboxServer* s, int id, const uint8_t* data, size_t length) {
	SandboxClient& c = s->clients[id];
	s->received.push_back({id, std::vector<uint8_t>(data, data + length)});
	const uint8_t* payload = data + 1;
	size_t n = length - 1;
	// Relayed packets carry the sender's id, whatever the client wrote.
	std::vector<uint8_t> relay(data, data + length);
	if(relay.size() > 1)
		relay[1] = (uint8_t)id;

	switch(data[0]) {
		case PacketPositionData::id:
			if(n >= 12)
				memcpy(c.pos, payload, 12);
			break;
		case PacketOrientationData::id:
			if(n >= 12)
				memcpy(c.look, payload, 12);
			break;
		case PacketInputData::id:
		case PacketWeaponInput::id:
		case PacketSetTool::id:
		case PacketGrenade::id:
		case PacketWeaponReload::id:
			if(data[0] == PacketSetTool::id && n >= 2)
				c.tool = payload[1];
			broadcast(s, relay, id);
			break;
		case PacketSetColor::id:
			if(n >= 4)
				memcpy(c.color, payload + 1, 3);
			broadcast(s, relay, id);
			break;
		case PacketPlayerJoin::id: {
			PacketPlayerJoin p;
			if(n < sizeof(p))
				break;
			memcpy(&p, payload, sizeof(p));
			c.team = p.team;
			c.weapon = p.weapon;
			c.tool = p.held_item;
			memcpy(c.color, &p.blue, 3);
			size_t name_length = strnlen((const char*)payload + sizeof(p), n - sizeof(p));
			snprintf(c.name, sizeof(c.name), "%.*s", (int)name_length, (const char*)payload + sizeof(p));
			c.joined = true;
			spawn(s, id);
			break;
		}
		case PacketBlockAction::id: {
			PacketBlockAction p;
			if(n < sizeof(p))
				break;
			memcpy(&p, payload, sizeof(p));
			NetworkBlock b = network_block_from_wire(p.x, p.y, p.z);
			uint32_t color = c.color[2] | c.color[1] << 8 | c.color[0] << 16;
			if(p.action_type == 0)
				edit(s, b.x, b.y, b.z, color);
			else if(p.action_type == 1 && b.y > 0)
				edit(s, b.x, b.y, b.z, AIR);
			else if(p.action_type == 2)
				for(int y = b.y - 1; y <= b.y + 1; y++)
					if(y > 1)
						edit(s, b.x, y, b.z, AIR);
			broadcast(s, relay);
			break;
		}
		case PacketBlockLine::id: {
			PacketBlockLine p;
			if(n < sizeof(p))
				break;
			memcpy(&p, payload, sizeof(p));
			uint32_t color = c.color[2] | c.color[1] << 8 | c.color[0] << 16;
			int cells[MAP_BLOCK_LINE_MAX][3];
			int count = map_block_line(p.sx, p.sy, p.sz, p.ex, p.ey, p.ez, cells);
			for(int i = 0; i < count; i++) {
				NetworkBlock b = network_block_from_wire(cells[i][0], cells[i][1], cells[i][2]);
				edit(s, b.x, b.y, b.z, color);
			}
			broadcast(s, relay);
			break;
		}
		case PacketChatMessage::id: {
			if(n < 2)
				break;
			for(int i = 0; i < SANDBOX_SLOTS; i++) {
				const SandboxClient& o = s->clients[i];
				if(o.peer && (payload[1] != 1 || o.team == c.team))
					send_to(o.peer, relay);
			}
			break;
		}
		case PacketChangeTeam::id:
		case PacketChangeWeapon::id:
			if(n < 2)
				break;
			if(data[0] == PacketChangeTeam::id)
				c.team = payload[1];
			else
				c.weapon = payload[1];
			broadcast(s, packet_of(PacketKillAction{(uint8_t)id, (uint8_t)id,
			                                        (uint8_t)(data[0] == PacketChangeTeam::id ? 5 : 6), 0}));
			spawn(s, id);
			break;
		case PacketMapCached::id:
			if(c.stage == STAGE_WAIT_CACHED && n >= 1) {
				if(payload[0])
					send_game_state(s, id);
				else
					c.stage = STAGE_CHUNKS;
			}
			break;
		default: break; // hits, echo replies, version info: recorded only
	}
}

static void send_chunks(SandboxServer* s, int id) {
	SandboxClient& c = s->clients[id];
	if(c.stage == STAGE_WAIT_CACHED && seconds_now() - c.waited > 2.0)
		c.stage = STAGE_CHUNKS;
	if(c.stage != STAGE_CHUNKS)
		return;
	for(int k = 0; k < s->config.chunks_per_tick && c.sent < s->stream.size(); k++) {
		size_t n = std::min(s->config.chunk_size, s->stream.size() - c.sent);
		std::vector<uint8_t> out = {PACKET_ID_MAP_CHUNK};
		out.insert(out.end(), s->stream.begin() + (long)c.sent, s->stream.begin() + (long)(c.sent + n));
		send_to(c.peer, out);
		c.sent += n;
	}
	if(c.sent >= s->stream.size())
		send_game_state(s, id);
}

static void send_world_update(SandboxServer* s) {
	int highest = -1;
	for(int i = 0; i < SANDBOX_SLOTS; i++)
		if(s->clients[i].peer && s->clients[i].joined)
			highest = i;
	if(highest < 0)
		return;
	// Entries cover the ids in use only, as real servers do.
	std::vector<uint8_t> out = {PACKET_ID_WORLD_UPDATE};
	for(int i = 0; i <= highest; i++) {
		const SandboxClient& c = s->clients[i];
		PacketWorldUpdateEntry e{c.pos[0], c.pos[1], c.pos[2], c.look[0], c.look[1], c.look[2]};
		out.insert(out.end(), (uint8_t*)&e, (uint8_t*)&e + sizeof(e));
	}
	for(int i = 0; i < SANDBOX_SLOTS; i++)
		if(s->clients[i].peer && s->clients[i].stage == STAGE_READY)
			send_to(s->clients[i].peer, out);
}

static void server_tick(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	while(!s->injected.empty()) {
		SandboxInjected& in = s->injected.front();
		if(in.player_id < 0)
			broadcast(s, in.data);
		else if(in.player_id < SANDBOX_SLOTS && s->clients[in.player_id].peer)
			send_to(s->clients[in.player_id].peer, in.data);
		s->injected.pop_front();
	}
	while(!s->kicks.empty()) {
		auto [id, code] = s->kicks.front();
		if(id >= 0 && id < SANDBOX_SLOTS && s->clients[id].peer)
			enet_peer_disconnect_later(s->clients[id].peer, code);
		s->kicks.pop_front();
	}

	ENetEvent event;
	while(enet_host_service(s->host, &event, 0) > 0) {
		int id = (int)(event.peer - s->host->peers);
		switch(event.type) {
			case ENET_EVENT_TYPE_CONNECT:
				s->versions.push_back((int)event.data);
				if((int)event.data == s->config.refuse_version) {
					enet_peer_disconnect(event.peer, 3);
					break;
				}
				s->clients[id] = SandboxClient();
				s->clients[id].peer = event.peer;
				send_map_start(s, id);
				break;
			case ENET_EVENT_TYPE_RECEIVE:
				if(event.packet->dataLength > 0 && s->clients[id].peer)
					handle(s, id, event.packet->data, event.packet->dataLength);
				enet_packet_destroy(event.packet);
				break;
			case ENET_EVENT_TYPE_DISCONNECT:
				if(s->clients[id].peer) {
					bool joined = s->clients[id].joined;
					s->clients[id] = SandboxClient();
					if(joined)
						broadcast(s, packet_of(PacketPlayerLeft{(uint8_t)id}));
				}
				break;
			default: break;
		}
	}

	for(int i = 0; i < SANDBOX_SLOTS; i++)
		if(s->clients[i].peer)
			send_chunks(s, i);
	if(seconds_now() - s->last_world_update > 0.1) {
		s->last_world_update = seconds_now();
		send_world_update(s);
	}
	enet_host_flush(s->host);
}

std::vector<uint8_t> sandbox_compress(const std::vector<uint8_t>& data) {
	libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
	std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, data.size()));
	out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
	libdeflate_free_compressor(compressor);
	return out;
}

std::vector<uint8_t> sandbox_flat_map(int height, int noise, uint32_t seed) {
	std::vector<uint8_t> out;
	out.reserve(512u * 512u * (4u + 4u * (unsigned)noise));
	int top = 63 - height;
	for(int i = 0; i < 512 * 512; i++) {
		int x = i % 512, z = i / 512;
		uint8_t header[4] = {0, (uint8_t)top, (uint8_t)(top + noise - 1), 0};
		out.insert(out.end(), header, header + 4);
		for(int k = 0; k < noise; k++) {
			seed = seed * 1664525u + 1013904223u;
			// Blue, green, red, unused.
			uint8_t grass[4] = {60, (uint8_t)(120 + (z & 15)), (uint8_t)(40 + (x & 15)), 0};
			if(noise > 1)
				grass[0] = (uint8_t)(seed >> 8), grass[1] = (uint8_t)(seed >> 16), grass[2] = (uint8_t)(seed >> 24);
			out.insert(out.end(), grass, grass + 4);
		}
	}
	return out;
}

SandboxServer* sandbox_start(const SandboxConfig& config) {
	enet_initialize();
	SandboxServer* s = new SandboxServer();
	s->config = config;
	if(s->config.map.empty())
		s->config.map = sandbox_flat_map(32, 1, 1);
	s->crc = libdeflate_crc32(0, s->config.map.data(), s->config.map.size());
	s->stream = config.map_stream_override.empty() ? sandbox_compress(s->config.map) : config.map_stream_override;

	ENetAddress address;
	enet_address_set_host(&address, "127.0.0.1");
	address.port = (enet_uint16)config.port;
	s->host = enet_host_create(&address, SANDBOX_SLOTS, 1, 0, 0);
	if(!s->host) {
		delete s;
		return nullptr;
	}
	enet_host_compress_with_range_coder(s->host);
	ENetAddress bound;
	enet_socket_get_address(s->host->socket, &bound);
	s->port = bound.port;

	s->thread = std::thread([s] {
		while(s->running) {
			server_tick(s);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	return s;
}

void sandbox_stop(SandboxServer* s) {
	{
		std::lock_guard<std::mutex> guard(s->lock);
		for(SandboxClient& c : s->clients)
			if(c.peer)
				enet_peer_disconnect_now(c.peer, 5);
		enet_host_flush(s->host);
	}
	s->running = false;
	s->thread.join();
	enet_host_destroy(s->host);
	delete s;
}

int sandbox_port(const SandboxServer* s) {
	return s->port;
}

void sandbox_inject(SandboxServer* s, int player_id, const std::vector<uint8_t>& packet) {
	std::lock_guard<std::mutex> guard(s->lock);
	s->injected.push_back({player_id, packet});
}

void sandbox_kick(SandboxServer* s, int player_id, uint32_t code) {
	std::lock_guard<std::mutex> guard(s->lock);
	s->kicks.push_back({player_id, code});
}

std::vector<SandboxPacket> sandbox_received(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	return s->received;
}

int sandbox_clients(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	int n = 0;
	for(const SandboxClient& c : s->clients)
		n += c.peer != nullptr;
	return n;
}

std::vector<int> sandbox_versions(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	return s->versions;
}

int64_t sandbox_block(SandboxServer* s, int x, int y, int z) {
	std::lock_guard<std::mutex> guard(s->lock);
	auto it = s->edits.find(cell_key(x, y, z));
	return it == s->edits.end() ? -1 : (int64_t)it->second;
}
