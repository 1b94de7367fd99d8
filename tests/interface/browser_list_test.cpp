// The server list as the browser reads it: JSON from a server we do not
// control into fixed rows, the table's order, the filter, favourites and
// recent servers, and which server a click joins after the rows moved.
#include <algorithm>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>

#include "core/config.h"
#include "interface/browser.h"
#include "network/network.h"
#include "test_util.h"

namespace {

struct RowCase {
	const char* label;
	const char* json; // one element of the list
	int32_t players_current;
	int32_t players_max;
	const char* name;
	const char* map;
	const char* game_mode;
	const char* identifier;
	const char* country;
};

const std::string long_name(40, 'n');

const RowCase row_cases[] = {
    {"complete row",
     R"({"players_current":3,"players_max":32,"name":"Sandbox","map":"hallway","game_mode":"ctf",)"
     R"("identifier":"orq://127.0.0.1:32887","country":"DE"})",
     3, 32, "Sandbox", "hallway", "ctf", "orq://127.0.0.1:32887", "DE"},
    {"texts cut to their fields",
     R"({"name":"0123456789012345678901234567890123456789","map":"abcdefghijklmnopqrstuvwxyz",)"
     R"("game_mode":"arena_long","identifier":"orq://127.0.0.1:32887/and/a/long/tail","country":"USA1"})",
     0, 0, "0123456789012345678901234567890", "abcdefghijklmnopqrst", "arena_l", "orq://127.0.0.1:32887/and/a/lon",
     "USA"},
    {"huge numbers stop at the int32 limits", R"({"players_current":1e300,"players_max":-1e300})", INT32_MAX, INT32_MIN,
     "", "", "", "", ""},
    {"integers beyond 32 bits stop too", R"({"players_current":4294967296,"players_max":-9223372036854775808})",
     INT32_MAX, INT32_MIN, "", "", "", "", ""},
    {"unsigned 64-bit number", R"({"players_current":18446744073709551615,"players_max":7})", INT32_MAX, 7, "", "", "",
     "", ""},
    {"fractions truncate toward zero", R"({"players_current":3.9,"players_max":-2.5})", 3, -2, "", "", "", "", ""},
    {"wrong types count as missing", R"({"players_current":"12","players_max":[1],"name":5,"map":null,"country":{}})",
     0, 0, "", "", "", "", ""},
    {"an element that is not an object is an empty row", R"(17)", 0, 0, "", "", "", "", ""},
    {"a zero byte ends a text", "{\"name\":\"ab\\u0000cd\"}", 0, 0, "ab", "", "", "", ""},
    // Drawn as the game's text, code page 437; what has no byte there is left
    // out, and the cut counts those bytes.
    {"texts in code page 437", "{\"name\":\"J\u00fcrgen \u2554\u2557 \u0416\\u00e9\",\"map\":\"\u00e9t\u00e9\"}", 0, 0,
     "J\x81rgen \xc9\xbb \x82", "\x82t\x82", "", "", ""},
    {"cut after 31 bytes on the wire",
     "{\"name\":\"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
     "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
     "\u00e9\u00e9"
     "\u00e9\u00e9\u00e9\"}",
     0, 0,
     "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82"
     "\x82\x82\x82",
     "", "", "", ""},
};

} // namespace

TEST(BrowserList, ElementsBecomeRowsWithCutTextsAndClampedNumbers) {
	for(const RowCase& c : row_cases) {
		std::string body = std::string("[") + c.json + "]";
		std::vector<BrowserRow> rows;
		int total = -1;
		ASSERT_TRUE(browser_list_read(body.data(), body.size(), &rows, &total)) << c.label;
		ASSERT_EQ(rows.size(), 1u) << c.label;
		const BrowserRow& r = rows[0];
		EXPECT_EQ(r.players_current, c.players_current) << c.label;
		EXPECT_EQ(r.players_max, c.players_max) << c.label;
		EXPECT_STREQ(r.name, c.name) << c.label;
		EXPECT_STREQ(r.map, c.map) << c.label;
		EXPECT_STREQ(r.game_mode, c.game_mode) << c.label;
		EXPECT_STREQ(r.identifier, c.identifier) << c.label;
		EXPECT_STREQ(r.country, c.country) << c.label;
		EXPECT_EQ(r.ping, -1) << c.label;
	}
}

