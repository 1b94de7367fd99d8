/*
 * Runs a game server on one background thread, moving each client from a map announcement through
 * map pieces to the game state and then live play. Each tick takes the lock, drains the injected
 * packets and kicks, handles the network events, sends map pieces, then steps the game and the
 * bots. Clients live in a player array indexed by their ENet peer, with a stage that says what
 * they are sent next. The public functions at the end mostly take the same lock, so they wait for
 * a running tick and see its finished result.
 */
#include <algorithm>
#include <chrono>
#include <cstring>
#include <libdeflate.h>

#include "server_local.h"
#include "simulation/player.h"
#include "world/map.h"

// The steady clock never jumps back, so differences between two readings work as durations; the
// absolute value means nothing.
double sandbox_seconds(void) {
	using namespace std::chrono;
	return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ENet copies the bytes here, so the vector may go away at once. Everything goes reliably on
// channel 0, which is why packets arrive in the order they were sent.
void sandbox_send(ENetPeer* peer, const std::vector<uint8_t>& data) {
	ENetPacket* packet = enet_packet_create(data.data(), data.size(), ENET_PACKET_FLAG_RELIABLE);
	enet_peer_send(peer, 0, packet);
}

// Reaches every connected peer whatever its stage, so clients still loading the map get these
// packets too.
void sandbox_broadcast(SandboxServer* s, const std::vector<uint8_t>& data, int except) {
	for(int i = 0; i < SANDBOX_PEERS; i++)
		if(s->players[i].peer && i != except)
			sandbox_send(s->players[i].peer, data);
}

int sandbox_joined_count(SandboxServer* s) {
	int n = 0;
	for(const SandboxPlayer& p : s->players)
		n += sandbox_in_game(p);
	return n;
}

static std::vector<uint8_t> state_data(SandboxServer* s, int id) {
	// Starting from zero supplies the padding of team names shorter than their field; longer names
	// are cut by the min below.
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
		// Every slot is filled, in rows of eight with alternating teams, though the count may be
		// lower. Slot 9, for example, lies at x 96, y 288 and belongs to team 1.
		for(int i = 0; i < TERRITORY_MAX; i++)
			tc.territory[i] = {32.0f + 64.0f * (i % 8), 224.0f + 64.0f * (i / 8), 30.0f, (uint8_t)(i % 2)};
		return sandbox_packet(p, &tc, sizeof(tc));
	}
	ModeCtf ctf = {};
	ctf.capture_limit = 10;
	// The two sides mirror each other about x 256: 100 and 412 add up to 512, as do the bases at
	// 90 and 422.
	ctf.team_1_intel_location.pos = {100, 256, 30};
	ctf.team_2_intel_location.pos = {412, 256, 30};
	ctf.team_1_base = {90, 256, 30};
	ctf.team_2_base = {422, 256, 30};
	return sandbox_packet(p, &ctf, sizeof(ctf));
}

static void send_map_start(SandboxServer* s, int id) {
	SandboxPlayer& c = s->players[id];
	uint32_t size = (uint32_t)s->stream.size();
	std::vector<uint8_t> out = {PacketMapStart::id};
	out.insert(out.end(), (uint8_t*)&size, (uint8_t*)&size + 4);
	// Without a checksum the client has nothing to compare with a cached map, so the pieces start
	// without waiting for an answer.
	if(s->config.short_map_start) {
		sandbox_send(c.peer, out);
		c.stage = STAGE_CHUNKS;
		return;
	}
	// Lowest byte first: 0x11223344 becomes 44 33 22 11, and the swap below turns it into 11 22 33
	// 44.
	uint8_t crc[4] = {(uint8_t)s->crc, (uint8_t)(s->crc >> 8), (uint8_t)(s->crc >> 16), (uint8_t)(s->crc >> 24)};
	if(s->config.crc_big_endian)
		std::swap(crc[0], crc[3]), std::swap(crc[1], crc[2]);
	out.insert(out.end(), crc, crc + 4);
	const std::string& name = s->config.map_name;
	out.insert(out.end(), name.begin(), name.end());
	out.push_back(0);
	sandbox_send(c.peer, out);
	c.stage = STAGE_WAIT_CACHED;
	// Starts the wait that send_chunks ends if the client never says whether it has the map.
	c.waited = sandbox_seconds();
}

