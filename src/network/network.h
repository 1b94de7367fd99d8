// The connection to one game server: the ENet host and peer, the packet table
// and its dispatch, traffic statistics, the map transfer with its cache, the
// game state, and every packet handler and sender. Called by start-up, the main
// loop (network_update), the interface (connect, disconnect) and the game code
// (the senders). Main thread only.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/coords.h"

static_assert(std::endian::native == std::endian::little, "packet records are read in place as little-endian");

constexpr int DEFAULT_PORT = 32887;
constexpr int PROTOCOL_VERSION_FIRST = 3;
constexpr int PROTOCOL_VERSION_SECOND = 4;
constexpr int NETWORK_STATS_COUNT = 40;
// Id byte plus payload of the largest packet we ever send.
constexpr int NETWORK_SEND_BUFFER_SIZE = 512;
// A connect attempt waits this long for the server's answer, then listens
// this long for a refusal of the protocol version before it counts as made
// (seconds); the game state arriving ends the listening at once.
constexpr float NETWORK_CONNECT_WAIT = 2.5f;
constexpr float NETWORK_CONNECT_PROBE = 1.0f;
constexpr int NETWORK_HOST_MAX = 256;
// The map download and its decompression grow in steps of this many bytes.
constexpr size_t MAP_BUFFER_STEP = 1048576;
// No VXL image of a 512 x 512 x 64 map is larger: every depth of a column
// carries at most one colour and one span header of 4 bytes each. A stream
// that inflates beyond this is refused.
constexpr size_t MAP_INFLATED_MAX = 512u * 512u * 64u * 8u;
// Entries of 24 or 25 bytes in one world update: one per player slot.
constexpr int WORLD_UPDATE_MAX = 256;
constexpr int TERRITORY_MAX = 16;
// The colour (0x00BBGGRR) of the chat and kill-feed lines the client writes
// itself: joins and leaves, server notices, our own kills and deaths, and
// those of the interface (the saved map, the volume, the screenshot). A red
// light enough to stand 3:1 against a mid-grey ground, as every fixed text
// colour of the game screen does.
constexpr unsigned int NETWORK_SYSTEM_COLOR = 0xD7D7FF;

enum {
	GAMEMODE_CTF = 0,
	GAMEMODE_TC = 1,
};

// --- Packet records: payloads as they are on the wire (after the id byte),
// little-endian, packed. ---
#pragma pack(push, 1)

struct PacketPositionData {
	static constexpr uint8_t id = 0;
	float x, y, z;
};

struct PacketOrientationData {
	static constexpr uint8_t id = 1;
	float x, y, z;
};

// PacketWorldUpdate (id 2) is a run of entries: one per player in id order,
// or each naming its player.
struct PacketWorldUpdateEntry {
	float x, y, z;
	float ox, oy, oz;
};

struct PacketWorldUpdateEntryWithId {
	uint8_t player_id;
	float x, y, z;
	float ox, oy, oz;
};

struct PacketInputData {
	static constexpr uint8_t id = 3;
	uint8_t player_id;
	uint8_t keys;
};

struct PacketWeaponInput {
	static constexpr uint8_t id = 4;
	uint8_t player_id;
	uint8_t input; // BUTTON_* bits
};

struct PacketSetHp {
	static constexpr uint8_t id = 5;
	uint8_t health;
	uint8_t type;  // 1: a hit by a player
	float x, y, z; // where the damage came from
};

struct PacketHit {
	static constexpr uint8_t id = 5;
	uint8_t player_id; // the player hit
	uint8_t hit_type;  // 0 … 3 gun (1 head), 4 spade
};

struct PacketGrenade {
	static constexpr uint8_t id = 6;
	uint8_t player_id;
	float fuse_length;
	float x, y, z;
	float vx, vy, vz;
};

struct PacketSetTool {
	static constexpr uint8_t id = 7;
	uint8_t player_id;
	uint8_t tool;
};

struct PacketSetColor {
	static constexpr uint8_t id = 8;
	uint8_t player_id;
	uint8_t blue, green, red;
};

// Followed by the zero-terminated name.
struct PacketPlayerJoin {
	static constexpr uint8_t id = 9;
	uint8_t player_id;
	uint8_t team;
	uint8_t weapon;
	uint8_t held_item;
	uint32_t kills;
	uint8_t blue, green, red;
};

struct PacketShortPlayerData {
	static constexpr uint8_t id = 10;
	uint8_t player_id;
	uint8_t team;
	uint8_t weapon;
};

