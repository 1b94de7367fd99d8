// The ping thread against UDP peers on loopback: round-trip times, retries
// and time-outs, LAN discovery, and the thread's life (start, stop, join)
// while the main thread keeps calling in. Every test here runs the thread,
// which broadcasts to the fixed LAN ports: CTest runs them one at a time.
#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "core/config.h"
#include "log_capture.h"
#include "ping/ping.h"
#include "ping_responders.h"

namespace {

struct Reported {
	bool lan;
	PingLanServer server;
	float seconds;
	std::string identifier;
};

// What the callbacks received, from the ping thread.
std::mutex reported_lock;
std::condition_variable reported_changed;
std::vector<Reported> reported;
int finished_calls;

void on_result(const PingLanServer* entry, float seconds, const char* identifier) {
	std::lock_guard<std::mutex> guard(reported_lock);
	Reported r{};
	r.lan = entry != nullptr;
	if(entry)
		r.server = *entry;
	r.seconds = seconds;
	r.identifier = identifier ? identifier : "";
	reported.push_back(r);
	reported_changed.notify_all();
}

// Names looked up, as "identifier host:port" (host dotted).
std::vector<std::string> looked_up;

void on_resolved(const char* identifier, uint32_t host, uint16_t port) {
	char address[16];
	inet_ntop(AF_INET, &host, address, sizeof(address));
	std::lock_guard<std::mutex> guard(reported_lock);
	looked_up.push_back(std::string(identifier) + " " + address + ":" + std::to_string(port));
}

void on_finished() {
	std::lock_guard<std::mutex> guard(reported_lock);
	finished_calls++;
	reported_changed.notify_all();
}

struct PingTest : ::testing::Test {
	LogCapture log;
	PingResolver system_resolver = ping_resolver;
	void SetUp() override {
		log.quiet();
		settings_defaults(&settings);
		reported.clear();
		looked_up.clear();
		finished_calls = 0;
		ping_init();
	}
	void TearDown() override {
		ping_shutdown();
		// A thread handed off inside a lookup ends by itself; none is left
		// for the next test.
		for(int i = 0; i < 30000 && ping_threads_alive() > 0; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_EQ(ping_threads_alive(), 0);
		ping_resolver = system_resolver;
	}
	// Waits (with a safety limit far above any expected time) until the
	// thread has called the finished callback count times.
	bool wait_finished(int count = 1, double limit = 30.0) {
		std::unique_lock<std::mutex> guard(reported_lock);
		return reported_changed.wait_for(guard, std::chrono::duration<double>(limit),
		                                 [&] { return finished_calls >= count; });
	}
	// Results of listed servers, and LAN results from one LAN port only: other
	// LAN servers on this machine may answer the broadcast too.
	std::vector<Reported> results(int lan_port = 0) {
		std::lock_guard<std::mutex> guard(reported_lock);
		std::vector<Reported> out;
		std::string lan_suffix = ":" + std::to_string(lan_port);
		for(const Reported& r : reported) {
			const std::string& id = r.identifier;
			bool ours = id.size() > lan_suffix.size() &&
			            !id.compare(id.size() - lan_suffix.size(), std::string::npos, lan_suffix);
			if(!r.lan || (lan_port && ours))
				out.push_back(r);
		}
		return out;
	}
};

// Runs f on another thread and tells whether it returned within the limit:
// a call that waits for a lock the ping thread never lets go does not.
template <typename F> bool returns_soon(F f, double limit = 10.0) {
	auto done = std::async(std::launch::async, f);
	return done.wait_for(std::chrono::duration<double>(limit)) == std::future_status::ready;
}

} // namespace

TEST_F(PingTest, AnswersEndTheProbeAndOnlyHiGivesATime) {
	struct Case {
		std::string reply;
		bool timed;
	};
	const Case cases[] = {{"HI", true}, {std::string("HI\0rest", 7), true}, {"HIX", false}, {"NO", false}};
	std::vector<std::unique_ptr<PingResponder>> servers;
	for(const Case& c : cases) {
		servers.push_back(std::make_unique<PingResponder>(c.reply, 0.05));
		ping_poll("127.0.0.1", servers.back()->port, servers.back()->identifier().c_str());
	}
	double start = test_seconds();
	ping_begin(on_finished, on_result);
	ASSERT_TRUE(wait_finished());
	double took = test_seconds() - start;
	std::vector<Reported> got = results();
	for(size_t i = 0; i < servers.size(); i++) {
		SCOPED_TRACE(i);
		EXPECT_EQ(servers[i]->probes().size(), 1u);
		auto it = std::find_if(got.begin(), got.end(),
		                       [&](const Reported& r) { return r.identifier == servers[i]->identifier(); });
		EXPECT_EQ(it != got.end(), cases[i].timed);
		if(it != got.end()) {
			EXPECT_FALSE(it->lan);
			EXPECT_GE(it->seconds, 0.05f);
			EXPECT_LT(it->seconds, took);
		}
	}
	EXPECT_EQ(got.size(), 2u);
	// Every probe was answered: no retry. The thread logs its end after the
	// finished callback; joining it makes sure the line is there.
	ping_shutdown();
	EXPECT_EQ(log.count("Ping timeout on some server(s), retrying"), 0);
	EXPECT_EQ(log.count("Ping thread stopped"), 1);
}

TEST_F(PingTest, SilentServerIsProbedFourTimesAndDropped) {
	PingResponder silent("");
	ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	ASSERT_TRUE(wait_finished());
	std::vector<double> probes = silent.probes();
	ASSERT_EQ(probes.size(), (size_t)1 + PING_RETRIES);
	for(size_t i = 1; i < probes.size(); i++) {
		SCOPED_TRACE(i);
		// Arrival times here carry the loopback's and the scheduler's jitter.
		EXPECT_GE(probes[i] - probes[i - 1], PING_TIMEOUT - 0.05);
		EXPECT_LT(probes[i] - probes[i - 1], PING_TIMEOUT + 1.0);
	}
	EXPECT_EQ(log.count("Ping timeout on some server(s), retrying"), PING_RETRIES);
	EXPECT_TRUE(results().empty());
}

// Names are resolved on the ping thread with the lock released: the main
// thread goes on queueing probes while a resolver is stuck.
TEST_F(PingTest, NamesResolveOnThePingThreadWithoutTheLock) {
	static std::promise<void> release;
	static std::promise<std::thread::id> entered;
	release = std::promise<void>();
	entered = std::promise<std::thread::id>();
	ping_resolver = [](const char* name, uint32_t* host) {
		entered.set_value(std::this_thread::get_id());
		release.get_future().wait();
		*host = htonl(INADDR_LOOPBACK);
		return !strcmp(name, "listed.test");
	};
	PingResponder named("HI");
	PingResponder numeric("HI");
	ping_poll("listed.test", named.port, "orq://listed.test");
	ping_begin(on_finished, on_result, on_resolved);
	std::thread::id resolver_thread = entered.get_future().get();
	EXPECT_NE(resolver_thread, std::this_thread::get_id());
	EXPECT_TRUE(returns_soon([&] { ping_poll("127.0.0.1", numeric.port, numeric.identifier().c_str()); }));
	release.set_value();
	ASSERT_TRUE(wait_finished());
	std::vector<Reported> got = results();
	ASSERT_EQ(got.size(), 2u);
	EXPECT_TRUE(got[0].identifier == "orq://listed.test" || got[1].identifier == "orq://listed.test");
	// What the name was found to be is reported, so that the browser can
	// tell it is the server it lists under its address; a dotted address
	// needs no lookup and is not reported.
	{
		std::lock_guard<std::mutex> guard(reported_lock);
		EXPECT_EQ(looked_up, (std::vector<std::string>{"orq://listed.test 127.0.0.1:" + std::to_string(named.port)}));
	}
	ping_resolver = [](const char*, uint32_t*) { return false; };
	ping_poll("unknown.test", 1, "orq://unknown.test");
	ping_begin(on_finished, on_result, on_resolved);
	ASSERT_TRUE(wait_finished(2));
	EXPECT_EQ(log.count("Ping: cannot resolve unknown.test"), 1);
	EXPECT_EQ(results().size(), 2u);
	std::lock_guard<std::mutex> guard(reported_lock);
	EXPECT_EQ(looked_up.size(), 1u) << "a failed lookup reports nothing";
}

namespace {

// A resolver that holds every lookup until the test lets it go (or a safety
// limit far above any test passes), then fails it.
std::mutex slow_lock;
std::condition_variable slow_changed;
int slow_entered;
bool slow_released;

bool slow_resolver(const char*, uint32_t*) {
	std::unique_lock<std::mutex> guard(slow_lock);
	slow_entered++;
	slow_changed.notify_all();
	slow_changed.wait_for(guard, std::chrono::seconds(60), [] { return slow_released; });
	return false;
}

void slow_reset() {
	std::lock_guard<std::mutex> guard(slow_lock);
	slow_entered = 0;
	slow_released = false;
}

void slow_wait_entered() {
	std::unique_lock<std::mutex> guard(slow_lock);
	slow_changed.wait_for(guard, std::chrono::seconds(30), [] { return slow_entered > 0; });
}

void slow_release() {
	std::lock_guard<std::mutex> guard(slow_lock);
	slow_released = true;
	slow_changed.notify_all();
}

// Runs f on another thread and tells whether it returned while the lookup
// was still held; the lookup is let go either way, so f always ends.
template <typename F> bool returns_during_lookup(F f) {
	auto done = std::async(std::launch::async, f);
	bool soon = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
	slow_release();
	done.get();
	return soon;
}

} // namespace

// A restart or a shutdown while the thread sits in a lookup hands that
// thread off instead of waiting for it: once the lookup returns, the thread
// ends on its own without a callback, a log line or a probe, and the run
// that replaced it goes on alone.
TEST_F(PingTest, RestartAndShutdownNeverWaitOnALookup) {
	slow_reset();
	ping_resolver = slow_resolver;
	PingResponder server("HI");
	ping_poll("slow.test", 1, "orq://slow.test:1");
	ping_begin(on_finished, on_result);
	slow_wait_entered();
	ping_end();
	ping_poll("127.0.0.1", server.port, server.identifier().c_str());
	EXPECT_TRUE(returns_during_lookup([] { ping_begin(on_finished, on_result); }));
	ASSERT_TRUE(wait_finished());
	while(ping_threads_alive() > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	std::vector<Reported> got = results();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].identifier, server.identifier());
	EXPECT_EQ(finished_calls, 1) << "the thread handed off reports nothing";
	EXPECT_EQ(log.count("Ping: cannot resolve"), 0);
	EXPECT_EQ(log.count("Ping thread stopped"), 1);