// The players already there come first, then the state packet, as servers in
// the field send them.
static void send_game_state(SandboxServer* s, int id) {
	SandboxPlayer& c = s->players[id];
	for(int i = 0; i < SANDBOX_PLAYERS; i++) {
		const SandboxPlayer& o = s->players[i];
		if(i == id || !sandbox_in_game(o))
			continue;
		PacketPlayerJoin join{(uint8_t)i, o.team, o.weapon, o.tool, o.score, o.color[0], o.color[1], o.color[2]};
		sandbox_send(c.peer, sandbox_packet(join, o.name, strlen(o.name) + 1));
	}
	sandbox_send(c.peer, state_data(s, id));
	// The client has the map as it was at the start, from its cache or the stream, so every edit
	// since is replayed. The key packs x, then z, then y in steps of 512: 527877 gives x 5, z 7, y
	// 2.
	for(const auto& [key, color] : s->edits) {
		int x = (int)(key % 512), z = (int)(key / 512 % 512), y = (int)(key / (512 * 512));
		CoordsCell w = coords_cell_to_server(x, y, z);
		if(color == AIR) {
			sandbox_send(c.peer, sandbox_packet(PacketBlockAction{255, 1, w.x, w.y, w.z}));
		} else {
			// A build by an unused id whose colour is set first.
			sandbox_send(c.peer, sandbox_packet(PacketSetColor{255, (uint8_t)(color >> 16), (uint8_t)(color >> 8),
			                                                   (uint8_t)color}));
			sandbox_send(c.peer, sandbox_packet(PacketBlockAction{255, 0, w.x, w.y, w.z}));
		}
	}
	if(s->config.version_request)
		sandbox_send(c.peer, {PACKET_ID_VERSION_REQUEST});
	if(s->config.echo_request)
		sandbox_send(c.peer, {PACKET_ID_ECHO_REQUEST, 'e', 'c', 'h', 'o'});
	// From here on the client gets world updates, and send_chunks leaves it alone.
	c.stage = STAGE_READY;
}

// Team or weapon changes: the player dies with the matching kill line and
// comes back at once.
static void change_and_respawn(SandboxServer* s, int id, int kind) {
	sandbox_broadcast(s, sandbox_packet(PacketKillAction{(uint8_t)id, (uint8_t)id, (uint8_t)kind, 0}));
	sandbox_spawn(s, id);
}

// The payload as a record; false when it is too short for one.
template <typename T> static bool payload_as(const uint8_t* payload, size_t n, T* out) {
	// Longer payloads pass, which lets a name follow the record; copying also avoids reading a
	// record at an unaligned address.
	if(n < sizeof(T))
		return false;
	memcpy(out, payload, sizeof(T));
	return true;
}

