// The browser's two downloads against a list server on loopback that fails on
// purpose: what the table shows, what is logged, and that only the list
// download is tried again, after a pause, while the typed address stays.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "core/config.h"
#include "interface/browser.h"
#include "interface/chat.h"
#include "log_capture.h"
#include "network/http_servers.h"
#include "test_util.h"

namespace {

std::string rows_json(int count) {
	std::string body = "[";
	for(int i = 0; i < count; i++) {
		char row[160];
		snprintf(row, sizeof(row),
		         R"(%s{"players_current":%d,"players_max":32,"name":"server %02d","map":"m","game_mode":"ctf",)"
		         R"("identifier":"orq://127.0.0.1:%d","country":"DE"})",
		         i ? "," : "", i % 5, i, 40000 + i);
		body += row;
	}
	return body + "]";
}

struct ListCase {
	const char* label;
	int status;
	std::string body;
	size_t rows;
	const char* warning; // the one WARN line's text, or null for none
	bool retried;        // the download is tried again after the pause
};

// A list server whose answer the test scripts, counting the requests of each
// endpoint; the browser's endpoints point at it.
struct ListServer : testing::Test {
	TempDir dir;
	LogCapture log;
	LibHttpServer http;
	std::atomic<int> list_requests{0};
	std::atomic<int> version_requests{0};
	int status = 200;
	std::string body = "[]";
	std::string version = CLIENT_VERSION;

