// libFuzzer target for the LAN answer reader: every input is one datagram as
// the ping thread reads it (at most PING_REPLY_MAX bytes; longer inputs are
// cut there), handed to ping_lan_reply_read. With --write-corpus=DIR it
// writes the starting corpus and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "ping/ping.h"

namespace {

int write_corpus(const char* dir) {
	using nlohmann::json;
	struct Seed {
		const char* name;
		std::string text;
	};
	const Seed seeds[] = {
	    {"sandbox",
	     json{{"name", "Sandbox"}, {"game_mode", "ctf"}, {"map", "hills"}, {"players_current", 2}, {"players_max", 32}}
	         .dump()},
	    {"long_texts", json{{"name", std::string(40, 'n')},
	                        {"game_mode", "capture the flag"},
	                        {"map", std::string(30, 'm')},
	                        {"players_current", 1e300},
	                        {"players_max", -2.5}}
	                       .dump()},
	    {"unicode", json{{"name", "Sérveur \xe2\x98\x85"}, {"map", std::string("a\0b", 3)}}.dump()},
	    {"wrong_types",
	     json{{"name", 5}, {"map", nullptr}, {"players_current", "7"}, {"players_max", json::array()}}.dump()},
	    {"not_an_object", json::array({1, "two", 3.0}).dump()},
	    {"empty_object", "{}"},
	};
	for(const Seed& s : seeds)
		if(!fuzz_write_input(dir, s.name, s.text))
			return 1;
	return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if(size > PING_REPLY_MAX)
		size = PING_REPLY_MAX;
	// A copy of exactly the datagram, unterminated, so that reading past it
	// is caught.
	std::vector<char> datagram(data, data + size);
	PingLanServer s;
	memset(&s, 0x55, sizeof(s));
	bool ok = ping_lan_reply_read(datagram.data(), datagram.size(), 0x0100007F, 32885, &s);
	fuzz_require(memchr(s.name, 0, sizeof(s.name)), "name not terminated");
	fuzz_require(memchr(s.map, 0, sizeof(s.map)), "map not terminated");
	fuzz_require(memchr(s.game_mode, 0, sizeof(s.game_mode)), "game mode not terminated");
	fuzz_require(memchr(s.identifier, 0, sizeof(s.identifier)), "identifier not terminated");
	fuzz_require(ok == !strcmp(s.identifier, "orq://16777343:32885"), "identifier without an accepted answer");
	return 0;
}
