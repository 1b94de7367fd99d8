// The sandbox game server: speaks the game protocol from the server's side
// over ENet on 127.0.0.1, for tests and for trying the client without a real
// server. It sends the map in pieces and the game state, spawns players,
// relays what they do, and runs a small game: damage, kills, respawns,
// reloads, grenades, block edits on its own map, and bots. It answers the
// browser's ping and LAN discovery and serves the server list over HTTP. It
// can be scripted: inject any packet, read every packet it received, add a
// bot. One thread of its own runs it (HTTP has its own); the functions below
// may be called from any other thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ENet peers; a client's player id is its peer's index. Bots take the ids
// from SANDBOX_PEERS up.
constexpr int SANDBOX_PEERS = 32;
constexpr int SANDBOX_PLAYERS = 64;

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
	size_t chunk_size = 8192;        // bytes per PacketMapChunk
	int chunks_per_tick = 8;         // pieces sent per millisecond tick
	int refuse_version = -1;         // a protocol version answered with disconnect code 3
	bool version_request = true;     // send PacketVersionRequest after the game state
	bool echo_request = true;        // then PacketEchoRequest with "echo"
	bool announce_extensions = true; // the 5-byte extension list on connect
	std::string team_1 = "Blue";
	std::string team_2 = "Green";

	// The game.
	int bots = 0;               // bots that walk and shoot, on both teams
	double respawn_seconds = 5; // from death to the next PacketCreatePlayer
	uint32_t seed = 1;          // bots' decisions and spawn places
	bool log_events = false;    // spawns and kills on standard output
	// Where each team spawns (wire frame, the eyes) instead of a random place
	// in its field.
	bool fixed_spawns = false;
	float spawns[2][3] = {};

	// Finding the server: the ping ("HELLO" -> "HI") is always answered on the
	// game port. LAN discovery listens on a fixed port, so it is off unless
	// asked for; HTTP (the server list and the version text) likewise.
	bool lan = false;
	int http_port = -1; // -1: no HTTP; 0: any free port
	std::string name = "Tellurin sandbox";
	std::string map_name = "sandbox";
	std::string version_text = "v0.1.3";
	std::string country;
	// Other sandboxes to list beside this one: "orq://127.x.y.z:port".
	std::vector<std::string> listed;
};

// LAN discovery requests arrive on this port at the loopback broadcast
// address 127.255.255.255 (and on the game port, as with real servers).
constexpr int SANDBOX_LAN_PORT = 32887;

// One packet as it arrived: the id byte and the payload.
struct SandboxPacket {
	int player_id;
	std::vector<uint8_t> data;
};

struct SandboxServer;

// Starts listening; null when a port cannot be bound.
SandboxServer* sandbox_start(const SandboxConfig& config);
// Disconnects every client and joins the server's thread.
void sandbox_stop(SandboxServer* server);
int sandbox_port(const SandboxServer* server);
// The HTTP port; 0 when HTTP is off.
int sandbox_http_port(const SandboxServer* server);
// Queues id + payload for one player (-1: every connected client).
void sandbox_inject(SandboxServer* server, int player_id, const std::vector<uint8_t>& packet);
// Closes a client's connection with a disconnect code.
void sandbox_kick(SandboxServer* server, int player_id, uint32_t code);
// Stops answering anything, as a server whose machine vanished: its clients
// time out. Until sandbox_stop.
void sandbox_go_silent(SandboxServer* server);
// Every packet received so far, in order.
std::vector<SandboxPacket> sandbox_received(SandboxServer* server);
// Clients connected right now; clients ever connected, with their versions.
int sandbox_clients(SandboxServer* server);
std::vector<int> sandbox_versions(SandboxServer* server);
// The server's view of a map cell after the edits it applied (map
// coordinates, y up): the colour, 0xFFFFFFFF for air, or -1 when untouched.
int64_t sandbox_block(SandboxServer* server, int x, int y, int z);
// The server's view of a map cell, edits applied (map coordinates, y up).
bool sandbox_solid_at(SandboxServer* server, int x, int y, int z);
// Adds a bot that stands where it is put (wire frame: the eye position and
// the look), in the game at once, without walking or shooting. False when the
// id is taken or not one a bot may have (SANDBOX_PEERS up to 63).
bool sandbox_add_bot(SandboxServer* server, int id, int team, float x, float y, float z, float lx, float ly, float lz);
// A player's health as the server counts it: 0 while dead, -1 when not in
// the game.
int sandbox_health(SandboxServer* server, int player_id);
// A player's position as the server knows it (wire frame); false when not in
// the game.
bool sandbox_position(SandboxServer* server, int player_id, float out[3]);
// The cells (wire frame) where grenades went off so far, in order.
std::vector<std::array<int, 3>> sandbox_blasts(SandboxServer* server);

// A flat VXL image: ground at map height 'height', with 'noise' random surface
// colours per column (1 gives a smooth map that compresses well; more give a
// large compressed stream).
std::vector<uint8_t> sandbox_flat_map(int height, int noise, uint32_t seed);
// The map stream as the server sends it: zlib.
std::vector<uint8_t> sandbox_compress(const std::vector<uint8_t>& data);