TEST(BrowserList, BodiesThatAreNoArrayGiveNoRows) {
	const char* bodies[] = {
	    R"({"name":"an object"})", "<html>not found</html>", "", "[{\"name\":\"cut off\"", "\"text\"", "null",
	};
	for(const char* body : bodies) {
		std::vector<BrowserRow> rows(3);
		int total = 5;
		EXPECT_FALSE(browser_list_read(body, strlen(body), &rows, &total)) << body;
		EXPECT_TRUE(rows.empty()) << body;
		EXPECT_EQ(total, 0) << body;
	}
	// The reader stops at the given size: the body needs no terminator.
	const char list[] = "[{\"players_current\":2}]";
	std::vector<BrowserRow> rows;
	int total = 0;
	EXPECT_FALSE(browser_list_read(list, strlen(list) - 1, &rows, &total));
	EXPECT_TRUE(browser_list_read(list, strlen(list), &rows, &total));
	EXPECT_EQ(total, 2);
}

TEST(BrowserList, PlayerTotalSaturatesAndRowCountIsCapped) {
	std::string body = "[";
	for(int i = 0; i < BROWSER_LIST_MAX + 500; i++)
		body += std::string(i ? "," : "") + R"({"players_current":2000000000,"players_max":32})";
	body += R"(,{"players_current":-5}])";
	std::vector<BrowserRow> rows;
	int total = 0;
	ASSERT_TRUE(browser_list_read(body.data(), body.size(), &rows, &total));
	EXPECT_EQ(rows.size(), (size_t)BROWSER_LIST_MAX);
	EXPECT_EQ(total, INT_MAX);

	// An unknown (negative) count does not lower the total.
	const char small[] = R"([{"players_current":4},{"players_current":-1},{"players_current":3}])";
	ASSERT_TRUE(browser_list_read(small, strlen(small), &rows, &total));
	EXPECT_EQ(total, 7);
}

namespace {

BrowserRow make_row(const char* name, int players, int ping, const char* country = "DE") {
	BrowserRow r = {};
	snprintf(r.name, sizeof(r.name), "%s", name);
	snprintf(r.identifier, sizeof(r.identifier), "orq://127.0.0.%d:32887", name[0] % 200);
	snprintf(r.country, sizeof(r.country), "%s", country);
	snprintf(r.map, sizeof(r.map), "map_%s", name);
	r.players_current = players;
	r.players_max = 32;
	r.ping = ping;
	return r;
}

std::vector<std::string> names(const std::vector<BrowserRow>& rows) {
	std::vector<std::string> out;
	for(const BrowserRow& r : rows)
		out.push_back(r.name);
	return out;
}

// A private directory for favourites.txt and recent.txt, an empty table and
// no filter.
struct BrowserRows : testing::Test {
	TempDir dir;
	void SetUp() override {
		config_set_path("config.ini");
		browser_forget_addresses();
		browser_saved_load();
		std::lock_guard<std::mutex> hold(browser_lock);
		browser_rows.clear();
		browser_scroll = 0.0f;
		browser_filter[0] = 0;
		browser_filter_focus = 0;
	}
	void TearDown() override {
		std::lock_guard<std::mutex> hold(browser_lock);
		browser_rows.clear();
	}
	void set_rows(std::vector<BrowserRow> rows) {
		browser_sort(&rows);
		std::lock_guard<std::mutex> hold(browser_lock);
		browser_rows = rows;
	}
	// A LAN server named so, with so many players, answers from identifier
	// 2 ms after the broadcast.
	void lan_answer(const char* name, int players, const char* identifier) {
		BrowserRow lan = make_row(name, players, 2);
		snprintf(lan.identifier, sizeof(lan.identifier), "%s", identifier);
		browser_on_ping_result(&lan, 0.002f, nullptr);
	}
};

} // namespace

