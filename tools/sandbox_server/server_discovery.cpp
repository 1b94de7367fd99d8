// How clients find the sandbox: the ping ("HELLO" answered "HI") and LAN
// discovery ("HELLOLAN" answered with a JSON object) as raw datagrams on the
// game port, LAN discovery also at the loopback broadcast address, and the
// server list and version text over HTTP on 127.0.0.1 (its own threads).
// Answers to LAN discovery always leave from the game port: the client names
// the server by the address the answer came from.
#include <cstdio>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "server_local.h"

struct SandboxHttp {
	httplib::Server server;
	std::thread thread;
};

constexpr char PING[] = "HELLO", PONG[] = "HI", LAN_REQUEST[] = "HELLOLAN";
// The client reads at most this much of a LAN answer.
constexpr size_t LAN_ANSWER_MAX = 511;
// How long the list waits for another sandbox's answer.
constexpr int LISTED_WAIT_MS = 300;

// The server whose host is being serviced on this thread: ENet's intercept
// callback gets only the host.
static thread_local SandboxServer* serving = nullptr;

static const char* mode_name(int gamemode) {
	return gamemode == GAMEMODE_TC ? "tc" : "ctf";
}

static nlohmann::json lan_answer(SandboxServer* s) {
	return {{"name", s->config.name},
	        {"game_mode", mode_name(s->config.gamemode)},
	        {"map", s->config.map_name},
	        {"players_current", sandbox_joined_count(s)},
	        {"players_max", SANDBOX_PLAYERS}};
}

static void send_raw(ENetSocket socket, const ENetAddress& to, const std::string& text) {
	ENetBuffer buffer;
	buffer.data = (void*)text.data();
	buffer.dataLength = text.size();
	enet_socket_send(socket, &to, &buffer, 1);
}

// Answers a datagram if it is one of ours; false for anything else.
static bool answer(SandboxServer* s, const uint8_t* data, size_t length, const ENetAddress& from, bool lan_only) {
	if(!lan_only && length == sizeof(PING) - 1 && !memcmp(data, PING, length)) {
		send_raw(s->host->socket, from, PONG);
		return true;
	}
	if(length == sizeof(LAN_REQUEST) - 1 && !memcmp(data, LAN_REQUEST, length)) {
		if(s->config.lan) {
			std::string text = lan_answer(s).dump();
			if(text.size() > LAN_ANSWER_MAX)
				text = nlohmann::json{{"name", "sandbox"}, {"players_current", 0}, {"players_max", 0}}.dump();
			send_raw(s->host->socket, from, text);
		}
		return true;
	}
	return false;
}

int sandbox_intercept(ENetHost* host, ENetEvent*) {
	SandboxServer* s = serving;
	if(!s || s->host != host)
		return 0;
	return answer(s, host->receivedData, host->receivedDataLength, host->receivedAddress, false) ? 1 : 0;
}

void sandbox_discovery_tick(SandboxServer* s) {
	serving = s;
	if(s->lan_socket == ENET_SOCKET_NULL)
		return;
	// A few per tick: a flood cannot hold the game up.
	for(int k = 0; k < 16; k++) {
		uint8_t data[64];
		ENetBuffer buffer{data, sizeof(data)};
		ENetAddress from;
		int n = enet_socket_receive(s->lan_socket, &from, &buffer, 1);
		if(n <= 0)
			break;
		answer(s, data, (size_t)n, from, true);
	}
}

