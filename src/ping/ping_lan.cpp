// Reading a LAN server's JSON answer into a PingLanServer. Any bytes may
// arrive here (the fuzzer calls it directly); nothing is trusted.
#include <climits>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "core/cp437.h"
#include "ping/ping.h"

// ---- internal ---------------------------------------------------------------

// The answer's UTF-8 as code page 437, the game's text encoding (what has no
// place there is left out), at most out_size − 1 bytes, stopping at a zero.
static void copy_text(char* out, size_t out_size, const nlohmann::json& object, const char* key) {
	out[0] = 0;
	auto it = object.find(key);
	if(it == object.end() || !it->is_string())
		return;
	cp437_from_utf8(it->get_ref<const std::string&>().c_str(), out, out_size);
}

// Truncates toward zero like the list reader; values past the int range are
// clamped first (converting them would be undefined).
static int read_count(const nlohmann::json& object, const char* key) {
	auto it = object.find(key);
	if(it == object.end() || !it->is_number())
		return 0;
	double v = it->get<double>();
	if(v >= (double)INT_MAX)
		return INT_MAX;
	if(v <= (double)INT_MIN)
		return INT_MIN;
	return (int)v;
}

// ---- public -----------------------------------------------------------------

bool ping_lan_reply_read(const char* data, size_t size, uint32_t host, uint16_t port, PingLanServer* out) {
	memset(out, 0, sizeof(*out));
	nlohmann::json reply = nlohmann::json::parse(data, data + size, nullptr, false);
	if(!reply.is_object())
		return false;
	out->players_current = read_count(reply, "players_current");
	out->players_max = read_count(reply, "players_max");
	copy_text(out->name, sizeof(out->name), reply, "name");
	copy_text(out->map, sizeof(out->map), reply, "map");
	copy_text(out->game_mode, sizeof(out->game_mode), reply, "game_mode");
	// The host as one signed 32-bit number, lowest byte first: an address
	// whose last byte is 128 or more is written negative.
	snprintf(out->identifier, sizeof(out->identifier), "orq://%i:%i", (int)(int32_t)host, (int)port);
	return true;
}