TEST_F(BrowserRows, OrderIsFavouritesLanPlayersPingName) {
	std::vector<BrowserRow> rows = {
	    make_row("busy", 30, 80),      make_row("quiet", 2, 40), make_row("lan", 0, 5, "LAN"),
	    make_row("unmeasured", 2, -1), make_row("beta", 2, 40),  make_row("fav", 0, 300),
	};
	browser_toggle_favourite(rows[5].identifier);
	browser_sort(&rows);
	EXPECT_EQ(names(rows), (std::vector<std::string>{"fav", "lan", "busy", "unmeasured", "beta", "quiet"}));

	// Kept in a file beside config.ini: read again, the order holds.
	EXPECT_NE(file_text("favourites.txt").find(rows[0].identifier), std::string::npos);
	browser_saved_load();
	EXPECT_TRUE(browser_is_favourite(rows[0].identifier));
	browser_toggle_favourite(rows[0].identifier);
	browser_saved_load();
	EXPECT_FALSE(browser_is_favourite(rows[0].identifier));
}

TEST_F(BrowserRows, ClickJoinsTheServerThatWasUnderTheCursorAfterAResort) {
	set_rows({make_row("alpha", 10, -1), make_row("bravo", 5, -1), make_row("charlie", 1, -1)});
	// 800 x 600: three rows sit at the bottom of the band; row 1 spans
	// bottom-up y 72 … 92, so window y 520 is on it.
	ASSERT_EQ(browser_hover_update(200.0, 520.0, 800, 600), 1);
	std::string seen = browser_click_target();
	EXPECT_EQ(seen, make_row("bravo", 0, 0).identifier);

	// A LAN server answers and sorts first: index 1 is now another server,
	// but the click still joins the one the player saw.
	BrowserRow lan = make_row("local", 0, 3);
	browser_on_ping_result(&lan, 0.003f, nullptr);
	EXPECT_EQ(names(browser_shown_rows())[1], "alpha");
	ASSERT_NE(browser_click_target(), nullptr);
	EXPECT_EQ(std::string(browser_click_target()), seen);

	// Off the table nothing is joined.
	EXPECT_EQ(browser_hover_update(10.0, 520.0, 800, 600), -1);
	EXPECT_EQ(browser_click_target(), nullptr);
}

TEST_F(BrowserRows, PingResultsFillRowsAndLanAnswersUpdateTheirRow) {
	set_rows({make_row("alpha", 1, -1), make_row("bravo", 1, -1)});
	browser_on_ping_result(nullptr, 0.0421f, make_row("bravo", 0, 0).identifier);
	std::vector<BrowserRow> rows = browser_shown_rows();
	EXPECT_EQ(names(rows), (std::vector<std::string>{"alpha", "bravo"})) << "unmeasured first";
	EXPECT_EQ(rows[1].ping, 43) << "rounded up";

	BrowserRow lan = make_row("local", 0, 3);
	browser_on_ping_result(&lan, 0.003f, nullptr);
	lan.players_current = 4;
	browser_on_ping_result(&lan, 0.004f, nullptr);
	rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_STREQ(rows[0].country, "LAN");
	EXPECT_EQ(rows[0].players_current, 4);
}

TEST_F(BrowserRows, LanAnswerOfAListedServerUpdatesItsRow) {
	BrowserRow listed = make_row("listed", 2, 30);
	snprintf(listed.identifier, sizeof(listed.identifier), "%s", "orq://127.0.0.1:32887");
	set_rows({listed, make_row("other", 1, 20)});
	// The LAN answer names the host as one number, lowest byte first.
	lan_answer("sandbox", 5, "orq://16777343:32887");
	std::vector<BrowserRow> rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_STREQ(rows[0].name, "sandbox");
	EXPECT_STREQ(rows[0].country, "LAN");
	EXPECT_EQ(rows[0].players_current, 5);
	EXPECT_STREQ(rows[0].identifier, "orq://127.0.0.1:32887") << "the list's form is kept";
	// Another port on the same host is another server.
	lan_answer("sandbox", 5, "orq://16777343:32888");
	EXPECT_EQ(browser_shown_rows().size(), 3u);
}

