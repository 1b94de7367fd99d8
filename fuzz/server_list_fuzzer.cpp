// libFuzzer target for the server list reader: every input is a downloaded
// list body, read into browser rows as the browser reads it, then sorted and
// filtered as the table shows it. Every row must come out with terminated
// texts and the unknown ping. With --write-corpus=DIR it writes the starting
// corpus instead and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "interface/browser.h"

namespace {

// A row as the list server would send it.
std::string row_json(int players, int max, const char* name, const char* map, const char* mode, const char* id,
                     const char* country) {
	char text[512];
	snprintf(text, sizeof(text),
	         R"({"players_current":%d,"players_max":%d,"name":"%s","map":"%s","game_mode":"%s",)"
	         R"("identifier":"%s","country":"%s"})",
	         players, max, name, map, mode, id, country);
	return text;
}

int write_corpus(const char* dir) {
	std::vector<std::string> bodies = {
	    "[]",
	    "[" + row_json(3, 32, "Sandbox", "hallway", "ctf", "orq://127.0.0.1:32887", "DE") + "]",
	    "[" + row_json(0, 16, "Empty", "island", "tc", "orq://16777343:32887", "US") + "," +
	        row_json(16, 16, "Full", "canyon", "arena", "orq://127.0.0.1:32888", "LAN") + "]",
	    // Texts longer than their fields, numbers beyond 32 bits, wrong types.
	    "[" +
	        row_json(1, 2, "a name much longer than thirty-one characters", "a map name longer than twenty", "gamemode",
	                 "orq://127.0.0.1:32887/with/a/long/tail", "USA") +
	        R"(,{"players_current":1e300,"players_max":-1e300},{"players_current":18446744073709551615},)"
	        R"({"name":5,"map":null,"country":{}},17,"text",[1,2]])",
	    R"({"players_current":3,"name":"an object, not a list"})",
	    "<html><body>404 Not Found</body></html>",
	    "[{\"name\":\"ab\\u0000cd\",\"map\":\"\\u00e9t\\u00e9\"}]",
	};
	std::string nineteen = "[";
	for(int i = 0; i < 19; i++) {
		char name[16], id[32];
		snprintf(name, sizeof(name), "server %02d", i);
		snprintf(id, sizeof(id), "orq://127.0.0.1:%d", 40000 + i);
		nineteen += (i ? "," : "") + row_json(i % 5, 32, name, "m", "ctf", id, "DE");
	}
	bodies.push_back(nineteen + "]");

	int n = 0;
	for(const std::string& body : bodies) {
		char name[32];
		snprintf(name, sizeof(name), "seed-%02d.json", n++);
		if(!fuzz_write_input(dir, name, body))
			return 1;
	}
	return 0;
}

void check_text(const char* field, size_t size, const char* what) {
	if(!memchr(field, 0, size)) {
		fprintf(stderr, "server_list_fuzzer: %s not terminated\n", what);
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// An exact-size copy, so that a read past the body is caught.
	std::vector<char> body(data, data + size);
	std::vector<BrowserRow> rows;
	int total = -1;
	bool ok = browser_list_read(body.data(), body.size(), &rows, &total);
	if(!ok && (!rows.empty() || total != 0))
		abort();
	if(rows.size() > (size_t)BROWSER_LIST_MAX || total < 0)
		abort();
	for(const BrowserRow& r : rows) {
		check_text(r.name, sizeof(r.name), "name");
		check_text(r.map, sizeof(r.map), "map");
		check_text(r.game_mode, sizeof(r.game_mode), "game_mode");
		check_text(r.identifier, sizeof(r.identifier), "identifier");
		check_text(r.country, sizeof(r.country), "country");
		if(r.ping != -1 || strlen(r.game_mode) > 7)
			abort();
	}
	browser_sort(&rows);
	for(const BrowserRow& r : rows)
		(void)browser_row_matches(&r, "a");
	return 0;
}