	void SetUp() override {
		log.quiet();
		settings_defaults(&settings);
		config_set_path("config.ini");
		http.server.Get("/serverlist.json", [this](const httplib::Request&, httplib::Response& res) {
			list_requests++;
			res.status = status;
			res.set_content(body, "application/json");
		});
		http.server.Get("/qz/version/", [this](const httplib::Request&, httplib::Response& res) {
			version_requests++;
			res.set_content(version, "text/plain");
		});
		http.start();
		snprintf(settings.server_list_url, sizeof(settings.server_list_url), "%s",
		         http.url("/serverlist.json").c_str());
		snprintf(settings.version_url, sizeof(settings.version_url), "%s", http.url("/qz/version/").c_str());
	}
	void TearDown() override {
		// Nothing of this test is left in flight for the next one.
		settings_defaults(&settings);
		settings.server_list_url[0] = settings.version_url[0] = 0;
		hud_browser.init();
		std::lock_guard<std::mutex> hold(browser_lock);
		browser_rows.clear();
	}
	// Frames at the given clock until neither download is in flight; the
	// return is whether a list arrived.
	bool frames_until_settled(float now) {
		bool arrived = false;
		for(int i = 0; i < 20000 && (browser_list_pending() || browser_version_pending()); i++) {
			arrived = browser_update_downloads(now) || arrived;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return arrived;
	}
	size_t row_count() {
		std::lock_guard<std::mutex> hold(browser_lock);
		return browser_rows.size();
	}
};

} // namespace

TEST_F(ListServer, ScriptedListFailuresLeaveTheScreenAsItIs) {
	const ListCase cases[] = {
	    {"not found", 404, "missing", 0, "failed: 404", true},
	    {"server error", 500, "[]", 0, "failed: 500", true},
	    {"an object, not an array", 200, R"({"players_current":3})", 0, "is not a JSON array", false},
	    {"not JSON", 200, "<html>hello</html>", 0, "is not a JSON array", false},
	    {"exactly 19 rows", 200, rows_json(19), 19, nullptr, false},
	};
	for(const ListCase& c : cases) {
		SCOPED_TRACE(c.label);
		status = c.status;
		body = c.body;
		list_requests = version_requests = 0;
		int warnings_before = log.count("WARN");
		int named_before = c.warning ? log.count(c.warning) : 0;

		hud_switch(&hud_browser);
		snprintf(chat[0][0], sizeof(chat[0][0]), "%s", "orq://127.0.0.1:1");
		EXPECT_TRUE(browser_list_pending());
		frames_until_settled(100.0f);
		EXPECT_EQ(row_count(), c.rows);
		EXPECT_EQ(list_requests.load(), 1);
		EXPECT_EQ(log.count("WARN") - warnings_before, c.warning ? 1 : 0) << log.text();
		if(c.warning) {
			EXPECT_EQ(log.count(c.warning) - named_before, 1) << log.text();
		}

		// Frames go on: nothing starts again before the pause has passed, and
		// then only the list download does (no second version check).
		for(int i = 0; i < 50; i++)
			browser_update_downloads(100.0f + BROWSER_RETRY_SECONDS - 0.1f);
		EXPECT_FALSE(browser_list_pending());
		browser_update_downloads(100.0f + BROWSER_RETRY_SECONDS + 0.1f);
		EXPECT_EQ(browser_list_pending(), c.retried);
		frames_until_settled(110.0f);
		EXPECT_EQ(list_requests.load(), c.retried ? 2 : 1);
		EXPECT_EQ(version_requests.load(), 1);
		EXPECT_STREQ(chat[0][0], "orq://127.0.0.1:1") << "the typed address stays";
		EXPECT_EQ(chat_typing, 1);

		if(c.rows == 19) {
			float y = browser_scroll_bar_y(browser_scroll, 19, 1.0f);
			EXPECT_TRUE(std::isfinite(y));
		}
	}
}

// "No connection" is for a list server that gave no answer; one that
// answered with an error status says which, and one that answered with
// something other than a list says so.
TEST_F(ListServer, StatusSaysWhetherTheListServerAnswered) {
	// A port that was free a moment ago: nobody listens there.
	int closed_port = 0;
	{
		RawHttpServer gone("");
		closed_port = gone.port;
	}
	const std::string list = body;
	struct {
		const char* label;
		std::string url;
		int status;
		std::string body;
		const char* shown;
	} cases[] = {
	    {"not found", http.url("/serverlist.json"), 404, list, "Server list error 404"},
	    {"unavailable", http.url("/serverlist.json"), 503, list, "Server list error 503"},
	    {"nobody listening", "http://127.0.0.1:" + std::to_string(closed_port) + "/serverlist.json", 200, list,
	     "No connection"},
	    {"not an address", "ftp://127.0.0.1/serverlist.json", 200, list, "No connection"},
	    {"a page, not a list", http.url("/serverlist.json"), 200, "<html>moved</html>", "Server list unreadable"},
	    {"a list", http.url("/serverlist.json"), 200, list, nullptr},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.label);
		status = c.status;
		body = c.body;
		snprintf(settings.server_list_url, sizeof(settings.server_list_url), "%s", c.url.c_str());
		hud_switch(&hud_browser);
		if(browser_list_pending()) {
			EXPECT_STREQ(browser_status_text(), "Please wait...");
		}
		frames_until_settled(1.0f);
		const char* shown = browser_status_text();
		if(c.shown) {
			ASSERT_NE(shown, nullptr);
			EXPECT_STREQ(shown, c.shown);
		} else {
			EXPECT_EQ(shown, nullptr) << shown;
		}
	}
}

TEST_F(ListServer, ListArrivesSortedWithThePlayerTotal) {
	body = R"([{"players_current":2,"players_max":8,"name":"b","identifier":"orq://127.0.0.1:40001"},
	           {"players_current":9,"players_max":16,"name":"a","identifier":"orq://127.0.0.1:40002"}])";
	hud_switch(&hud_browser);
	EXPECT_TRUE(frames_until_settled(1.0f));
	std::vector<BrowserRow> rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 2u);
	EXPECT_STREQ(rows[0].name, "a");
	EXPECT_EQ(browser_player_total, 11);
	EXPECT_EQ(log.count("WARN"), 0);
}