// The saved files may name a LAN server by one number in either form: signed,
// as LAN answers write it, or unsigned, as earlier versions wrote it. Both
// name the server a LAN answer comes from.
TEST_F(BrowserRows, SavedServersMatchLanAnswersInEitherNumberForm) {
	std::ofstream("favourites.txt") << "orq://3355443210:32887\n";
	std::ofstream("recent.txt") << "orq://3355443210:32886\tOld LAN\thills\tctf\tLAN\n";
	browser_saved_load();
	EXPECT_TRUE(browser_is_favourite("orq://-939524086:32887"));
	EXPECT_TRUE(browser_is_favourite("orq://3355443210:32887"));
	EXPECT_FALSE(browser_is_favourite("orq://-939524086:32886")) << "another port";

	set_rows(browser_recent());
	lan_answer("found", 3, "orq://-939524086:32886");
	std::vector<BrowserRow> rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_STREQ(rows[0].name, "found");
	EXPECT_EQ(rows[0].players_current, 3);

	// Unmarking in the new form unmarks the server saved in the old one.
	browser_toggle_favourite("orq://-939524086:32887");
	browser_saved_load();
	EXPECT_FALSE(browser_is_favourite("orq://3355443210:32887"));
	EXPECT_EQ(file_text("favourites.txt"), "");
}

// A remembered server is one row however it is found again, tagged as it is
// found now, and no server found until it answers.
TEST_F(BrowserRows, RememberedServerIsOneRowTaggedAsFoundNow) {
	std::ofstream("recent.txt") << "orq://127.0.0.1:32887\tsandbox\thills\tctf\tLAN\n"
	                            << "orq://127.0.0.2:32887\tgone\tdust\ttc\tDE\n";
	browser_saved_load();
	settings_defaults(&settings);
	settings.server_list_url[0] = settings.version_url[0] = 0;
	hud_browser.init();
	std::vector<BrowserRow> rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 2u);
	for(const BrowserRow& row : rows)
		EXPECT_STRNE(row.country, "LAN") << row.name << ": not found on the LAN this time";
	EXPECT_EQ(browser_server_count(), 0) << "neither has answered";

	lan_answer("sandbox", 3, "orq://16777343:32887");
	rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 2u) << "the LAN answer takes the remembered row";
	EXPECT_STREQ(rows[0].name, "sandbox");
	EXPECT_STREQ(rows[0].country, "LAN");
	EXPECT_EQ(rows[0].players_current, 3);
	EXPECT_EQ(browser_server_count(), 1);

	// What is written back does not tag the server LAN for the next visit.
	BrowserRow joined = rows[0];
	browser_remember(&joined);
	EXPECT_EQ(file_text("recent.txt").find("\tLAN"), std::string::npos) << file_text("recent.txt");
}