struct PacketMoveObject {
	static constexpr uint8_t id = 11;
	uint8_t object_id;
	uint8_t team;
	float x, y, z;
};

// Followed by the zero-terminated name.
struct PacketCreatePlayer {
	static constexpr uint8_t id = 12;
	uint8_t player_id;
	uint8_t weapon;
	uint8_t team;
	float x, y, z;
};

struct PacketBlockAction {
	static constexpr uint8_t id = 13;
	uint8_t player_id;
	uint8_t action_type;
	int32_t x, y, z;
};

struct PacketBlockLine {
	static constexpr uint8_t id = 14;
	uint8_t player_id;
	int32_t sx, sy, sz;
	int32_t ex, ey, ez;
};

struct Team {
	char name[11]; // always terminated
	uint8_t red, green, blue;
};

typedef union {
	uint8_t player_id; // while carried
	struct {
		float x, y, z;
	} pos;
} IntelLocation;

struct ModeCtf {
	uint8_t team_1_score;
	uint8_t team_2_score;
	uint8_t capture_limit;
	uint8_t intels; // bit 0: team 1's intel is carried; bit 1: team 2's
	IntelLocation team_1_intel_location;
	IntelLocation team_2_intel_location;
	struct {
		float x, y, z;
	} team_1_base, team_2_base;
};

struct Territory {
	float x, y, z;
	uint8_t team;
};

struct ModeTc {
	uint8_t territory_count;
	Territory territory[TERRITORY_MAX];
};

struct PacketStateData {
	static constexpr uint8_t id = 15;
	uint8_t player_id;
	uint8_t fog_blue, fog_green, fog_red;
	uint8_t team_1_blue, team_1_green, team_1_red;
	uint8_t team_2_blue, team_2_green, team_2_red;
	char team_1_name[10]; // not terminated
	char team_2_name[10];
	uint8_t gamemode;
	// followed by the bytes of ModeCtf or ModeTc
};

struct PacketKillAction {
	static constexpr uint8_t id = 16;
	uint8_t player_id; // the victim
	uint8_t killer_id;
	uint8_t kill_type;
	uint8_t respawn_time; // seconds
};

// Followed by the text, normally zero-terminated.
struct PacketChatMessage {
	static constexpr uint8_t id = 17;
	uint8_t player_id;
	uint8_t chat_type; // 0 all, 1 team, 2 system
};

// The short form holds map_size only; the long one adds the crc and the name.
struct PacketMapStart {
	static constexpr uint8_t id = 18;
	uint32_t map_size;
	uint8_t crc32[4]; // as they arrive
};

// PacketMapChunk (id 19): the whole payload is the next piece of the map.

struct PacketPlayerLeft {
	static constexpr uint8_t id = 20;
	uint8_t player_id;
};

struct PacketTerritoryCapture {
	static constexpr uint8_t id = 21;
	uint8_t territory;
	uint8_t winning;
	uint8_t team;
};

struct PacketProgressBar {
	static constexpr uint8_t id = 22;
	uint8_t territory;
	uint8_t team;
	int8_t rate;
	float progress;
};

struct PacketIntelCapture {
	static constexpr uint8_t id = 23;
	uint8_t player_id;
	uint8_t winning;
};

struct PacketIntelPickup {
	static constexpr uint8_t id = 24;
	uint8_t player_id;
};

struct PacketIntelDrop {
	static constexpr uint8_t id = 25;
	uint8_t player_id;
	float x, y, z;
};

struct PacketRestock {
	static constexpr uint8_t id = 26;
	uint8_t player_id;
};

struct PacketFogColor {
	static constexpr uint8_t id = 27;
	uint8_t alpha; // not used
	uint8_t blue, green, red;
};

struct PacketWeaponReload {
	static constexpr uint8_t id = 28;
	uint8_t player_id;
	uint8_t ammo;
	uint8_t reserved;
};

struct PacketChangeTeam {
	static constexpr uint8_t id = 29;
	uint8_t player_id;
	uint8_t team;
};

struct PacketChangeWeapon {
	static constexpr uint8_t id = 30;
	uint8_t player_id;
	uint8_t weapon;
};

struct PacketMapCached {
	static constexpr uint8_t id = 31;
	uint8_t cached;
};

// PacketEchoRequest (id 31 inbound) and PacketEchoReply (id 32): any bytes,
// answered unchanged. PacketVersionRequest (id 33): no payload.