	slow_reset();
	ping_poll("slow.test", 1, "orq://slow.test:1");
	ping_begin(on_finished, on_result);
	slow_wait_entered();
	EXPECT_TRUE(returns_during_lookup([] { ping_shutdown(); }));
	while(ping_threads_alive() > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(finished_calls, 1);
	EXPECT_EQ(log.count("Ping: cannot resolve"), 0);
	EXPECT_EQ(server.probes().size(), 1u);
}

TEST_F(PingTest, StartingAgainHandsTheRunningThreadOff) {
	PingResponder silent("");
	ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	while(silent.probes().empty())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	// The first thread ends at its next round, long before its probe's
	// retries were due, and without calling back: the second one carries
	// on with both probes.
	while(ping_threads_alive() > 1)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(finished_calls, 0);
	EXPECT_EQ(log.count("Ping thread stopped"), 0);
	ping_end();
	ASSERT_TRUE(wait_finished(1));
	while(ping_threads_alive() > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(finished_calls, 1);
	EXPECT_EQ(log.count("Ping thread stopped"), 1);
}

TEST_F(PingTest, ShutdownStopsTheThreadBeforeClosing) {
	PingResponder silent("");
	ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	while(silent.probes().empty())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ping_shutdown();
	EXPECT_EQ(finished_calls, 1);
	EXPECT_EQ(log.count("Ping thread stopped"), 1);
	// Closed: nothing starts until the next ping_init.
	ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	EXPECT_EQ(finished_calls, 1);
	EXPECT_EQ(silent.probes().size(), 1u);
}

// Datagrams that keep arriving faster than they are read must not keep the
// lock from the main thread.
TEST_F(PingTest, FloodOfDatagramsLetsTheMainThreadIn) {
	PingResponder silent("");
	// Many pending probes make every stray datagram cost a search, so the
	// flood outpaces the reading.
	for(int i = 0; i < 20000; i++)
		ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
	ping_begin(on_finished, on_result);
	while(silent.probes().empty())
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	sockaddr_in target = silent.client_address();
	std::atomic<bool> flooding{true};
	std::atomic<bool> gave_up{false};
	std::vector<std::thread> flooders;
	for(int i = 0; i < 4; i++) {
		flooders.emplace_back([&] {
			int fd = udp_socket_bound("127.0.0.1", 0);
			double until = test_seconds() + 10.0;
			while(flooding) {
				sendto(fd, "junk", 4, 0, (const sockaddr*)&target, sizeof(target));
				if(test_seconds() > until) {
					gave_up = true;
					break;
				}
			}
			close(fd);
		});
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	for(int i = 0; i < 20; i++) {
		ping_poll("127.0.0.1", silent.port, silent.identifier().c_str());
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	ping_end();
	flooding = false;
	for(std::thread& t : flooders)
		t.join();
	EXPECT_FALSE(gave_up) << "the main thread waited for the flood to end";
	ASSERT_TRUE(wait_finished());
}

// LAN discovery on a fixed LAN port, with no listed server probed: the
// answers are heard, read at most PING_REPLY_MAX bytes long, and a server
// answering twice keeps one identifier.
TEST_F(PingTest, LanServersAreListedFromTheirAnswers) {
	std::string exact(PING_REPLY_MAX + 1, ' ');
	std::string fits(PING_REPLY_MAX, ' ');
	const char object[] = "{\"name\":\"fits\"}";
	exact.replace(0, strlen(object), object);
	fits.replace(0, strlen(object), object);
	std::string long_name = "{\"name\":\"" + std::string(40, 'n') + "\",\"map\":\"" + std::string(30, 'm') +
	                        "\",\"game_mode\":\"capture the flag\",\"players_current\":3,\"players_max\":32}";
	LanResponder lan(32885,
	                 {exact, fits, "not json", "[1,2]",
	                  "{\"name\":\"Sandbox\",\"map\":\"hills\",\"game_mode\":\"ctf\",\"players_current\":2,"
	                  "\"players_max\":32}",
	                  long_name},
	                 0.03);
	ASSERT_TRUE(lan.ready()) << "LAN port 32885 is taken";
	double start = test_seconds();
	ping_begin(on_finished, on_result);
	ASSERT_TRUE(wait_finished());
	double took = test_seconds() - start;
	EXPECT_GE(lan.broadcasts, 1); // others on this machine may ask as well
	std::vector<Reported> got = results(32885);
	ASSERT_EQ(got.size(), 3u);
	const char* identifier = "orq://16777343:32885"; // 127.0.0.1, lowest byte first
	for(const Reported& r : got) {
		EXPECT_TRUE(r.lan);
		EXPECT_EQ(r.identifier, identifier);
		EXPECT_STREQ(r.server.identifier, identifier);
		EXPECT_GE(r.seconds, 0.03f);
		EXPECT_LT(r.seconds, took);
		EXPECT_NEAR(r.server.ping, r.seconds * 1000.0, 1.0);
		EXPECT_GE(r.server.ping, 30);
	}
	EXPECT_STREQ(got[0].server.name, "fits");
	EXPECT_STREQ(got[1].server.name, "Sandbox");
	EXPECT_STREQ(got[1].server.map, "hills");
	EXPECT_STREQ(got[1].server.game_mode, "ctf");
	EXPECT_EQ(got[1].server.players_current, 2);
	EXPECT_EQ(got[1].server.players_max, 32);
	EXPECT_EQ(std::string(got[2].server.name), std::string(31, 'n'));
	EXPECT_EQ(std::string(got[2].server.map), std::string(20, 'm'));
	EXPECT_STREQ(got[2].server.game_mode, "capture th");
	EXPECT_EQ(got[2].server.players_current, 3);
}

TEST_F(PingTest, LanBroadcastGoesToTheSetAddress) {
	LanResponder lan(32880, {"{\"name\":\"first port\"}"});
	ASSERT_TRUE(lan.ready()) << "LAN port 32880 is taken";
	snprintf(settings.lan_broadcast, sizeof(settings.lan_broadcast), "%s", "127.0.0.1");
	ping_begin(on_finished, on_result);
	ASSERT_TRUE(wait_finished());
	// Sent to 127.0.0.1, the broadcast never reaches a socket listening on
	// 127.255.255.255, so no answer comes back. (The responder's count of
	// requests says nothing here: other programs on this machine may be
	// looking for LAN servers too.)
	EXPECT_TRUE(results(32880).empty());
	settings_defaults(&settings);
	EXPECT_STREQ(settings.lan_broadcast, "127.255.255.255");
	ping_begin(on_finished, on_result);
	ASSERT_TRUE(wait_finished(2));
	EXPECT_GE(lan.broadcasts, 1);
	ASSERT_EQ(results(32880).size(), 1u);
	EXPECT_STREQ(results(32880)[0].server.name, "first port");
}

// The reader on its own, as the fuzzer calls it.
TEST(LanReply, FieldsAreCutClampedAndTerminated) {
	struct Case {
		const char* name;
		std::string reply;
		bool accepted;
		int players_current;
		int players_max;
		const char* server_name;
	};
	const Case cases[] = {
	    {"plain", "{\"name\":\"a\",\"players_current\":1,\"players_max\":8}", true, 1, 8, "a"},
	    {"missing keys", "{}", true, 0, 0, ""},
	    {"wrong types", "{\"name\":5,\"players_current\":\"9\",\"players_max\":null}", true, 0, 0, ""},
	    {"fractions truncate", "{\"players_current\":2.9,\"players_max\":-1.5}", true, 2, -1, ""},
	    {"huge numbers clamp", "{\"players_current\":1e300,\"players_max\":-1e300}", true, INT_MAX, INT_MIN, ""},
	    {"zero inside a name", "{\"name\":\"ab\\u0000cd\"}", true, 0, 0, "ab"},
	    // Kept as the game's text, code page 437: an é is one byte there.
	    {"a name in code page 437", "{\"name\":\"" + std::string(30, 'x') + "\xc3\xa9\"}", true, 0, 0,
	     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\x82"},
	    {"cut after 31 bytes", "{\"name\":\"" + std::string(31, 'x') + "\xc3\xa9\"}", true, 0, 0,
	     "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
	    {"left out without a byte", "{\"name\":\"a\u0416b\\u263a\"}", true, 0, 0, "ab"},
	    {"array", "[{\"name\":\"a\"}]", false, 0, 0, ""},
	    {"truncated", "{\"name\":\"a\"", false, 0, 0, ""},
	    {"empty", "", false, 0, 0, ""},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.name);
		PingLanServer s;
		memset(&s, 0x55, sizeof(s));
		EXPECT_EQ(ping_lan_reply_read(c.reply.data(), c.reply.size(), htonl(0x0A000102), 32887, &s), c.accepted);
		EXPECT_EQ(s.players_current, c.players_current);
		EXPECT_EQ(s.players_max, c.players_max);
		EXPECT_STREQ(s.name, c.server_name);
		EXPECT_EQ(s.ping, 0);
		EXPECT_STREQ(s.identifier, c.accepted ? "orq://33619978:32887" : "");
	}
	// The host goes in as a signed 32-bit number: 10.0.0.200 is negative.
	PingLanServer s;
	ASSERT_TRUE(ping_lan_reply_read("{}", 2, htonl(0x0A0000C8), 32881, &s));
	EXPECT_STREQ(s.identifier, "orq://-939524086:32881");
}
