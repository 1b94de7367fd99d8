// Connection, packet table and dispatch, traffic statistics.
#include "network/network.h"
#include "network/network_local.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <memory>
#include <thread>

#include "core/log.h"
#include "platform/window.h"

// Connection state, reset on every attempt (network_try_connect) and every
// close.
int network_connected = 0;
int network_in_game = 0;
int network_downloading_map = 0;
char disconnect_reason[16];
NetworkStat network_stats[NETWORK_STATS_COUNT];

PacketHandler packet_handlers[256];

// Live for the whole run.
static ENetHost* client_host = nullptr;
static ENetPeer* server_peer = nullptr;
static uint8_t send_buffer[NETWORK_SEND_BUFFER_SIZE];
static float stats_time = 0.0f;

// When the server was last heard from: any datagram at all, its pings and
// acknowledgements included, which a live server sends every second or more
// often. ENet reports a connection that timed out as a disconnect with code
// 0, as it does a server that closes with 0; only the silence before tells
// them apart.
static enet_uint32 heard_datagrams = 0;
static std::chrono::steady_clock::time_point heard_at;

static void heard_reset(void) {
	heard_datagrams = client_host ? client_host->totalReceivedPackets : 0;
	heard_at = std::chrono::steady_clock::now();
}

static void heard_update(void) {
	if(client_host->totalReceivedPackets != heard_datagrams)
		heard_reset();
}

static void network_fill_handlers(void) {
	PacketHandler* h = packet_handlers;
	h[PacketPositionData::id] = network_read_PacketPositionData;
	h[PacketOrientationData::id] = network_read_PacketOrientationData;
	h[PACKET_ID_WORLD_UPDATE] = network_read_PacketWorldUpdate;
	h[PacketInputData::id] = network_read_PacketInputData;
	h[PacketWeaponInput::id] = network_read_PacketWeaponInput;
	h[PacketSetHp::id] = network_read_PacketSetHp;
	h[PacketGrenade::id] = network_read_PacketGrenade;
	h[PacketSetTool::id] = network_read_PacketSetTool;
	h[PacketSetColor::id] = network_read_PacketSetColor;
	h[PacketPlayerJoin::id] = network_read_PacketPlayerJoin;
	h[PacketShortPlayerData::id] = network_read_PacketShortPlayerData;
	h[PacketMoveObject::id] = network_read_PacketMoveObject;
	h[PacketCreatePlayer::id] = network_read_PacketCreatePlayer;
	h[PacketBlockAction::id] = network_read_PacketBlockAction;
	h[PacketBlockLine::id] = network_read_PacketBlockLine;
	h[PacketStateData::id] = network_read_PacketStateData;
	h[PacketKillAction::id] = network_read_PacketKillAction;
	h[PacketChatMessage::id] = network_read_PacketChatMessage;
	h[PacketMapStart::id] = network_read_PacketMapStart;
	h[PACKET_ID_MAP_CHUNK] = network_read_PacketMapChunk;
	h[PacketPlayerLeft::id] = network_read_PacketPlayerLeft;
	h[PacketTerritoryCapture::id] = network_read_PacketTerritoryCapture;
	h[PacketProgressBar::id] = network_read_PacketProgressBar;
	h[PacketIntelCapture::id] = network_read_PacketIntelCapture;
	h[PacketIntelPickup::id] = network_read_PacketIntelPickup;
	h[PacketIntelDrop::id] = network_read_PacketIntelDrop;
	h[PacketRestock::id] = network_read_PacketRestock;
	h[PacketFogColor::id] = network_read_PacketFogColor;
	h[PacketWeaponReload::id] = network_read_PacketWeaponReload;
	h[PacketChangeWeapon::id] = network_read_PacketChangeWeapon;
	h[PACKET_ID_ECHO_REQUEST] = network_read_PacketEchoRequest;
	h[PACKET_ID_VERSION_REQUEST] = network_read_PacketVersionRequest;
	h[PACKET_ID_EXTENSIONS] = network_read_PacketExtensions;
}

static void network_create_host(void) {
	if(client_host)
		enet_host_destroy(client_host);
	client_host = enet_host_create(nullptr, 1, 1, 0, 0);
	CHECK_ALLOCATION_ERROR(client_host);
	enet_host_compress_with_range_coder(client_host);
}

