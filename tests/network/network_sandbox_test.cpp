// The client against the sandbox server over real ENet on loopback: the map
// transfer and its cache, protocol fallback, the handshake replies, relayed
// actions and server-side disconnects.
#include <chrono>
#include <filesystem>
#include <functional>
#include <libdeflate.h>
#include <thread>

#include "../../tools/sandbox_server/server.h"
#include "connect_util.h"
#include "core/config.h"
#include "core/file.h"
#include "interface/hud.h"
#include "network_fixture.h"
#include "test_util.h"

namespace {

class NetworkSandbox : public testing::Test {
  protected:
	TempDir dir;
	SandboxServer* server = nullptr;
	// The screens are swapped for empty ones: their callbacks need a window,
	// and the tests only look at which one is current.
	Hud saved_browser = hud_browser, saved_play = hud_play;
	Hud* saved_current = hud_current;

	void SetUp() override {
		hud_browser = Hud{};
		hud_play = Hud{};
		network_test_reset();
		memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
		std::filesystem::create_directory("cache");
	}
	void TearDown() override {
		network_disconnect();
		if(server)
			sandbox_stop(server);
		network_test_reset();
		hud_browser = saved_browser;
		hud_play = saved_play;
		hud_current = saved_current;
	}
	void start(const SandboxConfig& config) {
		if(server)
			sandbox_stop(server);
		server = sandbox_start(config);
		ASSERT_NE(server, nullptr);
	}
	std::string address() const {
		return "orq://127.0.0.1:" + std::to_string(sandbox_port(server));
	}
	// Services the connection until done() holds; false after the time-out.
	bool pump_until(const std::function<bool()>& done, double seconds = 10.0) {
		auto start = std::chrono::steady_clock::now();
		while(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
			network_update();
			if(done())
				return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return false;
	}
	bool map_loaded() {
		return pump_until([] { return !network_downloading_map && gamestate.team_1.name[0]; });
	}
	std::vector<SandboxPacket> received_with_id(int id) {
		std::vector<SandboxPacket> out;
		for(const SandboxPacket& p : sandbox_received(server))
			if(p.data[0] == id)
				out.push_back(p);
		return out;
	}
	bool server_got(int id, size_t count = 1) {
		return pump_until([&] { return received_with_id(id).size() >= count; });
	}
};

// Colour k (from the top) of column (x, z) of a sandbox map with 'noise'
// colours per column, as the map stores it.
uint32_t image_color(const std::vector<uint8_t>& image, int noise, int x, int z, int k) {
	const uint8_t* c = image.data() + (size_t)(z * 512 + x) * (4 + 4 * noise) + 4 + 4 * k;
	return (uint32_t)c[2] | (uint32_t)c[1] << 8 | (uint32_t)c[0] << 16;
}

TEST_F(NetworkSandbox, LargeMapIsDownloadedCachedAndFoundOnTheNextVisit) {
	SandboxConfig config;
	config.map = sandbox_flat_map(30, 3, 7);
	// Slow enough that the transfer outlasts the second of pumping inside
	// network_connect.
	config.chunk_size = 2048;
	config.chunks_per_tick = 1;
	std::vector<uint8_t> stream = sandbox_compress(config.map);
	ASSERT_GT(stream.size(), (size_t)MAP_BUFFER_STEP) << "the map must need a second MiB";
	start(config);

	ASSERT_EQ(connect_now(address().c_str()), 1);
	int expected_kb = -1;
	bool saw_progress = false;
	ASSERT_TRUE(pump_until([&] {
		if(network_downloading_map) {
			expected_kb = map_download_expected / 1024;
			int received_kb = map_download_received / 1024;
			saw_progress |= received_kb > 0 && received_kb < expected_kb;
		}
		return !network_downloading_map && gamestate.team_1.name[0];
	}));
	EXPECT_EQ(expected_kb, (int)(stream.size() / 1024));
	EXPECT_TRUE(saw_progress) << "the loading screen shows the map arriving";
	EXPECT_STREQ(gamestate.team_1.name, "Blue");

	for(auto [x, z] : {std::pair{5, 7}, {511, 0}, {300, 511}}) {
		EXPECT_EQ(map_get(x, 30, z), image_color(config.map, 3, x, z, 0));
		EXPECT_EQ(map_get(x, 28, z), image_color(config.map, 3, x, z, 2));
		EXPECT_EQ(map_get(x, 31, z), AIR);
	}
	char cache[32];
	snprintf(cache, sizeof(cache), "cache/%08X.vxl", libdeflate_crc32(0, config.map.data(), config.map.size()));
	EXPECT_TRUE(file_exists(cache));
	ASSERT_EQ(received_with_id(31).size(), 1u);
	EXPECT_EQ(received_with_id(31)[0].data, std::vector<uint8_t>({31, 0}));

	network_disconnect();
	memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
	gamestate.team_1.name[0] = 0;
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	ASSERT_EQ(received_with_id(31).size(), 2u);
	EXPECT_EQ(received_with_id(31)[1].data, std::vector<uint8_t>({31, 1}));
	EXPECT_EQ(map_get(5, 30, 7), image_color(config.map, 3, 5, 7, 0));
}

TEST_F(NetworkSandbox, LittleEndianCrcServerIsFoundInTheCacheToo) {
	SandboxConfig config;
	config.map = sandbox_flat_map(25, 1, 1);
	config.crc_big_endian = false;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	network_disconnect();

	gamestate.team_1.name[0] = 0;
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	ASSERT_EQ(received_with_id(31).size(), 2u);
	EXPECT_EQ(received_with_id(31)[1].data, std::vector<uint8_t>({31, 1}));
}

TEST_F(NetworkSandbox, CorruptStreamLeavesThePreviousMap) {
	SandboxConfig good;
	good.map = sandbox_flat_map(20, 1, 1);
	start(good);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	uint32_t before = map_get(9, 20, 9);
	ASSERT_NE(before, AIR);
	network_disconnect();

	SandboxConfig bad;
	bad.map = sandbox_flat_map(40, 1, 1);
	bad.map_stream_override = std::vector<uint8_t>(20000, 0x5A);
	start(bad);
	gamestate.team_1.name[0] = 0;
	LogCapture log;
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	EXPECT_TRUE(log.has("not a complete zlib stream")) << log.text();
	EXPECT_EQ(map_get(9, 20, 9), before);
	EXPECT_EQ(map_get(9, 40, 9), AIR);
	EXPECT_EQ(network_connected, 1);
}

TEST_F(NetworkSandbox, ServerRefusingVersion3IsJoinedWithVersion4) {
	SandboxConfig config;
	config.refuse_version = PROTOCOL_VERSION_FIRST;
	start(config);
	LogCapture log;
	ASSERT_EQ(connect_now(address().c_str()), 1);
	EXPECT_EQ(sandbox_versions(server), std::vector<int>({3, 4}));
	EXPECT_STREQ(chat_notice_text, "Wrong protocol");
	EXPECT_TRUE(log.has("server disconnected! reason: Wrong protocol")) << log.text();
	EXPECT_EQ(network_connected, 1);
	EXPECT_TRUE(map_loaded());
}

TEST_F(NetworkSandbox, NoServerMeansNoResponse) {
	SandboxConfig config;
	start(config);
	std::string nobody = address();
	sandbox_stop(server);
	server = nullptr;
	EXPECT_EQ(connect_now(nobody.c_str()), 0);
	EXPECT_STREQ(chat_notice_text, "No response");
	EXPECT_EQ(network_connected, 0);
}

TEST_F(NetworkSandbox, HandshakeRepliesAndUnknownIdsKeepTheConnection) {
	SandboxConfig config;
	start(config);
	LogCapture joined;
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	// The server's list of extensions is no fault: said once, at INFO.
	EXPECT_EQ(joined.count("Server offers protocol extensions; none are used"), 1) << joined.text();
	EXPECT_EQ(joined.count("ERROR"), 0) << joined.text();
	ASSERT_TRUE(server_got(34));
	std::vector<uint8_t> version = received_with_id(34)[0].data;
	EXPECT_EQ(version.size(), 23u);
	EXPECT_EQ(std::string(version.begin() + 5, version.end()), "Tellurin (Windows)");

	ASSERT_TRUE(server_got(32));
	EXPECT_EQ(received_with_id(32)[0].data, std::vector<uint8_t>({32, 'e', 'c', 'h', 'o'}));

	LogCapture log;
	sandbox_inject(server, -1, {200, 1, 2, 3});
	sandbox_inject(server, -1, {PACKET_ID_EXTENSIONS, 1, 192, 1});
	sandbox_inject(server, -1, {PACKET_ID_ECHO_REQUEST, 9, 8, 7});
	ASSERT_TRUE(server_got(32, 2));
	EXPECT_EQ(received_with_id(32)[1].data, std::vector<uint8_t>({32, 9, 8, 7}));
	EXPECT_TRUE(log.has("Invalid packet id 200, length: 3")) << log.text();
	EXPECT_EQ(log.count("extensions"), 0) << "once per connection\n" << log.text();
	EXPECT_EQ(network_connected, 1);
}

// Servers list the players already there before the state packet: they are
// added silently, and only a player who comes later is announced.
TEST_F(NetworkSandbox, PlayersAlreadyThereAreNotAnnounced) {
	SandboxConfig config;
	config.bots = 2;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	for(int id : {SANDBOX_PEERS, SANDBOX_PEERS + 1}) {
		EXPECT_TRUE(players[id].is_connected) << id;
		EXPECT_NE(players[id].name[0], 0) << id;
	}
	for(int i = 0; i < CHAT_LINES; i++)
		EXPECT_EQ(strstr(chat[0][i], "joined"), nullptr) << chat[0][i];

	sandbox_inject(server, -1,
	               Bytes().u8(PacketPlayerJoin::id).u8(40).u8(0).u8(0).u8(2).u32(0).u8(0).u8(0).u8(0).text("Later"));
	ASSERT_TRUE(pump_until([] { return players[40].is_connected; }));
	EXPECT_STREQ(chat[0][1], "Later joined the Blue team");
}

// A server that stops answering is given up by ENet after its time-out: the
// notice says so, where it once said "Unknown".
TEST_F(NetworkSandbox, ServerThatStopsAnsweringIsReportedLost) {
	SandboxConfig config;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	hud_switch(&hud_play);
	network_set_peer_timeout(3000, 4000);
	LogCapture log;
	sandbox_go_silent(server);
	ASSERT_TRUE(pump_until([] { return network_connected == 0; }, 20.0));
	EXPECT_STREQ(chat_notice_text, "Connection lost: the server stopped answering");
	EXPECT_TRUE(log.has("Connection lost: the server stopped answering")) << log.text();
	EXPECT_EQ(hud_current, &hud_browser);
}

TEST_F(NetworkSandbox, JoinSpawnsAndActionsComeBackFromTheServer) {
	SandboxConfig config;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	snprintf(settings.name, sizeof(settings.name), "Tester");
	network_send_join(0, 1);
	ASSERT_TRUE(pump_until([] { return network_in_game == 1; }));
	players[own_id].color = {200, 100, 50};
	EXPECT_STREQ(players[own_id].name, "Tester");
	EXPECT_EQ(players[own_id].gun, 1);
	EXPECT_EQ(camera_mode, CAMERA_FIRST_PERSON);

	network_send_color();
	network_send_block_action(0, 100, 40, 100);
	ASSERT_TRUE(pump_until([] { return map_get(100, 40, 100) != AIR; }));
	EXPECT_EQ(map_get(100, 40, 100), 200u | 100u << 8 | 50u << 16);
	EXPECT_EQ(sandbox_block(server, 100, 40, 100), (int64_t)(200u | 100u << 8 | 50u << 16));

	network_send_chat(0, "hello");
	ASSERT_TRUE(pump_until([] { return strcmp(chat[0][1], "Tester (Blue): hello") == 0; })) << chat[0][1];

	// The periodic part reports what the player holds.
	ASSERT_TRUE(server_got(7));
	EXPECT_EQ(received_with_id(7)[0].data[2], TOOL_GUN);
}

TEST_F(NetworkSandbox, ServersOwnReasonIsShownWhenItCloses) {
	SandboxConfig config;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());
	hud_switch(&hud_play);

