// The client's HTTP and ping modules against the real sandbox server on
// loopback: the list it serves fetched with http_get, its row pinged, and the
// sandbox found again through LAN discovery.
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../tools/sandbox_server/server.h"
#include "../network/http_servers.h"
#include "core/config.h"
#include "log_capture.h"
#include "network/http.h"
#include "network/network.h"
#include "ping/ping.h"

namespace {

// Guards the four variables below: the ping thread writes them through the callbacks while the
// test's thread waits.
std::mutex seen_lock;
std::condition_variable seen_changed;
std::vector<std::pair<std::string, PingLanServer>> lan_seen;
std::vector<std::pair<std::string, float>> pings_seen;
bool thread_finished;

// A non-null entry marks a LAN answer. A null one marks the timed answer of a listed server, and
// only then is the time kept.
void on_result(const PingLanServer* entry, float seconds, const char* identifier) {
	std::lock_guard<std::mutex> guard(seen_lock);
	if(entry)
		lan_seen.push_back({identifier, *entry});
	else
		pings_seen.push_back({identifier, seconds});
}

void on_finished() {
	std::lock_guard<std::mutex> guard(seen_lock);
	thread_finished = true;
	seen_changed.notify_all();
}

} // namespace

TEST(PingSandbox, ListedSandboxIsPingedAndFoundOnTheLan) {
	LogCapture log;
	log.quiet();
	settings_defaults(&settings);
	SandboxConfig config;
	config.lan = true;
	// With 0 the port is not fixed here, so the real one is asked for with sandbox_http_port once
	// the server runs.
	config.http_port = 0;
	config.name = "Ping sandbox";
	config.bots = 2;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	int port = sandbox_port(server);

	std::string list_url = "http://127.0.0.1:" + std::to_string(sandbox_http_port(server)) + "/serverlist.json";
	HttpRequest* list = http_get(list_url.c_str());
	ASSERT_EQ(http_wait(list), HTTP_COMPLETED);
	EXPECT_STREQ(list->content_type, "application/json");
	// Exceptions are turned off: a body that is not JSON gives a discarded value, which is_array()
	// refuses below, so the test fails instead of throwing.
	nlohmann::json rows = nlohmann::json::parse(list->response_data, nullptr, false);
	http_free(list);
	ASSERT_TRUE(rows.is_array() && rows.size() == 1u) << rows.dump();
	std::string identifier = rows[0]["identifier"];

	ping_init();
	char host[64];
	int listed_port = 0;
	ASSERT_TRUE(network_parse_address(identifier.c_str(), host, sizeof(host), &listed_port));
	// Queued before ping_begin, so the probe is already waiting when the thread starts.
	ping_poll(host, listed_port, identifier.c_str());
	ping_begin(on_finished, on_result);
	{
		// The block gives the lock back before ping_shutdown, which joins a thread whose callbacks
		// take the same lock.
		std::unique_lock<std::mutex> guard(seen_lock);
		ASSERT_TRUE(seen_changed.wait_for(guard, std::chrono::seconds(30), [] { return thread_finished; }));
	}
	// Once the thread is joined nothing writes the lists any more, so they are read below without
	// the lock.
	ping_shutdown();
	sandbox_stop(server);

	ASSERT_EQ(pings_seen.size(), 1u);
	EXPECT_EQ(pings_seen[0].first, identifier);
	EXPECT_GT(pings_seen[0].second, 0.0f);
	EXPECT_LT(pings_seen[0].second, PING_TIMEOUT);
	// Other sandboxes on this machine may answer the broadcast as well; ours
	// answers from its game port.
	std::string lan_identifier = "orq://16777343:" + std::to_string(port);
	int ours = 0;
	for(const auto& [id, entry] : lan_seen) {
		if(id != lan_identifier)
			continue;
		ours++;
		EXPECT_STREQ(entry.name, "Ping sandbox");
		EXPECT_STREQ(entry.map, "sandbox");
		EXPECT_STREQ(entry.game_mode, "ctf");
		// The two players are the two bots set in the config.
		EXPECT_EQ(entry.players_current, 2);
		EXPECT_EQ(entry.players_max, SANDBOX_PLAYERS);
		EXPECT_GT(entry.ping, 0);
	}
	EXPECT_EQ(ours, 1);
	EXPECT_EQ(log.count("Ping timeout on some server(s), retrying"), 0);
}
