// Connection, packet table and dispatch, traffic statistics.
#include "network/network.h"
#include "network/network_local.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>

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
}

static void network_create_host(void) {
	if(client_host)
		enet_host_destroy(client_host);
	client_host = enet_host_create(nullptr, 1, 1, 0, 0);
	CHECK_ALLOCATION_ERROR(client_host);
	enet_host_compress_with_range_coder(client_host);
}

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

	if(strchr(rest, '.')) {
		snprintf(host_out, host_size, "%s", host);
	} else {
		// Some server lists give the address as one number, lowest byte first.
		uint32_t ip = (uint32_t)strtoul(host, nullptr, 10);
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
	network_reset_map();
	network_reset_game();
}

static void network_close_peer(void) {
	if(!server_peer)
		return;
	enet_peer_disconnect(server_peer, 0);
	network_reset_connection();

	// The server's acknowledgement is awaited for a bounded time in all. Waiting
	// anew after every packet let a server that keeps sending (world updates
	// ten times a second) hold the exit, and the close of the window, for as
	// long as it kept answering slowly: more than ten seconds on a busy machine.
	// Unacknowledged, the server times the peer out on its side.
	const enet_uint32 start = enet_time_get();
	ENetEvent event;
	while(true) {
		enet_uint32 spent = enet_time_get() - start;
		if(spent >= NETWORK_DISCONNECT_WAIT_MS ||
		   enet_host_service(client_host, &event, NETWORK_DISCONNECT_WAIT_MS - spent) <= 0) {
			enet_peer_reset(server_peer);
			break;
		}
		if(event.type == ENET_EVENT_TYPE_RECEIVE) {
			enet_packet_destroy(event.packet);
		} else if(event.type == ENET_EVENT_TYPE_DISCONNECT) {
			break;
		}
	}
	server_peer = nullptr;
}

void network_disconnect(void) {
	if(!network_connected)
		return;
	network_close_peer();
}

static void network_server_closed(const ENetEvent* event) {
	// The connection is over before the browser shows: its start-up leaves the
	// game, and on a connection still marked open that would wait seconds for
	// a peer that is already gone.
	network_reset_connection();
	if(event->peer)
		event->peer->data = nullptr;
	server_peer = nullptr;

	network_effect_browser();
	const char* reason = network_disconnect_text((int)event->data);
	network_effect_notice(reason, 10.0f);
	log_error("server disconnected! reason: %s", reason);
}

int network_update(void) {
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
			case ENET_EVENT_TYPE_RECEIVE:
				network_stats[0].incoming += (int)event.packet->dataLength;
				network_dispatch(event.packet->data, event.packet->dataLength);
				enet_packet_destroy(event.packet);
				break;
			case ENET_EVENT_TYPE_DISCONNECT: network_server_closed(&event); return 0;
			default: break;
		}
	}

	network_send_changes();
	return 1;
}

int network_try_connect(const char* host, int port, int version) {
	ENetAddress address;
	if(enet_address_set_host(&address, host) < 0) {
		log_warn("Could not resolve %s", host);
		return 0;
	}
	address.port = (enet_uint16)port;
	server_peer = enet_host_connect(client_host, &address, 1, (enet_uint32)version);

	network_reset_connection();
	disconnect_reason[0] = 0;

	if(!server_peer)
		return 0;

	ENetEvent event = {};
	if(enet_host_service(client_host, &event, 2500) <= 0 || event.type != ENET_EVENT_TYPE_CONNECT) {
		network_effect_notice("No response", 3.0f);
		enet_peer_reset(server_peer);
		server_peer = nullptr;
		return 0;
	}

	network_connected = 1;
	stats_time = clock_now();

	// Pump for a second so that a server refusing this protocol version has
	// the chance to say so before we report success.
	auto start = std::chrono::steady_clock::now();
	while(std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
		if(!network_update()) {
			if(server_peer)
				enet_peer_reset(server_peer);
			server_peer = nullptr;
			return 0;
		}
	}
	return 1;
}

int network_connect_host(const char* host, int port) {
	log_info("Connecting to %s at port %i", host, port);
	if(network_connected)
		network_close_peer();
	if(network_try_connect(host, port, PROTOCOL_VERSION_FIRST))
		return 1;
	// The second attempt gets a socket of its own: what the server still sends
	// to the first connection (a repeated refusal) must not reach the new one,
	// whose peer slot and session number it may well match.
	network_create_host();
	if(network_try_connect(host, port, PROTOCOL_VERSION_SECOND))
		return 1;
	network_connected = 0;
	return 0;
}

int network_connect(const char* address) {
	char host[NETWORK_HOST_MAX];
	int port;
	if(!network_parse_address(address, host, sizeof(host), &port))
		return 0;
	return network_connect_host(host, port);
}