// A server joined under a host name ("localhost") and found again under its
// address, by a LAN answer or a ping thread that looked the name up first:
// one row, the found one, counted once, in any order.
TEST_F(BrowserRows, RememberedHostNameAndFoundAddressAreOneRow) {
	const struct {
		const char* label;
		bool lookup_first; // the ping thread's lookup comes before the LAN answer
		const char* recent;
		const char* answer_from;
	} cases[] = {
	    {"looked up, then the LAN answer", true, "orq://localhost:32887", "orq://16777343:32887"},
	    {"the LAN answer, then the lookup", false, "orq://localhost:32887", "orq://16777343:32887"},
	    {"no port written: the default one", false, "orq://localhost", "orq://16777343:32887"},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.label);
		browser_forget_addresses();
		std::ofstream("recent.txt") << c.recent << "\tsandbox\thills\tctf\t\n";
		browser_saved_load();
		settings_defaults(&settings);
		settings.server_list_url[0] = settings.version_url[0] = 0;
		static std::vector<std::string> probed;
		probed.clear();
		browser_hooks.ping_add = [](const char* host, int port, const char*) {
			probed.push_back(std::string(host) + ":" + std::to_string(port));
		};
		browser_hooks.ping_start = [] {};
		hud_browser.init();
		browser_hooks = {};
		EXPECT_EQ(probed, (std::vector<std::string>{"localhost:32887"})) << "the name is given to the ping thread";

		if(c.lookup_first)
			browser_on_ping_resolved(c.recent, "127.0.0.1");
		lan_answer("sandbox", 3, c.answer_from);
		if(!c.lookup_first)
			browser_on_ping_resolved(c.recent, "127.0.0.1");
		std::vector<BrowserRow> rows = browser_shown_rows();
		ASSERT_EQ(rows.size(), 1u);
		EXPECT_STREQ(rows[0].country, "LAN");
		EXPECT_EQ(rows[0].players_current, 3);
		EXPECT_EQ(browser_server_count(), 1);

		// Joined again from the row, the server is still one recent entry.
		browser_remember(&rows[0]);
		browser_saved_load();
		EXPECT_EQ(browser_recent().size(), 1u);
	}
	// Another port on the looked-up host stays another server.
	lan_answer("other", 1, "orq://16777343:32888");
	EXPECT_EQ(browser_shown_rows().size(), 2u);
}

namespace {

// A whole VXL image whose every column is one voxel at depth 10 coloured by
// its place: red x / 2, green z / 2, blue 0x40.
std::string placed_image(void) {
	std::string out;
	for(int z = 0; z < 512; z++)
		for(int x = 0; x < 512; x++) {
			const char column[8] = {0, 10, 10, 0, 0x40, (char)(z / 2), (char)(x / 2), 0};
			out.append(column, sizeof(column));
		}
	return out;
}

} // namespace

// What the browser knows of the maps: a row whose map the cache holds is
// marked, and hovered shows that map from above with its name; a map the
// index names whose file is gone, or is no map, and a map the cache does
// not hold, have neither.
TEST_F(BrowserRows, RowsOfCachedMapsAreMarkedAndShowTheMapWhenHovered) {
	std::filesystem::create_directory("cache");
	std::ofstream("cache/AAAAAAAA.vxl", std::ios::binary) << placed_image();
	std::ofstream("cache/BBBBBBBB.vxl") << "no map at all";
	std::ofstream("cache/maps.txt") << "river town\tAAAAAAAA.vxl\n"
	                                << "broken\tBBBBBBBB.vxl\n"
	                                << "gone\tCCCCCCCC.vxl\n";
	const struct {
		const char* map;
		bool marked;
		bool marked_after_hover;
		bool previewed;
	} cases[] = {
	    {"river town", true, true, true},   {"broken", true, false, false}, {"gone", false, false, false},
	    {"elsewhere", false, false, false}, {"", false, false, false},
	};
	std::vector<BrowserRow> rows;
	int players = 10;
	for(const auto& c : cases) {
		BrowserRow row = make_row(c.map[0] ? c.map : "nameless", players--, 20);
		snprintf(row.map, sizeof(row.map), "%s", c.map);
		rows.push_back(row);
	}
	set_rows(rows);
	browser_cache_index_load();
	browser_hover_update(10.0, 300.0, 800, 600);
	EXPECT_FALSE(browser_preview().shown) << "nothing hovered";
	const int n = (int)rows.size();
	for(int i = 0; i < n; i++) {
		const auto& c = cases[i];
		SCOPED_TRACE(c.map);
		BrowserRow row = browser_shown_rows()[i];
		ASSERT_STREQ(row.map, c.map);
		EXPECT_EQ(browser_row_look(&row, false).map_cached, c.marked);

		// Row i's middle, in window coordinates of an 800 x 600 window.
		double y = 600.0 - (450.0 - 20.0 * (i + 1.4) - (380.0 - 20.0 * n));
		ASSERT_EQ(browser_hover_update(300.0, y, 800, 600), i);
		BrowserPreview preview = browser_preview();
		EXPECT_EQ(preview.shown, c.previewed);
		EXPECT_EQ(browser_row_look(&row, true).map_cached, c.marked_after_hover);
		if(!preview.shown)
			continue;
		EXPECT_STREQ(preview.map, c.map);
		// Pixel (10, 20) of the halved view is columns x 20, 21 and z 40, 41.
		uint8_t pixel[4];
		memcpy(pixel, &preview.pixels[20 * BROWSER_PREVIEW_SIZE + 10], 4);
		EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{10, 20, 0x40, 255}));
		EXPECT_EQ(browser_preview().pixels, preview.pixels) << "decoded once, then kept";
	}
	EXPECT_EQ(browser_hover_update(10.0, 300.0, 800, 600), -1);
	EXPECT_FALSE(browser_preview().shown) << "off the table";
}