// --- Connecting: a state the frame advances (network_update), never a wait.
// A host name is looked up on a thread of its own; the attempt with the first
// protocol version waits for the server's answer, then listens for a second
// in case the server refuses the version; without an answer or on a refusal
// the second version is tried on a fresh socket. ---

enum ConnectState {
	CONNECT_IDLE,
	CONNECT_RESOLVING, // the host name's lookup is under way
	CONNECT_WAITING,   // the connect request is out, no answer yet
	CONNECT_PROBING,   // connected; a refusal of the version may still come
};

namespace {

// A lookup shared with its thread, which may outlive a cancelled connect.
struct Lookup {
	char host[NETWORK_HOST_MAX];
	ENetAddress address;
	std::atomic<int> result{0}; // 0 running, 1 found, −1 failed
};

ConnectState connect_state = CONNECT_IDLE;
char connect_target[NETWORK_HOST_MAX];
char connect_host[NETWORK_HOST_MAX];
ENetAddress connect_address;
int connect_version = PROTOCOL_VERSION_FIRST;
// When the current state began. The connect keeps its own time, apart from
// the game's clock (which tests stop).
std::chrono::steady_clock::time_point connect_since;

float connect_age(void) {
	return std::chrono::duration<float>(std::chrono::steady_clock::now() - connect_since).count();
}
std::shared_ptr<Lookup> connect_lookup;

void connect_finish(int ok) {
	connect_state = CONNECT_IDLE;
	connect_lookup.reset();
	if(!ok)
		network_connected = 0;
	network_effect_connected(ok);
}

// Sends the connect request for the current version.
void connect_send(void) {
	server_peer = enet_host_connect(client_host, &connect_address, 1, (enet_uint32)connect_version);
	network_reset_connection();
	disconnect_reason[0] = 0;
	if(!server_peer) {
		log_warn("No room for a connection to %s", log_server_string(connect_host).text);
		connect_finish(0);
		return;
	}
	connect_state = CONNECT_WAITING;
	connect_since = std::chrono::steady_clock::now();
}

// The current version failed: the next one on a socket of its own, or the
// end. What the server still sends to the first connection (a repeated
// refusal) must not reach the new one, whose peer slot and session number it
// may well match.
void connect_next_version(void) {
	if(server_peer)
		enet_peer_reset(server_peer);
	server_peer = nullptr;
	network_connected = 0;
	if(connect_version != PROTOCOL_VERSION_FIRST) {
		connect_finish(0);
		return;
	}
	connect_version = PROTOCOL_VERSION_SECOND;
	network_create_host();
	connect_send();
}

void connect_resolved(const ENetAddress& address) {
	connect_address = address;
	connect_version = PROTOCOL_VERSION_FIRST;
	connect_send();
}

// One step of the connect, as far as it can go without waiting.
void connect_advance(void) {
	switch(connect_state) {
		case CONNECT_RESOLVING: {
			int result = connect_lookup->result.load(std::memory_order_acquire);
			if(result == 0)
				return;
			if(result < 0) {
				log_warn("Could not resolve %s", log_server_string(connect_host).text);
				connect_finish(0);
				return;
			}
			ENetAddress address = connect_lookup->address;
			address.port = connect_address.port;
			connect_lookup.reset();
			connect_resolved(address);
			return;
		}
		case CONNECT_WAITING: {
			// The first event answers the request; anything but the
			// connection itself is as good as no answer.
			ENetEvent event;
			int got = enet_host_service(client_host, &event, 0);
			if(got > 0 && event.type == ENET_EVENT_TYPE_CONNECT) {
				network_connected = 1;
				stats_time = clock_now();
				heard_reset();
				connect_state = CONNECT_PROBING;
				connect_since = std::chrono::steady_clock::now();
				return;
			}
			if(got > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
				enet_packet_destroy(event.packet);
			if(got != 0 || connect_age() >= NETWORK_CONNECT_WAIT) {
				network_effect_notice("No response", 3.0f);
				connect_next_version();
			}
			return;
		}
		case CONNECT_PROBING:
			if(connect_age() >= NETWORK_CONNECT_PROBE)
				connect_finish(1);
			return;
		default: return;
	}
}

} // namespace

void network_init(void) {
	enet_initialize();
	network_create_host();
	network_fill_handlers();
}

int network_parse_address(const char* address, char* host_out, size_t host_size, int* port_out) {
	const char* scheme = strstr(address, "orq://");
	if(!scheme)
		return 0;
	const char* rest = scheme + strlen("orq://");

	const char* colon = strchr(rest, ':');
	size_t host_length = colon ? (size_t)(colon - rest) : strlen(rest);
	*port_out = colon ? (int)strtoul(colon + 1, nullptr, 10) : DEFAULT_PORT;

	char host[NETWORK_HOST_MAX];
	snprintf(host, sizeof(host), "%.*s", (int)host_length, rest);

	// Only digits, after an optional minus, make the one-number form; a name
	// such as "localhost" is a name, not the number 0. LAN answers write the
	// number signed, older saved files unsigned: both are the same 32 bits.
	const char* digits = host[0] == '-' ? host + 1 : host;
	bool number = digits[0] && strspn(digits, "0123456789") == strlen(digits);
	if(strchr(rest, '.') || !number) {
		snprintf(host_out, host_size, "%s", host);
	} else {
		// Some server lists give the address as one number, lowest byte first.
		uint32_t ip = (uint32_t)strtoll(host, nullptr, 10);
		snprintf(host_out, host_size, "%i.%i.%i.%i", (int)(ip & 0xFF), (int)((ip >> 8) & 0xFF),
		         (int)((ip >> 16) & 0xFF), (int)((ip >> 24) & 0xFF));
	}
	return 1;
}

const char* network_disconnect_text(int code) {
	if(*disconnect_reason)
		return disconnect_reason;
	switch(code) {
		case 1: return "Banned";
		case 2: return "Connection limit";
		case 3: return "Wrong protocol";
		case 4: return "Server full";
		case 5: return "Server shutdown";
		case 10: return "Kicked";
		case 20: return "Invalid name";
		default: return "Unknown";
	}
}

int network_ping(void) {
	return network_connected && server_peer ? (int)server_peer->roundTripTime : 0;
}

void network_set_peer_timeout(unsigned minimum_ms, unsigned maximum_ms) {
	if(server_peer)
		enet_peer_timeout(server_peer, 0, minimum_ms, maximum_ms);
}

void (*network_on_send)(const uint8_t* packet, int length) = nullptr;

void network_send(int id, const void* data, int length) {
	if(!network_connected)
		return;
	if(length < 0 || length + 1 > NETWORK_SEND_BUFFER_SIZE) {
		log_warn("Packet id %i of %i bytes does not fit the send buffer", id, length);
		return;
	}
	send_buffer[0] = (uint8_t)id;
	if(length > 0)
		memcpy(send_buffer + 1, data, (size_t)length);
	network_stats[0].outgoing += length + 1;
	if(network_on_send)
		network_on_send(send_buffer, length + 1);
	if(!server_peer)
		return;
	ENetPacket* packet = enet_packet_create(send_buffer, (size_t)length + 1, ENET_PACKET_FLAG_RELIABLE);
	CHECK_ALLOCATION_ERROR(packet);
	if(enet_peer_send(server_peer, 0, packet) < 0)
		enet_packet_destroy(packet);
}

void network_dispatch(const uint8_t* packet, size_t length) {
	if(length < 1)
		return;
	uint8_t id = packet[0];
	if(packet_handlers[id]) {
		log_debug("Packet id %i", id);
		packet_handlers[id](packet + 1, (int)(length - 1));
	} else {
		log_error("Invalid packet id %i, length: %i", id, (int)(length - 1));
	}
}

void network_reset_connection(void) {
	network_connected = 0;
	network_in_game = 0;
	memset(network_stats, 0, sizeof(network_stats));
	network_reset_sent();
	network_reset_transfer();
	network_reset_game();
	network_reset_extensions();
	// The layers above clear the connection's map with the rest of it.
	network_effect_connection_reset();
}

static void network_close_peer(void) {
	if(!server_peer)
		return;
	// What is queued still goes out, then the disconnect itself, at once and
	// without waiting for the server's acknowledgement: leaving a game, a
	// cancelled connect and the window's close button never wait on a slow
	// or chatty server. Unacknowledged, the server times the peer out on its
	// side.
	enet_host_flush(client_host);
	enet_peer_disconnect_now(server_peer, 0);
	network_reset_connection();
	server_peer = nullptr;
}

void network_disconnect(void) {
	if(connect_state != CONNECT_IDLE) {
		network_connect_cancel();
		return;
	}
	if(!network_connected)
		return;
	network_close_peer();
}

const char* network_closed_text(int code, float silent_seconds) {
	if(code == 0 && !*disconnect_reason && silent_seconds >= NETWORK_SILENCE_LOST)
		return "Connection lost: the server stopped answering";
	return network_disconnect_text(code);
}

static void network_server_closed(const ENetEvent* event) {
	heard_update();
	float silent = std::chrono::duration<float>(std::chrono::steady_clock::now() - heard_at).count();
	// The connection is over before the browser shows: its start-up leaves the
	// game, and on a connection still marked open that would wait seconds for
	// a peer that is already gone.
	network_reset_connection();
	if(event->peer)
		event->peer->data = nullptr;
	server_peer = nullptr;

	network_effect_browser();
	const char* reason = network_closed_text((int)event->data, silent);
	network_effect_notice(reason, 10.0f);
	log_error("server disconnected! reason: %s", log_server_string(reason).text);
}

int network_update(void) {
	if(connect_state == CONNECT_RESOLVING || connect_state == CONNECT_WAITING) {
		connect_advance();
		return 1;
	}
	if(!network_connected)
		return 1;

	if(clock_now() - stats_time >= 1.0f) {
		memmove(network_stats + 1, network_stats, sizeof(NetworkStat) * (NETWORK_STATS_COUNT - 1));
		network_stats[0] = {0, 0, network_ping()};
		stats_time = clock_now();
	}

	ENetEvent event;
	while(network_connected && enet_host_service(client_host, &event, 0) > 0) {
		switch(event.type) {
			case ENET_EVENT_TYPE_RECEIVE: {
				network_stats[0].incoming += (int)event.packet->dataLength;
				bool state = event.packet->dataLength > 0 && event.packet->data[0] == PacketStateData::id;
				network_dispatch(event.packet->data, event.packet->dataLength);
				enet_packet_destroy(event.packet);
				// A server that sent the game state took this version: the
				// game starts now rather than at the end of the probe.
				if(state && connect_state == CONNECT_PROBING && !network_downloading_map)
					connect_finish(1);
				break;
			}
			case ENET_EVENT_TYPE_DISCONNECT:
				network_server_closed(&event);
				// A refusal of the first version while we listen for one.
				if(connect_state == CONNECT_PROBING)
					connect_next_version();
				return 0;
			default: break;
		}
	}

	heard_update();
	network_send_changes();
	if(connect_state == CONNECT_PROBING)
		connect_advance();
	return 1;
}

int network_connect(const char* address) {
	char host[NETWORK_HOST_MAX];
	int port;
	if(!network_parse_address(address, host, sizeof(host), &port))
		return 0;
	network_connect_cancel();
	if(network_connected)
		network_close_peer();
	log_info("Connecting to %s at port %i", log_server_string(host).text, port);
	snprintf(connect_target, sizeof(connect_target), "%s", address);
	snprintf(connect_host, sizeof(connect_host), "%s", host);
	connect_address.port = (enet_uint16)port;

	// A written-out address needs no lookup; a name is looked up aside.
	ENetAddress numeric = {};
	if(enet_address_set_host_ip(&numeric, host) == 0) {
		numeric.port = (enet_uint16)port;
		connect_resolved(numeric);
		return 1;
	}
	auto lookup = std::make_shared<Lookup>();
	snprintf(lookup->host, sizeof(lookup->host), "%s", host);
	std::thread([lookup] {
		int found = enet_address_set_host(&lookup->address, lookup->host);
		lookup->result.store(found == 0 ? 1 : -1, std::memory_order_release);
	}).detach();
	connect_lookup = lookup;
	connect_state = CONNECT_RESOLVING;
	connect_since = std::chrono::steady_clock::now();
	return 1;
}

bool network_connect_pending(void) {
	return connect_state != CONNECT_IDLE;
}

const char* network_connect_address(void) {
	return connect_target;
}

void network_connect_cancel(void) {
	if(connect_state == CONNECT_IDLE)
		return;
	log_info("Connecting to %s cancelled", log_server_string(connect_target).text);
	connect_lookup.reset();
	connect_state = CONNECT_IDLE;
	if(network_connected) {
		network_close_peer();
	} else if(server_peer) {
		enet_peer_reset(server_peer);
		server_peer = nullptr;
	}
	network_connected = 0;
	network_effect_connected(-1);
}