// Needs at least one byte, the packet id, which server_tick checks; with none, the payload length
// would wrap around. The data belongs to the ENet packet, so whatever is kept must be copied.
static void handle(SandboxServer* s, int id, const uint8_t* data, size_t length) {
	SandboxPlayer& c = s->players[id];
	s->received.push_back({id, std::vector<uint8_t>(data, data + length)});
	const uint8_t* payload = data + 1;
	size_t n = length - 1;
	// Relayed packets carry the sender's id, whatever the client wrote.
	std::vector<uint8_t> relay(data, data + length);
	if(relay.size() > 1)
		relay[1] = (uint8_t)id;

	switch(data[0]) {
		// Position and look are only stored; the other clients learn them from the next world
		// update.
		case PacketPositionData::id:
			if(n >= 12)
				memcpy(c.pos, payload, 12);
			break;
		case PacketOrientationData::id:
			if(n >= 12)
				memcpy(c.look, payload, 12);
			break;
		case PacketWeaponInput::id:
			// Firing ends a shotgun reload, as it does in the shooter's client.
			if(n >= 2 && (payload[1] & BUTTON_PRIMARY) && c.weapon == 2)
				c.reload_at = 0;
			sandbox_broadcast(s, relay, id);
			break;
		case PacketInputData::id:
		case PacketSetTool::id:
			// Remembered as well as relayed, so that players who join later are told the current
			// tool.
			if(data[0] == PacketSetTool::id && n >= 2)
				c.tool = payload[1];
			sandbox_broadcast(s, relay, id);
			break;
		case PacketHit::id:
			if(n >= 2)
				sandbox_hit(s, id, payload[0], payload[1]);
			break;
		case PacketGrenade::id: {
			PacketGrenade p;
			if(!payload_as(payload, n, &p))
				break;
			p.player_id = (uint8_t)id;
			sandbox_throw(s, id, p);
			break;
		}
		case PacketWeaponReload::id:
			if(n >= 3)
				sandbox_reload_request(s, id, payload[1], payload[2]);
			break;
		case PacketSetColor::id:
			if(n >= 4)
				memcpy(c.color, payload + 1, 3);
			sandbox_broadcast(s, relay, id);
			break;
		case PacketPlayerJoin::id: {
			PacketPlayerJoin p;
			if(!payload_as(payload, n, &p))
				break;
			c.team = p.team;
			c.weapon = p.weapon;
			c.tool = p.held_item;
			memcpy(c.color, &p.blue, 3);
			// The name may come without a terminator, so the search stops at the packet's end;
			// snprintf then cuts it to fit the player's field.
			size_t name_length = strnlen((const char*)payload + sizeof(p), n - sizeof(p));
			snprintf(c.name, sizeof(c.name), "%.*s", (int)name_length, (const char*)payload + sizeof(p));
			c.joined = true;
			sandbox_spawn(s, id);
			break;
		}
		case PacketBlockAction::id: {
			PacketBlockAction p;
			if(!payload_as(payload, n, &p))
				break;
			CoordsCell b = coords_cell_to_world(p.x, p.y, p.z);
			// Blue in the high byte, then green, then red, the order in which send_game_state
			// unpacks it. Blue 60, green 170, red 70 give 0x3CAA46.
			uint32_t color = c.color[2] | c.color[1] << 8 | c.color[0] << 16;
			// 0 builds, 1 removes one cell, 2 removes a column of three. The column spares the two
			// lowest layers: around y 2 it clears only 2 and 3.
			if(p.action_type == 0)
				sandbox_edit(s, b.x, b.y, b.z, color);
			else if(p.action_type == 1 && b.y > 0)
				sandbox_edit(s, b.x, b.y, b.z, AIR);
			else if(p.action_type == 2)
				for(int y = b.y - 1; y <= b.y + 1; y++)
					if(y > 1)
						sandbox_edit(s, b.x, y, b.z, AIR);
			// Unlike input and tool changes, block edits go back to their sender too.
			sandbox_broadcast(s, relay);
			break;
		}
		case PacketBlockLine::id: {
			PacketBlockLine p;
			if(!payload_as(payload, n, &p))
				break;
			uint32_t color = c.color[2] | c.color[1] << 8 | c.color[0] << 16;
			int cells[MAP_BLOCK_LINE_MAX][3];
			// The line is traced in the packet's coordinates, and each cell is converted
			// afterwards.
			int count = map_block_line(p.sx, p.sy, p.sz, p.ex, p.ey, p.ez, cells);
			for(int i = 0; i < count; i++) {
				CoordsCell b = coords_cell_to_world(cells[i][0], cells[i][1], cells[i][2]);
				sandbox_edit(s, b.x, b.y, b.z, color);
			}
			sandbox_broadcast(s, relay);
			break;
		}
		case PacketChatMessage::id: {
			if(n < 2)
				break;
			for(int i = 0; i < SANDBOX_PEERS; i++) {
				const SandboxPlayer& o = s->players[i];
				// Chat type 1 reaches the sender's team only, other types everyone; the sender
				// gets its own line back either way.
				if(o.peer && (payload[1] != 1 || o.team == c.team))
					sandbox_send(o.peer, relay);
			}
			break;
		}
		case PacketChangeTeam::id:
			if(n >= 2) {
				c.team = payload[1];
				change_and_respawn(s, id, 5);
			}
			break;
		case PacketChangeWeapon::id:
			if(n >= 2) {
				c.weapon = payload[1];
				change_and_respawn(s, id, 6);
			}
			break;
		case PacketMapCached::id:
			// The answer counts only while it is awaited: once the wait has run out and pieces are
			// going, a late one must not send the game state a second time.
			if(c.stage == STAGE_WAIT_CACHED && n >= 1) {
				if(payload[0])
					send_game_state(s, id);
				else
					c.stage = STAGE_CHUNKS;
			}
			break;
		default: break; // echo replies, version info: recorded only
	}
}