TEST_F(BrowserRows, FilterMatchesNameOrMapIgnoringCase) {
	set_rows({make_row("Dust Arena", 3, 10), make_row("Island", 2, 10), make_row("Canyon", 1, 10)});
	snprintf(browser_filter, sizeof(browser_filter), "%s", "DUST");
	EXPECT_EQ(names(browser_shown_rows()), (std::vector<std::string>{"Dust Arena"}));
	snprintf(browser_filter, sizeof(browser_filter), "%s", "map_isl");
	EXPECT_EQ(names(browser_shown_rows()), (std::vector<std::string>{"Island"}));
	snprintf(browser_filter, sizeof(browser_filter), "%s", "zzz");
	EXPECT_TRUE(browser_shown_rows().empty());
	// The hover follows the shown rows: the one row left is row 0.
	snprintf(browser_filter, sizeof(browser_filter), "%s", "canyon");
	ASSERT_EQ(browser_hover_update(200.0, 540.0, 800, 600), 0);
	EXPECT_EQ(std::string(browser_click_target()), make_row("Canyon", 0, 0).identifier);
	browser_filter[0] = 0;
}

TEST_F(BrowserRows, RecentServersAreKeptNewestFirst) {
	for(int i = 0; i < BROWSER_RECENT_MAX + 2; i++) {
		char name[16];
		snprintf(name, sizeof(name), "%c-server", 'a' + i);
		BrowserRow r = make_row(name, 7, 20);
		browser_remember(&r);
	}
	BrowserRow again = make_row("c-server", 7, 20);
	browser_remember(&again);
	browser_saved_load();
	const std::vector<BrowserRow>& recent = browser_recent();
	ASSERT_EQ(recent.size(), (size_t)BROWSER_RECENT_MAX);
	EXPECT_STREQ(recent[0].name, "c-server");
	EXPECT_STREQ(recent[1].name, "j-server");
	EXPECT_STREQ(recent[0].map, "map_c-server");
	EXPECT_EQ(recent[0].players_current, -1) << "what was true then is not kept";
	EXPECT_EQ(recent[0].ping, -1);

	// The game's code page 437 text is UTF-8 in the file, and comes back.
	BrowserRow accents = make_row("J\x81rgen \xc9\xbb", 1, 20);
	snprintf(accents.map, sizeof(accents.map), "\x82t\x82");
	browser_remember(&accents);
	EXPECT_NE(file_text("recent.txt").find("\tJ\u00fcrgen \u2554\u2557\t\u00e9t\u00e9\t"), std::string::npos)
	    << file_text("recent.txt");
	browser_saved_load();
	EXPECT_STREQ(browser_recent()[0].name, "J\x81rgen \xc9\xbb");
	EXPECT_STREQ(browser_recent()[0].map, "\x82t\x82");
}