	std::vector<uint8_t> reason = Bytes().u8(17).u8(255).u8(2).text("Map rotation");
	sandbox_inject(server, -1, reason);
	ASSERT_TRUE(pump_until([] { return disconnect_reason[0] != 0; }));
	sandbox_kick(server, own_id, 7);
	ASSERT_TRUE(pump_until([] { return network_connected == 0; }));
	EXPECT_STREQ(chat_notice_text, "Map rotation");
	EXPECT_FLOAT_EQ(chat_notice_duration, 10.0f);
	EXPECT_EQ(hud_current, &hud_browser);
	EXPECT_EQ(network_in_game, 0);
	EXPECT_EQ(network_update(), 1) << "nothing to do once closed";
}

// A server that drops the client halfway through a map leaves no transfer
// behind: the next connection would otherwise start out "downloading".
TEST_F(NetworkSandbox, DropDuringAMapTransferEndsTheTransfer) {
	SandboxConfig config;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	ASSERT_TRUE(map_loaded());

	sandbox_inject(server, -1, Bytes().u8(18).u32(524288));
	ASSERT_TRUE(pump_until([] { return network_downloading_map == 1; }));
	ASSERT_NE(map_download_buffer, nullptr);
	sandbox_kick(server, own_id, 7);
	ASSERT_TRUE(pump_until([] { return network_connected == 0; }));
	EXPECT_EQ(network_downloading_map, 0);
	EXPECT_EQ(map_download_buffer, nullptr);
	EXPECT_EQ(network_in_game, 0);
}

TEST_F(NetworkSandbox, StatisticsStartAtZeroAndRollEverySecond) {
	ClockRunning clock;
	REQUIRE_CLOCK(clock);
	for(NetworkStat& stat : network_stats)
		stat = {99, 99, 99};
	SandboxConfig config;
	start(config);
	ASSERT_EQ(connect_now(address().c_str()), 1);
	pump_until([] { return false; }, 1.3);

	// About 2.3 s since the attempt began: two complete seconds, the rest zero.
	int incoming = network_stats[1].incoming + network_stats[2].incoming;
	int outgoing = network_stats[1].outgoing + network_stats[2].outgoing;
	EXPECT_GT(incoming, 0);
	EXPECT_GE(outgoing, 2 + 23 + 5) << "PacketMapCached, PacketVersionInfo and the echo, id bytes counted";
	for(int i = 3; i < NETWORK_STATS_COUNT; i++) {
		EXPECT_EQ(network_stats[i].incoming, 0) << i;
		EXPECT_EQ(network_stats[i].outgoing, 0) << i;
		EXPECT_EQ(network_stats[i].ping, 0) << i;
	}
}

} // namespace