static void send_chunks(SandboxServer* s, int id) {
	SandboxPlayer& c = s->players[id];
	// Two seconds without an answer count as not having the map.
	if(c.stage == STAGE_WAIT_CACHED && sandbox_seconds() - c.waited > 2.0)
		c.stage = STAGE_CHUNKS;
	if(c.stage != STAGE_CHUNKS)
		return;
	// Progress is kept in the player, so each tick continues where the last one stopped. A stream
	// of 20000 bytes in pieces of 8192 goes as 8192, 8192 and 3616.
	for(int k = 0; k < s->config.chunks_per_tick && c.sent < s->stream.size(); k++) {
		size_t n = std::min(s->config.chunk_size, s->stream.size() - c.sent);
		std::vector<uint8_t> out = {PACKET_ID_MAP_CHUNK};
		out.insert(out.end(), s->stream.begin() + (long)c.sent, s->stream.begin() + (long)(c.sent + n));
		sandbox_send(c.peer, out);
		c.sent += n;
	}
	// The game state follows in the same tick as the last piece, and changes the stage so that
	// this happens once.
	if(c.sent >= s->stream.size())
		send_game_state(s, id);
}

static void send_world_update(SandboxServer* s) {
	// Entries carry no id, their place in the packet is the id. Gaps must therefore be filled:
	// with only players 0 and 40 in the game, 41 entries go out.
	int highest = -1;
	for(int i = 0; i < SANDBOX_PLAYERS; i++)
		if(sandbox_in_game(s->players[i]))
			highest = i;
	if(highest < 0)
		return;
	// Entries cover the ids in use only, as real servers do.
	std::vector<uint8_t> out = {PACKET_ID_WORLD_UPDATE};
	for(int i = 0; i <= highest; i++) {
		const SandboxPlayer& c = s->players[i];
		PacketWorldUpdateEntry e{c.pos[0], c.pos[1], c.pos[2], c.look[0], c.look[1], c.look[2]};
		out.insert(out.end(), (uint8_t*)&e, (uint8_t*)&e + sizeof(e));
	}
	for(int i = 0; i < SANDBOX_PEERS; i++)
		if(s->players[i].peer && s->players[i].stage == STAGE_READY)
			sandbox_send(s->players[i].peer, out);
}

