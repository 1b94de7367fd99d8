// Connecting as a state the frame advances: against a port that never
// answers every frame stays short and both protocol versions are tried on
// sockets of their own; a connect can be given up; a server's game state ends
// the wait for a refusal; a host name is looked up aside.
#include <chrono>
#include <thread>

#include "../../tools/sandbox_server/server.h"
#include "connect_util.h"
#include "network_fixture.h"

namespace {

// What the connect reported through its hook, while the test runs.
struct ResultCapture {
	static inline std::vector<int>* sink = nullptr;
	std::vector<int> results;
	NetworkHooks saved = network_hooks;
	ResultCapture() {
		sink = &results;
		network_hooks.connect_result = [](int ok) { sink->push_back(ok); };
	}
	~ResultCapture() {
		network_hooks = saved;
		sink = nullptr;
	}
};

class NetworkConnect : public testing::Test {
  protected:
	void SetUp() override {
		network_test_reset();
	}
	void TearDown() override {
		network_disconnect();
		network_test_reset();
	}
	// Frames of the network until the connect ends or the time is up; the
	// longest single frame, in seconds.
	static double frames_until_done(double seconds) {
		double longest = 0.0;
		auto start = std::chrono::steady_clock::now();
		while(network_connect_pending() &&
		      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
			auto before = std::chrono::steady_clock::now();
			network_update();
			longest =
			    std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
		return longest;
	}
};

TEST_F(NetworkConnect, SilentPortNeverHoldsAFrameAndTriesBothVersions) {
	SilentPort silent;
	ResultCapture results;
	ASSERT_EQ(network_connect(silent.address().c_str()), 1);
	EXPECT_TRUE(network_connect_pending());
	EXPECT_EQ(network_connect_address(), silent.address());
	double longest = frames_until_done(20.0);
	EXPECT_FALSE(network_connect_pending());
	EXPECT_LT(longest, 0.05) << "a frame waited on the connect";
	EXPECT_EQ(results.results, std::vector<int>{0});
	EXPECT_EQ(network_connected, 0);
	EXPECT_STREQ(chat_notice_text, "No response");
	EXPECT_EQ(silent.senders().size(), 2u) << "the second version comes from a socket of its own";
}

TEST_F(NetworkConnect, GivingUpEndsTheConnectAtOnceAndSaysSo) {
	SilentPort silent;
	ResultCapture results;
	ASSERT_EQ(network_connect(silent.address().c_str()), 1);
	frames_until_done(0.2);
	network_connect_cancel();
	EXPECT_FALSE(network_connect_pending());
	EXPECT_EQ(results.results, std::vector<int>{-1});
	frames_until_done(3.0);
	EXPECT_EQ(chat_notice_text[0], 0) << "no attempt runs on to say it had no answer";
	EXPECT_EQ(network_connected, 0);

	// A new connect gives up the one under way.
	ASSERT_EQ(network_connect(silent.address().c_str()), 1);
	ASSERT_EQ(network_connect(silent.address().c_str()), 1);
	EXPECT_EQ(results.results, (std::vector<int>{-1, -1}));
	network_connect_cancel();
}

TEST_F(NetworkConnect, GameStateEndsTheWaitAndANameIsLookedUpAside) {
	SandboxConfig config;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	TempDir dir;
	ResultCapture results;
	// "localhost" is a name: it goes through the lookup.
	std::string address = "orq://localhost:" + std::to_string(sandbox_port(server));
	ASSERT_EQ(network_connect(address.c_str()), 1);
	frames_until_done(15.0);
	EXPECT_EQ(results.results, std::vector<int>{1});
	EXPECT_EQ(network_connected, 1);
	EXPECT_NE(gamestate.team_1.name[0], 0) << "made once the game state was in";
	network_disconnect();
	EXPECT_EQ(network_connected, 0);
	sandbox_stop(server);
}

} // namespace