// Another sandbox's row, from its LAN answer to a request sent straight to
// its game port; unknown player counts when it does not answer in time.
static nlohmann::json listed_row(const std::string& identifier) {
	nlohmann::json row = {{"name", identifier},    {"map", ""},        {"game_mode", ""},
	                      {"players_current", -1}, {"players_max", 0}, {"identifier", identifier},
	                      {"country", ""}};
	char host[64];
	int port = 0;
	if(!network_parse_address(identifier.c_str(), host, sizeof(host), &port) || strncmp(host, "127.", 4) != 0)
		return row;
	ENetAddress to;
	if(enet_address_set_host_ip(&to, host) != 0)
		return row;
	to.port = (enet_uint16)port;
	ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	if(socket == ENET_SOCKET_NULL)
		return row;
	send_raw(socket, to, LAN_REQUEST);
	enet_uint32 wait = ENET_SOCKET_WAIT_RECEIVE;
	if(enet_socket_wait(socket, &wait, LISTED_WAIT_MS) == 0 && (wait & ENET_SOCKET_WAIT_RECEIVE)) {
		char data[LAN_ANSWER_MAX + 1];
		ENetBuffer buffer{data, LAN_ANSWER_MAX};
		ENetAddress from;
		int n = enet_socket_receive(socket, &from, &buffer, 1);
		nlohmann::json answer = n > 0 ? nlohmann::json::parse(data, data + n, nullptr, false) : nlohmann::json();
		if(answer.is_object())
			for(const char* key : {"name", "map", "game_mode", "players_current", "players_max"})
				if(answer.contains(key))
					row[key] = answer[key];
	}
	enet_socket_destroy(socket);
	return row;
}

static std::string server_list(SandboxServer* s) {
	nlohmann::json rows = nlohmann::json::array();
	{
		std::lock_guard<std::mutex> guard(s->lock);
		nlohmann::json own = lan_answer(s);
		own["identifier"] = "orq://127.0.0.1:" + std::to_string(s->port);
		own["country"] = s->config.country;
		rows.push_back(own);
	}
	for(const std::string& other : s->config.listed)
		rows.push_back(listed_row(other));
	return rows.dump();
}

bool sandbox_discovery_start(SandboxServer* s) {
	if(s->config.lan) {
		// Datagrams to 127.255.255.255 reach sockets bound to that address;
		// several sandboxes share the port.
		s->lan_socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
		ENetAddress address;
		enet_address_set_host_ip(&address, "127.255.255.255");
		address.port = SANDBOX_LAN_PORT;
		if(s->lan_socket == ENET_SOCKET_NULL || enet_socket_set_option(s->lan_socket, ENET_SOCKOPT_REUSEADDR, 1) ||
		   enet_socket_set_option(s->lan_socket, ENET_SOCKOPT_NONBLOCK, 1) ||
		   enet_socket_bind(s->lan_socket, &address)) {
			fprintf(stderr, "could not listen for LAN discovery on 127.255.255.255:%i\n", SANDBOX_LAN_PORT);
			return false;
		}
	}
	if(s->config.http_port >= 0) {
		s->http = new SandboxHttp();
		httplib::Server& http = s->http->server;
		http.Get("/serverlist.json", [s](const httplib::Request&, httplib::Response& response) {
			response.set_content(server_list(s), "application/json");
		});
		http.Get("/qz/version/", [s](const httplib::Request&, httplib::Response& response) {
			response.set_content(s->config.version_text, "text/plain");
		});
		int port = s->config.http_port;
		if(port == 0)
			port = http.bind_to_any_port("127.0.0.1");
		else if(!http.bind_to_port("127.0.0.1", port))
			port = -1;
		if(port <= 0) {
			fprintf(stderr, "could not serve HTTP on 127.0.0.1:%i\n", s->config.http_port);
			return false;
		}
		s->http_port = port;
		s->http->thread = std::thread([s] { s->http->server.listen_after_bind(); });
	}
	return true;
}

void sandbox_discovery_stop(SandboxServer* s) {
	if(s->http) {
		s->http->server.stop();
		if(s->http->thread.joinable())
			s->http->thread.join();
		delete s->http;
		s->http = nullptr;
	}
	if(s->lan_socket != ENET_SOCKET_NULL) {
		enet_socket_destroy(s->lan_socket);
		s->lan_socket = ENET_SOCKET_NULL;
	}
}