// Followed by the system text, not terminated.
struct PacketVersionInfo {
	static constexpr uint8_t id = 34;
	uint8_t client;
	uint8_t major, minor, revision;
};

#pragma pack(pop)

enum {
	PACKET_ID_WORLD_UPDATE = 2,
	PACKET_ID_MAP_CHUNK = 19,
	PACKET_ID_ECHO_REQUEST = 31,
	PACKET_ID_ECHO_REPLY = 32,
	PACKET_ID_VERSION_REQUEST = 33,
	// Servers announce the protocol extensions they offer with this packet
	// right after the connect; we use none of them and send no answer.
	PACKET_ID_EXTENSIONS = 60,
};

static_assert(sizeof(PacketWorldUpdateEntry) == 24 && sizeof(PacketWorldUpdateEntryWithId) == 25);
static_assert(sizeof(PacketSetHp) == 14 && sizeof(PacketGrenade) == 29 && sizeof(PacketPlayerJoin) == 11);
static_assert(sizeof(PacketCreatePlayer) == 15 && sizeof(PacketBlockAction) == 14 && sizeof(PacketBlockLine) == 25);
static_assert(sizeof(ModeCtf) == 52 && sizeof(Territory) == 13 && sizeof(ModeTc) == 209);
static_assert(sizeof(PacketStateData) == 31 && sizeof(PacketProgressBar) == 7 && sizeof(PacketIntelDrop) == 13);

// --- Game state: the teams and the game mode, from PacketStateData; kept
// after a disconnect until the next one arrives. ---

struct ProgressBar {
	uint8_t team;      // capturing team
	uint8_t territory; // index
	float progress;    // 0 … 1
	float rate;
	float update; // clock_now when the packet arrived
};

// Which member is live: gamestate.gamemode says.
union GameModeData {
	ModeCtf ctf;
	ModeTc tc;
};

struct GameState {
	Team team_1; // wire team 0
	Team team_2; // wire team 1
	uint8_t gamemode;
	GameModeData gamemode_data; // tc.territory_count never exceeds TERRITORY_MAX
	ProgressBar progressbar;
};

extern GameState gamestate;
// The live entries of gamestate.gamemode_data.tc.territory: the count the state
// packet named, cut to the table where it arrived; 0 in any other mode.
inline int network_territory_count(void) {
	return gamestate.gamemode == GAMEMODE_TC ? gamestate.gamemode_data.tc.territory_count : 0;
}
// The record of team 0 or 1 (anything else: the second).
inline const Team& network_team(int team) {
	return team == 0 ? gamestate.team_1 : gamestate.team_2;
}
// The colour team 0 or 1 (anything else: the second) is drawn in: the
// server's, or with the team_palette setting 1 a pair that stays apart for
// every common colour-vision deficiency, team 1 blue (0, 114, 178) and team 2
// orange (230, 159, 0). gamestate keeps the server's colours as sent; every
// model, marker, text and line drawn in a team's colour takes it from here.
struct TeamColor {
	uint8_t red, green, blue;
};
TeamColor network_team_color(int team);

// --- Connection state: reset on every connection attempt and every close. ---

struct NetworkStat {
	int outgoing; // bytes sent in that second, id bytes included
	int incoming; // bytes received
	int ping;     // round-trip time in ms when the second began
};

// Gets the payload after the id byte and its length.
typedef void (*PacketHandler)(const uint8_t* data, int length);

extern int network_connected;
extern int network_in_game; // the local player has been created in the world
extern int network_downloading_map;
// The state packet of the current map has come: players the server lists
// before it were there before us, and no join line announces them.
extern int network_state_received;
// The name the server gave the map in its map start (empty when it gave none);
// kept for the connection.
extern char network_map_name[21];
extern char disconnect_reason[16]; // the server's own reason; empty when none, always terminated
extern PacketHandler packet_handlers[256];
// Index 0 is the second in progress, 1 the last complete second.
extern NetworkStat network_stats[NETWORK_STATS_COUNT];

// Local-player state the handlers write for the HUD and the weapons (world
// frame, clock_now seconds); the times are cleared with the game state.
extern float own_death_time;
extern int own_respawn_time; // seconds
extern float own_damage_time;
extern float own_damage_x, own_damage_y, own_damage_z; // last damage source

struct Sound;
// Test hook: when set, called with every sound a handler plays.
extern void (*network_on_sound)(const Sound* sound);