// Every join is remembered with the best the browser knows of the server: its
// row (under any form of its address), else its recent entry, else its
// address; and with what the game itself says of its map and mode.
TEST_F(BrowserRows, JoinsAreRememberedWithNameMapAndMode) {
	BrowserRow listed = make_row("Listed", 5, 30);
	snprintf(listed.identifier, sizeof(listed.identifier), "orq://127.0.0.5:32887");
	snprintf(listed.game_mode, sizeof(listed.game_mode), "ctf");
	set_rows({listed});
	std::ofstream("recent.txt") << "orq://127.0.0.6:32887\tOnce seen\tdesert\ttc\tDE\n";
	browser_saved_load();
	network_reset_connection(); // no map name, no state packet yet

	const struct {
		const char* address;
		const char* map_name; // in the map start; "" for none
		int gamemode;         // from the state packet; -1 before it came
		const char *name, *map, *mode;
	} cases[] = {
	    // The list writes the address as one number too: the same server.
	    {"orq://83886207:32887", "", -1, "Listed", "map_Listed", "ctf"},
	    {"orq://127.0.0.5:32887", "hills", GAMEMODE_TC, "Listed", "hills", "tc"},
	    {"orq://127.0.0.6", "", -1, "Once seen", "desert", "tc"},
	    {"orq://127.0.0.7:1234", "dunes", GAMEMODE_CTF, "127.0.0.7:1234", "dunes", "ctf"},
	};
	for(const auto& c : cases) {
		network_reset_connection();
		snprintf(network_map_name, sizeof(network_map_name), "%s", c.map_name);
		if(c.gamemode >= 0) {
			gamestate.gamemode = (uint8_t)c.gamemode;
			network_state_received = 1;
		}
		browser_remember_join(c.address);
		browser_saved_load(); // as the file has it
		const BrowserRow& head = browser_recent().front();
		EXPECT_STREQ(head.name, c.name) << c.address;
		EXPECT_STREQ(head.map, c.map) << c.address;
		EXPECT_STREQ(head.game_mode, c.mode) << c.address;
	}

	// A map that changes after the join (or a state packet that comes after
	// it) reaches the entry.
	network_reset_connection();
	browser_remember_join("orq://127.0.0.8:32887");
	EXPECT_STREQ(browser_recent().front().map, "");
	snprintf(network_map_name, sizeof(network_map_name), "castle");
	gamestate.gamemode = GAMEMODE_TC;
	network_state_received = 1;
	browser_remember_game("orq://127.0.0.8:32887");
	browser_saved_load();
	EXPECT_STREQ(browser_recent().front().map, "castle");
	EXPECT_STREQ(browser_recent().front().game_mode, "tc");
	EXPECT_STREQ(browser_recent().front().name, "127.0.0.8:32887");
	network_reset_connection();
}

TEST(BrowserScroll, BarPositionIsFiniteForEveryRowCount) {
	for(int rows = 0; rows <= 40; rows++) {
		// The two ends the offset is limited to (a short list sits at its floor).
		float floor = browser_scroll_floor(rows, 1.0f);
		for(float scroll : {floor, std::max(floor, 0.0f)}) {
			float y = browser_scroll_bar_y(scroll, rows, 1.0f);
			EXPECT_TRUE(std::isfinite(y)) << rows << " rows";
			EXPECT_GE(y, 70.0f) << rows;
			EXPECT_LE(y, 450.0f) << rows;
		}
	}
	EXPECT_FLOAT_EQ(browser_scroll_floor(5, 1.0f), 280.0f);
	EXPECT_FLOAT_EQ(browser_scroll_floor(30, 1.0f), -220.0f);
	EXPECT_FLOAT_EQ(browser_scroll_bar_y(0.0f, 30, 1.0f), 450.0f) << "top of a long list";
	EXPECT_FLOAT_EQ(browser_scroll_bar_y(-220.0f, 30, 1.0f), 70.0f) << "its end";
	EXPECT_FLOAT_EQ(browser_scroll_bar_y(0.0f, 19, 1.0f), 70.0f) << "19 rows fit: no division by zero";
}

