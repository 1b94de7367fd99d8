// The sandbox game server: speaks the game protocol from the server's side
// over ENet on 127.0.0.1, for tests and for trying the client without a real
// server. It sends the map in pieces, the game state, spawns players, relays
// what they do, and can be scripted: inject any packet, read every packet it
// received. One thread of its own runs it; the functions below may be called
// from any other thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SandboxConfig {
	int port = 0; // 0: any free port
	// The map as an uncompressed VXL image; empty: a flat map.
	std::vector<uint8_t> map;
	int gamemode = 0;        // 0 capture the intel, 1 territory control
	int territory_count = 4; // territory control only
	// Byte order of the crc32 field of PacketMapStart.
	bool crc_big_endian = true;
	// Announce the map with the 4-byte PacketMapStart (no crc, no cache).
	bool short_map_start = false;
	// Send these bytes instead of the compressed map (a broken stream).
	std::vector<uint8_t> map_stream_override;
	size_t chunk_size = 8192;    // bytes per PacketMapChunk
	int chunks_per_tick = 8;     // pieces sent per millisecond tick
	int refuse_version = -1;     // a protocol version answered with disconnect code 3
	bool version_request = true; // send PacketVersionRequest after the game state
	bool echo_request = true;    // then PacketEchoRequest with "echo"
	std::string team_1 = "Blue";
	std::string team_2 = "Green";
};

// One packet as it arrived: the id byte and the payload.
struct SandboxPacket {
	int player_id;
	std::vector<uint8_t> data;
};

struct SandboxServer;

// Starts listening; null when the port cannot be bound.
SandboxServer* sandbox_start(const SandboxConfig& config);
// Disconnects every client and joins the server's thread.
void sandbox_stop(SandboxServer* server);
int sandbox_port(const SandboxServer* server);
// Queues id + payload for one player (-1: every connected client).
void sandbox_inject(SandboxServer* server, int player_id, const std::vector<uint8_t>& packet);
// Closes a client's connection with a disconnect code.
void sandbox_kick(SandboxServer* server, int player_id, uint32_t code);
// Every packet received so far, in order.
std::vector<SandboxPacket> sandbox_received(SandboxServer* server);
// Clients connected right now; clients ever connected, with their versions.
int sandbox_clients(SandboxServer* server);
std::vector<int> sandbox_versions(SandboxServer* server);
// The server's view of a map cell after the edits it applied (map
// coordinates, y up): the colour, 0xFFFFFFFF for air, or -1 when untouched.
int64_t sandbox_block(SandboxServer* server, int x, int y, int z);

// A flat VXL image: ground at map height 'height', with 'noise' random surface
// colours per column (1 gives a smooth map that compresses well; more give a
// large compressed stream).
std::vector<uint8_t> sandbox_flat_map(int height, int noise, uint32_t seed);
// The map stream as the server sends it: zlib.
std::vector<uint8_t> sandbox_compress(const std::vector<uint8_t>& data);