// Effects the handlers ask of the layers above the network: the message log,
// the screens, the fog and the team colours. app fills the table at start-up
// (main_hook_network); an entry left empty does nothing.
typedef struct {
	void (*chat_add)(int channel, unsigned int color, const char* text);
	void (*chat_notice)(const char* text, float duration);
	void (*chat_notice_clear)(void);                       // ends the centred notice
	void (*show_browser)(void);                            // the server list, after a drop
	void (*select_screen)(int screen);                     // hud_select_screen
	void (*fog)(uint8_t red, uint8_t green, uint8_t blue); // fog colour and its texture
	void (*team_meshes)(void);                             // team colours changed
	void (*countdown_reset)(void);                         // hud_last_countdown = 255
	void (*connect_result)(int ok);                        // a connect ended: 1 made, 0 failed, −1 given up
	void (*map_reset)(void);                               // a new map: everything of the old one goes
	void (*connection_reset)(void);                        // a connection ends (or is attempted)
	void (*game_known)(void); // a map's state packet came: its name and game mode are known
	// A kill the server reports: killer and victim ids, the kill type (0 a
	// gun, 1 a headshot, 2 the spade, 3 a grenade, 4 a fall, 5 and 6 a change
	// of team or weapon).
	void (*kill)(int killer, int victim, int kill_type);
} NetworkHooks;
extern NetworkHooks network_hooks;

// --- Map transfer: lives from PacketMapStart to PacketStateData. ---

extern uint8_t* map_download_buffer;
extern int map_download_capacity;
extern int map_download_received;
extern int map_download_expected;
extern int network_map_from_cache;

// --- The map cache's index (network_map.cpp) ---
// cache/maps.txt beside the cached maps: one "name<TAB>file" line per map,
// the name in UTF-8 (the game keeps it as code page 437), the file a name in
// cache/. Written whole (file_replace) whenever a map is saved to or found in
// the cache; a line that is no such pair is passed over.
constexpr const char* MAP_CACHE_INDEX = "cache/maps.txt";
typedef struct {
	char name[21]; // code page 437, as the server names the map
	char path[40]; // "cache/<file>"
} MapCacheEntry;
// The index's entries whose file is still there, the last one kept for a
// name that appears twice.
std::vector<MapCacheEntry> network_map_cache_index(void);
// The map called name is cached as path ("cache/<file>"): its line replaces
// any other of that name, and lines whose file is gone are dropped.
void network_map_cache_note(const char* name, const char* path);

// --- Connection (network.cpp) ---

// Starts ENet, creates the host and fills the packet table. Once, at start-up.
void network_init(void);
// "orq://" + host + optional ":port"; a host of digits alone is the decimal
// form of the address, lowest byte first. 1 when the address has the scheme.
int network_parse_address(const char* address, char* host_out, size_t host_size, int* port_out);
// Starts connecting to an "orq://" address, leaving any connection or connect
// in progress; 0 (and nothing started) when the address has no scheme. The
// frame advances the connect (network_update): a host name is looked up on a
// thread, protocol version 3 is tried, then 4; the outcome goes to
// network_hooks.connect_result, possibly before this returns.
int network_connect(const char* address);
// A connect is under way (looking up, waiting, or listening for a refusal).
bool network_connect_pending(void);
// The address of the connect under way, or of the last one.
const char* network_connect_address(void);
// Gives up the connect under way (connect_result gets −1); nothing when there
// is none.
void network_connect_cancel(void);
// Leaves the server at once (what is queued is sent first, the server's
// acknowledgement is not awaited), or gives up a connect under way; nothing
// when neither.
void network_disconnect(void);
// Once per frame: the connect under way, statistics, every received packet,
// the periodic sends. 0 when the server closed the connection during this
// call, else 1.
int network_update(void);
// Handles one received packet (id byte and payload).
void network_dispatch(const uint8_t* packet, size_t length);
// Sends id + length payload bytes reliably; nothing when not connected or when
// the packet would not fit the send buffer.
void network_send(int id, const void* data, int length);
// Test hook: when set, sees every packet network_send sends (id byte first).
extern void (*network_on_send)(const uint8_t* packet, int length);
// The peer's round-trip time in ms; 0 when not connected.
int network_ping(void);
// Test hook: how long ENet waits for a silent server before it gives the
// connection up, in ms (ENet's own: 5 to 30 s). For the connection open now.
void network_set_peer_timeout(unsigned minimum_ms, unsigned maximum_ms);
const char* network_disconnect_text(int code);
// What a closed connection says: a close with code 0 (and no reason in the
// chat) after this much silence from the server is a time-out, whatever else
// network_disconnect_text says.
constexpr float NETWORK_SILENCE_LOST = 2.0f;
const char* network_closed_text(int code, float silent_seconds);