static void server_tick(SandboxServer* s) {
	// Held for the whole tick, so nothing called from here may take the lock again.
	std::lock_guard<std::mutex> guard(s->lock);
	sandbox_discovery_tick(s);
	// Injected packets go before kicks, and the kick below lets queued packets out first, so a
	// client can be sent something and then dropped.
	while(!s->injected.empty()) {
		SandboxInjected& in = s->injected.front();
		if(in.player_id < 0)
			sandbox_broadcast(s, in.data);
		else if(in.player_id < SANDBOX_PEERS && s->players[in.player_id].peer)
			sandbox_send(s->players[in.player_id].peer, in.data);
		s->injected.pop_front();
	}
	while(!s->kicks.empty()) {
		auto [id, code] = s->kicks.front();
		if(id >= 0 && id < SANDBOX_PEERS && s->players[id].peer)
			enet_peer_disconnect_later(s->players[id].peer, code);
		s->kicks.pop_front();
	}

	ENetEvent event;
	while(enet_host_service(s->host, &event, 0) > 0) {
		// ENet keeps its peers in one array, so the offset is the player id.
		int id = (int)(event.peer - s->host->peers);
		switch(event.type) {
			case ENET_EVENT_TYPE_CONNECT:
				s->versions.push_back((int)event.data);
				// The version is already recorded, but the slot stays without a peer, so later
				// events from this client are ignored.
				if((int)event.data == s->config.refuse_version) {
					enet_peer_disconnect(event.peer, 3);
					break;
				}
				// Clears what an earlier client left in the slot.
				s->players[id] = SandboxPlayer();
				s->players[id].peer = event.peer;
				// The protocol extensions on offer, as servers in the field
				// announce them: a count, then an id and a version for each.
				if(s->config.announce_extensions)
					sandbox_send(event.peer, {PACKET_ID_EXTENSIONS, 2, 192, 1, 193, 1});
				send_map_start(s, id);
				break;
			case ENET_EVENT_TYPE_RECEIVE:
				if(event.packet->dataLength > 0 && s->players[id].peer)
					handle(s, id, event.packet->data, event.packet->dataLength);
				enet_packet_destroy(event.packet);
				break;
			case ENET_EVENT_TYPE_DISCONNECT:
				if(s->players[id].peer) {
					// Read before the reset wipes it. The reset comes before the broadcast so that
					// the leaver is not sent its own departure; clients that never joined leave
					// unannounced.
					bool joined = s->players[id].joined;
					s->players[id] = SandboxPlayer();
					if(joined)
						sandbox_broadcast(s, sandbox_packet(PacketPlayerLeft{(uint8_t)id}));
				}
				break;
			default: break;
		}
	}

	for(int i = 0; i < SANDBOX_PEERS; i++)
		if(s->players[i].peer)
			send_chunks(s, i);
	double now = sandbox_seconds();
	// After a stall the movement step is capped: half a second's pause moves things by 0.1 s, not
	// in one huge leap.
	float dt = (float)std::min(now - s->last_step, 0.1);
	s->last_step = now;
	sandbox_game_tick(s, now, dt);
	sandbox_bots_tick(s, now, dt);
	// About ten times a second, after the bots have moved, so the positions are fresh.
	if(now - s->last_world_update > 0.1) {
		s->last_world_update = now;
		send_world_update(s);
	}
	enet_host_flush(s->host);
}

std::vector<uint8_t> sandbox_compress(const std::vector<uint8_t>& data) {
	libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
	// Room for the worst case, so compression cannot run out of space; the resize then cuts the
	// buffer to the size really used.
	std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, data.size()));
	out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
	libdeflate_free_compressor(compressor);
	return out;
}