TEST_F(ListServer, RecentServersAreListedWhenTheListIsUnreachable) {
	BrowserRow joined = {};
	snprintf(joined.identifier, sizeof(joined.identifier), "%s", "orq://127.0.0.1:40077");
	snprintf(joined.name, sizeof(joined.name), "%s", "played here");
	browser_remember(&joined);
	status = 503;
	hud_switch(&hud_browser);
	frames_until_settled(1.0f);
	std::vector<BrowserRow> rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_STREQ(rows[0].name, "played here");
	EXPECT_EQ(rows[0].players_current, -1);

	// Once the list answers, the server is listed once, with its live data.
	status = 200;
	body = R"([{"players_current":4,"players_max":8,"name":"live","identifier":"orq://127.0.0.1:40077"}])";
	browser_update_downloads(1.0f + BROWSER_RETRY_SECONDS + 0.1f);
	EXPECT_TRUE(frames_until_settled(10.0f));
	rows = browser_shown_rows();
	ASSERT_EQ(rows.size(), 1u);
	EXPECT_STREQ(rows[0].name, "live");
	EXPECT_EQ(rows[0].players_current, 4);
}

// Joined under a host name, listed under its address: one row, the list's,
// whether the ping thread's lookup of the name comes before the list or
// after it.
TEST_F(ListServer, ServerRememberedUnderAHostNameIsListedOnce) {
	for(bool lookup_first : {true, false}) {
		SCOPED_TRACE(lookup_first ? "looked up before the list" : "looked up after the list");
		browser_forget_addresses();
		std::remove("recent.txt");
		browser_saved_load(); // no recent server of another test
		BrowserRow joined = {};
		snprintf(joined.identifier, sizeof(joined.identifier), "%s", "orq://localhost:40078");
		snprintf(joined.name, sizeof(joined.name), "%s", "played here");
		browser_remember(&joined);
		body = R"([{"players_current":4,"players_max":8,"name":"live","identifier":"orq://127.0.0.1:40078",)"
		       R"("country":"DE"}])";
		hud_switch(&hud_browser);
		if(lookup_first)
			browser_on_ping_resolved("orq://localhost:40078", "127.0.0.1");
		EXPECT_TRUE(frames_until_settled(1.0f));
		if(!lookup_first)
			browser_on_ping_resolved("orq://localhost:40078", "127.0.0.1");
		std::vector<BrowserRow> rows = browser_shown_rows();
		ASSERT_EQ(rows.size(), 1u);
		EXPECT_STREQ(rows[0].name, "live");
		EXPECT_STREQ(rows[0].country, "DE");
		EXPECT_EQ(rows[0].players_current, 4);
		EXPECT_EQ(browser_server_count(), 1);
	}
	browser_forget_addresses();
}

TEST_F(ListServer, VersionNoticeShowsForAnyOtherVersionText) {
	struct {
		std::string served;
		int alert;
	} cases[] = {{CLIENT_VERSION, 0},
	             {std::string(CLIENT_VERSION) + "\n", 1},
	             {"v0.2.0", 1},
	             // The whole body counts, also past a zero byte.
	             {std::string(CLIENT_VERSION) + std::string("\0", 1) + "v0.2.0", 1},
	             {"", 1}};
	for(const auto& c : cases) {
		version = c.served;
		hud_switch(&hud_browser);
		frames_until_settled(1.0f);
		EXPECT_EQ(browser_version_alert, c.alert) << c.served;
	}
	EXPECT_GE(log.count("newest game version: v0.2.0"), 1);
}

// The version text comes from a server: the log gets its first bytes only,
// with control characters written out.
TEST_F(ListServer, VersionTextIsLoggedCutAndEscaped) {
	version = "v9\x1b[2J" + std::string(HTTP_BODY_LIMIT / 2, 'x');
	hud_switch(&hud_browser);
	frames_until_settled(1.0f);
	EXPECT_EQ(browser_version_alert, 1);
	std::string logged = "newest game version: v9\\x1B[2J" + std::string(LOG_SERVER_TEXT_MAX - 6, 'x') + "\n";
	EXPECT_EQ(log.count(logged), 1) << log.text().substr(0, 2000);
	EXPECT_EQ(log.count("\x1b"), 0);
}