// The files the program keeps are replaced in one step: a write that stops
// part-way (here at the file size limit, set in the child process only; a
// full disk or a crash alike) leaves each old file whole, with nothing beside
// it.
TEST(SavedFilesDeathTest, AWriteCutShortKeepsTheOldFile) {
	const struct {
		const char* file;
		const char* old_text;
		void (*write)(void);
	} cases[] = {
	    {"config.ini", "[client]\r\nname = Old\r\n",
	     [] {
		     config_load();
		     config_save();
	     }},
	    {"favourites.txt", "orq://127.0.0.9:32887\n", [] { browser_toggle_favourite("orq://127.0.0.10:32887"); }},
	    {"recent.txt", "orq://127.0.0.9:32887\tOld\tmap\tctf\tDE\n",
	     [] {
		     BrowserRow row = make_row("new", 1, 10);
		     browser_remember(&row);
	     }},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.file);
		TempDir dir;
		config_set_path("config.ini");
		std::ofstream(c.file, std::ios::binary) << c.old_text;
		EXPECT_EXIT(
		    {
			    signal(SIGXFSZ, SIG_IGN); // the write fails instead of ending the process
			    struct rlimit limit;
			    limit.rlim_cur = limit.rlim_max = 8;
			    setrlimit(RLIMIT_FSIZE, &limit);
			    c.write();
			    exit(0);
		    },
		    testing::ExitedWithCode(0), "");
		EXPECT_EQ(file_text(c.file), c.old_text);
		int names = 0;
		for(const auto& e : std::filesystem::directory_iterator(".")) {
			EXPECT_EQ(e.path().filename(), c.file);
			names++;
		}
		EXPECT_EQ(names, 1);
	}
}

TEST(BrowserRowLook, BrightnessFollowsTheRoomOnTheServer) {
	struct Case {
		const char* label;
		int players_current;
		int players_max;
		bool hovered;
		float brightness;
		const char* players;
	};
	const Case cases[] = {
	    {"room left", 31, 32, false, 1.0f, "31/32"},
	    {"one player", 1, 32, false, 1.0f, "1/32"},
	    {"empty", 0, 32, false, 0.5f, "0/32"},
	    {"full", 32, 32, false, 0.5f, "32/32"},
	    {"more than full", 33, 32, false, 0.5f, "33/32"},
	    {"unknown", -1, 0, false, 1.0f, "-"},
	    {"empty, hovered", 0, 32, true, 1.0f, "0/32"},
	    {"full, hovered", 32, 32, true, 1.0f, "32/32"},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.label);
		BrowserRow row = {};
		row.players_current = c.players_current;
		row.players_max = c.players_max;
		row.ping = 50;
		BrowserRowLook look = browser_row_look(&row, c.hovered);
		EXPECT_FLOAT_EQ(look.brightness, c.brightness);
		EXPECT_STREQ(look.players, c.players);
	}
}

TEST(BrowserRowLook, PingColourChangesAt110And200Milliseconds) {
	enum { GREEN, YELLOW, RED };
	const struct {
		int ping;
		const char* text;
		int colour;
	} cases[] = {
	    {-1, "?", GREEN},       {0, "0ms", GREEN},   {109, "109ms", GREEN}, {110, "110ms", YELLOW},
	    {199, "199ms", YELLOW}, {200, "200ms", RED}, {5000, "5000ms", RED},
	};
	const float shades[3][3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
	for(const auto& c : cases) {
		// A bright row (room left) and a dimmed one (empty): the colour is
		// scaled by the row's brightness.
		for(int players : {5, 0}) {
			SCOPED_TRACE(std::to_string(c.ping) + " ms, " + std::to_string(players) + " players");
			BrowserRow row = {};
			row.players_current = players;
			row.players_max = 32;
			row.ping = c.ping;
			BrowserRowLook look = browser_row_look(&row, false);
			EXPECT_STREQ(look.ping, c.text);
			for(int i = 0; i < 3; i++)
				EXPECT_FLOAT_EQ(look.ping_rgb[i], shades[c.colour][i] * look.brightness) << i;
		}
	}
}