std::vector<uint8_t> sandbox_flat_map(int height, int noise, uint32_t seed) {
	std::vector<uint8_t> out;
	out.reserve(512u * 512u * (4u + 4u * (unsigned)noise));
	// Depth counts down from the top, so height 32 puts the surface at 31.
	int top = 63 - height;
	for(int i = 0; i < 512 * 512; i++) {
		int x = i % 512, z = i / 512;
		// One span per column: a leading 0 marks it as the last, then come the first and last
		// coloured depth. With noise 3 at height 32 these are 31 and 33.
		uint8_t header[4] = {0, (uint8_t)top, (uint8_t)(top + noise - 1), 0};
		out.insert(out.end(), header, header + 4);
		for(int k = 0; k < noise; k++) {
			// Unsigned arithmetic wraps, so the same seed gives the same map everywhere.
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
	// The checksum covers the uncompressed map, while the size announced to clients is that of the
	// stream.
	s->crc = libdeflate_crc32(0, s->config.map.data(), s->config.map.size());
	s->stream = config.map_stream_override.empty() ? sandbox_compress(s->config.map) : config.map_stream_override;
	sandbox_map_load(s, s->config.map);
	s->rng.seed(config.seed);
	sandbox_choose_homes(s);

	ENetAddress address;
	enet_address_set_host(&address, "127.0.0.1");
	address.port = (enet_uint16)config.port;
	// One channel and no bandwidth limits.
	s->host = enet_host_create(&address, SANDBOX_PEERS, 1, 0, 0);
	if(!s->host) {
		delete s;
		return nullptr;
	}
	// Clients must use the same compression, or neither side can read the other.
	enet_host_compress_with_range_coder(s->host);
	s->host->intercept = sandbox_intercept;
	ENetAddress bound;
	// With port 0 the system picks a free one, so the real number is read back from the socket.
	enet_socket_get_address(s->host->socket, &bound);
	s->port = bound.port;
	if(!sandbox_discovery_start(s)) {
		sandbox_discovery_stop(s);
		enet_host_destroy(s->host);
		delete s;
		return nullptr;
	}

	// Bots alternate between the teams and face opposite ways along x; those beyond the last
	// player id are not created.
	for(int i = 0; i < config.bots && SANDBOX_PEERS + i < SANDBOX_PLAYERS; i++) {
		float pos[3], look[3] = {i % 2 ? -1.0f : 1.0f, 0, 0};
		sandbox_spawn_point(s, i % 2, pos);
		sandbox_bot_create(s, SANDBOX_PEERS + i, i % 2, pos, look, true);
	}
	s->last_step = sandbox_seconds();

	// Started last, so the setup above needs no lock.
	s->thread = std::thread([s] {
		while(s->running) {
			// When silent the thread keeps looping without serving ENet, so clients time out while
			// sandbox_stop can still join it.
			if(!s->silent)
				server_tick(s);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	});
	return s;
}

// The tick thread reads the host and the LAN socket: it ends first, and only
// then are the HTTP server, the socket and the peers closed.
void sandbox_stop(SandboxServer* s) {
	s->running = false;
	s->thread.join();
	sandbox_discovery_stop(s);
	{
		std::lock_guard<std::mutex> guard(s->lock);
		for(int i = 0; i < SANDBOX_PEERS; i++)
			if(s->players[i].peer)
				enet_peer_disconnect_now(s->players[i].peer, 5);
		enet_host_flush(s->host);
	}
	enet_host_destroy(s->host);
	delete s;
}

int sandbox_port(const SandboxServer* s) {
	return s->port;
}

int sandbox_http_port(const SandboxServer* s) {
	return s->http_port;
}

void sandbox_go_silent(SandboxServer* s) {
	s->silent = true;
}

// The packet is copied and goes out on the next tick; a player id without a connected client drops
// it there.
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

// Counts clients still loading the map, but not bots.
int sandbox_clients(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	int n = 0;
	for(int i = 0; i < SANDBOX_PEERS; i++)
		n += s->players[i].peer != nullptr;
	return n;
}

std::vector<int> sandbox_versions(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	return s->versions;
}

// The 64-bit result keeps -1 for an untouched cell apart from the air value 0xFFFFFFFF.
int64_t sandbox_block(SandboxServer* s, int x, int y, int z) {
	std::lock_guard<std::mutex> guard(s->lock);
	auto it = s->edits.find(sandbox_cell_key(x, y, z));
	return it == s->edits.end() ? -1 : (int64_t)it->second;
}

bool sandbox_solid_at(SandboxServer* s, int x, int y, int z) {
	std::lock_guard<std::mutex> guard(s->lock);
	// Map height counts up and the solid test's depth counts down: y 0 is depth 63, y 32 is depth
	// 31.
	return sandbox_solid(s, x, z, 63 - y);
}

bool sandbox_add_bot(SandboxServer* s, int id, int team, float x, float y, float z, float lx, float ly, float lz) {
	std::lock_guard<std::mutex> guard(s->lock);
	float pos[3] = {x, y, z}, look[3] = {lx, ly, lz};
	return sandbox_bot_create(s, id, team, pos, look, false);
}

int sandbox_health(SandboxServer* s, int player_id) {
	std::lock_guard<std::mutex> guard(s->lock);
	if(player_id < 0 || player_id >= SANDBOX_PLAYERS || !sandbox_in_game(s->players[player_id]))
		return -1;
	const SandboxPlayer& p = s->players[player_id];
	return p.alive ? p.health : 0;
}

std::vector<std::array<int, 3>> sandbox_blasts(SandboxServer* s) {
	std::lock_guard<std::mutex> guard(s->lock);
	return s->blasts;
}

// On false, out is left unchanged.
bool sandbox_position(SandboxServer* s, int player_id, float out[3]) {
	std::lock_guard<std::mutex> guard(s->lock);
	if(player_id < 0 || player_id >= SANDBOX_PLAYERS || !sandbox_in_game(s->players[player_id]))
		return false;
	memcpy(out, s->players[player_id].pos, 12);
	return true;
}