// --- Inbound handlers (network_inbound.cpp, network_map.cpp) ---

void network_read_PacketPositionData(const uint8_t* data, int length);
void network_read_PacketOrientationData(const uint8_t* data, int length);
void network_read_PacketWorldUpdate(const uint8_t* data, int length);
void network_read_PacketInputData(const uint8_t* data, int length);
void network_read_PacketWeaponInput(const uint8_t* data, int length);
void network_read_PacketSetHp(const uint8_t* data, int length);
void network_read_PacketGrenade(const uint8_t* data, int length);
void network_read_PacketSetTool(const uint8_t* data, int length);
void network_read_PacketSetColor(const uint8_t* data, int length);
void network_read_PacketPlayerJoin(const uint8_t* data, int length);
void network_read_PacketShortPlayerData(const uint8_t* data, int length);
void network_read_PacketMoveObject(const uint8_t* data, int length);
void network_read_PacketCreatePlayer(const uint8_t* data, int length);
void network_read_PacketBlockAction(const uint8_t* data, int length);
void network_read_PacketBlockLine(const uint8_t* data, int length);
void network_read_PacketStateData(const uint8_t* data, int length);
void network_read_PacketKillAction(const uint8_t* data, int length);
void network_read_PacketChatMessage(const uint8_t* data, int length);
void network_read_PacketMapStart(const uint8_t* data, int length);
void network_read_PacketMapChunk(const uint8_t* data, int length);
void network_read_PacketPlayerLeft(const uint8_t* data, int length);
void network_read_PacketTerritoryCapture(const uint8_t* data, int length);
void network_read_PacketProgressBar(const uint8_t* data, int length);
void network_read_PacketIntelCapture(const uint8_t* data, int length);
void network_read_PacketIntelPickup(const uint8_t* data, int length);
void network_read_PacketIntelDrop(const uint8_t* data, int length);
void network_read_PacketRestock(const uint8_t* data, int length);
void network_read_PacketFogColor(const uint8_t* data, int length);
void network_read_PacketWeaponReload(const uint8_t* data, int length);
void network_read_PacketChangeWeapon(const uint8_t* data, int length);
void network_read_PacketEchoRequest(const uint8_t* data, int length);
void network_read_PacketVersionRequest(const uint8_t* data, int length);
void network_read_PacketExtensions(const uint8_t* data, int length);

// --- Senders (network_outbound.cpp); all silent when not connected. ---

// The periodic part of network_update: keys, weapon bits, tool, position and
// orientation of the local player, each only when it changed.
void network_send_changes(void);
// Forgets what was last sent (a new connection).
void network_reset_sent(void);

// One reset per lifetime, called from every path that ends it; each clears
// the network's own part and asks the layers above for theirs through
// network_hooks (map_reset, connection_reset).
// Connection: every connect attempt and every close (ours, the server's, a
// failed attempt): the flags, the traffic statistics, what was last sent, the
// transfer and the game of the connection, then connection_reset (which
// clears the connection's map too). disconnect_reason is left for the close
// to name and cleared when the next attempt starts.
void network_reset_connection(void);
// Map: a map transfer starting: the transfer buffer and flags, then
// map_reset (the players, everything in flight and every mesh of the old map).
void network_reset_map(void);
// Game: the connection's end (and so each new connection): the game state and
// the local player's id and stocks, its death and its last wound.
void network_reset_game(void);
void network_send_position(void);
void network_send_orientation(void);
void network_send_input(void);
void network_send_weapon_input(void);
void network_send_tool(void);
// Before each bullet's hit report: the weapon bits if they changed since the
// last send, then the exact aim, unconditionally.
void network_send_shot(void);
void network_send_hit(int player_id, int hit_type);
// Position and velocity in the world frame.
void network_send_grenade(float fuse_length, float x, float y, float z, float vx, float vy, float vz);
void network_send_color(void);
// Name from the settings, the local block colour, tool 2, score 0.
void network_send_join(int team, int weapon);
// Map block coordinates (y up).
void network_send_block_action(int action, int x, int y, int z);
void network_send_block_line(int sx, int sy, int sz, int ex, int ey, int ez);
// type 0 all, 1 team.
void network_send_chat(int type, const char* text);
void network_send_reload(void);
void network_send_change_team(int team);
void network_send_change_weapon(int weapon);
