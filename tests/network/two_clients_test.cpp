// Two real clients in one game on the sandbox server, driven from the
// keyboard and mouse on an X server of their own: both join, what one of
// them says, where it walks and what the server digs reach the other side;
// and on a map made for it, each sees the other in his team colour, and
// what one of them shoots, digs, blows up and builds shows on the screens and
// in the logs.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <enet/enet.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/sandbox_server/server.h"
#include "core/file.h"
#include "network/network.h"
#include "process_util.h"
#include "sandbox_peer.h"
#include "test_util.h"
#include "world/map.h"

namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

// Everything a client wrote to its log files so far.
std::string client_log(const fs::path& dir) {
	std::string text;
	if(fs::exists(dir / "logs"))
		for(const auto& e : fs::directory_iterator(dir / "logs"))
			text += file_text(e.path());
	return text;
}

// Keys go to the focused window; a GLFW window takes the focus when it is
// shown, but the other one may have taken it since.
void keys_to(const std::string& window, const std::vector<std::string>& keys) {
	xdotool({"windowfocus", "--sync", window});
	for(const std::string& key : keys) {
		xdotool({"key", key});
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	}
}

// A bare connection that takes part in nothing and only looks at the world
// updates the server sends to everyone, serviced on its own thread.
struct Observer {
	SandboxPeer link;
	std::thread thread;
	std::atomic<bool> running{true};
	std::mutex lock;

	// It has the map already: the server skips the transfer.
	explicit Observer(int port) : link(port, true) {
		thread = std::thread([this] {
			while(running) {
				{
					std::lock_guard<std::mutex> guard(lock);
					link.service();
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
		});
	}
	~Observer() {
		running = false;
		thread.join();
	}
	// The latest world update entry for a player, if any carried it.
	bool entry(int player_id, PacketWorldUpdateEntry* out) {
		std::lock_guard<std::mutex> guard(lock);
		for(auto it = link.got.rbegin(); it != link.got.rend(); ++it)
			if((*it)[0] == PACKET_ID_WORLD_UPDATE &&
			   it->size() >= 1 + (size_t)(player_id + 1) * sizeof(PacketWorldUpdateEntry)) {
				memcpy(out, it->data() + 1 + player_id * sizeof(PacketWorldUpdateEntry), sizeof(*out));
				return true;
			}
		return false;
	}
	Observer(const Observer&) = delete;
	Observer& operator=(const Observer&) = delete;
};

// One real client in a working directory of its own, with the build's assets.
struct Client {
	std::string name;
	fs::path dir;
	BackgroundProcess process;
	std::string window;
	int id = -1; // the server's id for it

	std::string log() const {
		return client_log(dir);
	}
	std::string output() const {
		return file_text(dir / "client.out");
	}
};

void start_client(Client& c, const fs::path& root, const std::string& address, const std::string& settings = "") {
	c.dir = root / c.name;
	fs::create_directory(c.dir);
	for(const char* assets : {"png", "kv6", "wav", "fonts"}) {
		fs::path src = fs::path(TELLURIN_BUILD_DIR) / assets;
		if(fs::exists(src))
			fs::create_directory_symlink(src, c.dir / assets);
	}
	std::ofstream(c.dir / "config.ini") << "[client]\nshow_news = 0\nname = " << c.name << "\n" << settings;
	// The child keeps the working directory it is started in.
	fs::current_path(c.dir);
	c.process = start_process({client_path(), address}, (c.dir / "client.out").string());
	fs::current_path(root);
}

void stop_client(Client& c) {
	stop_process(c.process, 20.0);
}

// Packets of one kind the server received from one player.
std::vector<std::vector<uint8_t>> received(SandboxServer* server, int player_id, uint8_t packet_id) {
	std::vector<std::vector<uint8_t>> out;
	for(const SandboxPacket& p : sandbox_received(server))
		if(p.player_id == player_id && !p.data.empty() && p.data[0] == packet_id)
			out.push_back(p.data);
	return out;
}

// The id of a client that has just connected: the first one that asked
// about the map and is not known yet.
int newest_client(SandboxServer* server, const std::vector<int>& known) {
	for(const SandboxPacket& p : sandbox_received(server))
		if(!p.data.empty() && p.data[0] == PacketMapCached::id &&
		   std::find(known.begin(), known.end(), p.player_id) == known.end())
			return p.player_id;
	return -1;
}

PacketPositionData last_position(SandboxServer* server, int player_id) {
	PacketPositionData p{0.0f, 0.0f, 0.0f};
	std::vector<std::vector<uint8_t>> all = received(server, player_id, PacketPositionData::id);
	if(!all.empty() && all.back().size() >= 1 + sizeof(p))
		memcpy(&p, all.back().data() + 1, sizeof(p));
	return p;
}

size_t position_count(SandboxServer* server, int player_id) {
	return received(server, player_id, PacketPositionData::id).size();
}

template <typename T> std::vector<uint8_t> packet_of(const T& record) {
	std::vector<uint8_t> out(1 + sizeof(T));
	out[0] = T::id;
	memcpy(out.data() + 1, &record, sizeof(T));
	return out;
}

// Connects a client, waits until the game state has opened its team menu
// (it answers the version request that follows the state), then picks the
// team and the first weapon.
void join(Client& c, SandboxServer* server, const fs::path& root, const std::vector<int>& known,
          const std::string& team_key, const std::string& settings = "") {
	std::vector<std::string> before = client_windows();
	start_client(c, root, "-orq://127.0.0.1:" + std::to_string(sandbox_port(server)), settings);
	ASSERT_TRUE(wait_until(
	    [&] {
		    for(const std::string& w : client_windows())
			    if(std::find(before.begin(), before.end(), w) == before.end())
				    c.window = w;
		    return !c.window.empty();
	    },
	    30.0))
	    << c.name << "'s window did not appear\n"
	    << c.output();
	ASSERT_TRUE(wait_until(
	    [&] {
		    c.id = newest_client(server, known);
		    return c.id >= 0 && !received(server, c.id, PacketVersionInfo::id).empty();
	    },
	    40.0))
	    << c.name << " did not get the map and the game state\n"
	    << c.log();
	keys_to(c.window, {team_key, "1"});
	ASSERT_TRUE(wait_until([&] { return !received(server, c.id, PacketPlayerJoin::id).empty(); }, 20.0))
	    << c.name << " did not join\n"
	    << c.log();
}

// Alice and Bob on a sandbox server of their own; whichever way the test
// ends, the clients go first, then the server.
struct TwoPlayers {
	SandboxServer* server;
	Client alice, bob;

	explicit TwoPlayers(const SandboxConfig& config) : server(sandbox_start(config)) {
		alice.name = "Alice";
		bob.name = "Bob";
	}
	~TwoPlayers() {
		stop_client(alice);
		stop_client(bob);
		if(server)
			sandbox_stop(server);
	}
};

TEST(TwoClients, JoinChatWalkAndDigReachTheOtherPlayer) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir;
	fs::path root = fs::current_path();
	ProcessResult generated = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(generated.status, 0) << generated.output;

	SandboxConfig config;
	size_t length = 0;
	uint8_t* map = (uint8_t*)file_load("map.vxl", &length);
	ASSERT_NE(map, nullptr);
	config.map.assign(map, map + length);
	free(map);
	// Alice plays for the first team, Bob for the second: the second team's
	// spawn is on land, where digging under him lets him fall.
	TwoPlayers game(config);
	ASSERT_NE(game.server, nullptr);
	SandboxServer* server = game.server;
	Client &alice = game.alice, &bob = game.bob;
	Observer observer(sandbox_port(server));

	int observer_id = -1;
	ASSERT_TRUE(wait_until([&] { return (observer_id = newest_client(server, {})) >= 0; }, 10.0));

	join(alice, server, root, {observer_id}, "1");
	if(HasFatalFailure())
		return;
	join(bob, server, root, {observer_id, alice.id}, "2");
	if(HasFatalFailure())
		return;

	// Both joins carry the chosen team, the first weapon and the name.
	for(const Client* c : {&alice, &bob}) {
		std::vector<uint8_t> j = received(server, c->id, PacketPlayerJoin::id).front();
		ASSERT_GT(j.size(), 1 + sizeof(PacketPlayerJoin));
		EXPECT_EQ(j[2], c == &alice ? 0 : 1) << c->name << "'s team";
		EXPECT_EQ(j[3], 0) << c->name << "'s weapon (key 1: the first one)";
		EXPECT_EQ(std::string((const char*)j.data() + 1 + sizeof(PacketPlayerJoin)), c->name);
	}
	// Alice sees Bob come; Bob finds Alice there, listed before his game
	// state, and no line announces her.
	EXPECT_TRUE(wait_until([&] { return alice.log().find("Bob joined the Green team") != std::string::npos; }, 10.0))
	    << alice.log();
	EXPECT_EQ(bob.log().find("Alice joined"), std::string::npos) << bob.log();

	// A line Alice types reaches Bob's message log.
	keys_to(alice.window, {"t"});
	xdotool({"type", "--delay", "40", "meet at the bridge"});
	keys_to(alice.window, {"Return"});
	EXPECT_TRUE(
	    wait_until([&] { return bob.log().find("Alice (Blue): meet at the bridge") != std::string::npos; }, 15.0))
	    << "Bob's log:\n"
	    << bob.log() << "\nAlice's log:\n"
	    << alice.log();

	// Alice walks: her client reports new positions, and the server's world
	// updates carry them to everyone else.
	ASSERT_TRUE(wait_until([&] { return position_count(server, alice.id) > 0; }, 15.0)) << alice.log();
	PacketPositionData standing = last_position(server, alice.id);
	xdotool({"windowfocus", "--sync", alice.window});
	xdotool({"keydown", "w"});
	bool walked = wait_until(
	    [&] {
		    PacketPositionData now = last_position(server, alice.id);
		    return std::hypot(now.x - standing.x, now.y - standing.y) > 1.0f;
	    },
	    15.0);
	xdotool({"keyup", "w"});
	EXPECT_TRUE(walked) << "no new position from Alice while she walks\n" << alice.log();
	if(walked) {
		EXPECT_TRUE(wait_until(
		    [&] {
			    PacketPositionData reported = last_position(server, alice.id);
			    PacketWorldUpdateEntry e;
			    return observer.entry(alice.id, &e) && e.x == reported.x && e.y == reported.y && e.z == reported.z;
		    },
		    10.0))
		    << "the world updates do not carry Alice's reported position";
	}

	// The server digs a shaft under Bob: his client takes the blocks away
	// and he falls, which his position reports show.
	ASSERT_TRUE(wait_until([&] { return position_count(server, bob.id) > 0; }, 15.0)) << bob.log();
	// He has landed once a second and a half passes without a new report.
	size_t reports = 0;
	auto changed = Clock::now();
	ASSERT_TRUE(wait_until(
	    [&] {
		    size_t n = position_count(server, bob.id);
		    if(n != reports)
			    reports = n, changed = Clock::now();
		    return Clock::now() - changed > std::chrono::milliseconds(1500);
	    },
	    20.0))
	    << "Bob keeps moving\n"
	    << bob.log();
	PacketPositionData ground = last_position(server, bob.id);
	int bx = (int)std::floor(ground.x), by = (int)std::floor(ground.y);
	for(int z = (int)std::floor(ground.z) + 1; z <= 62; z += 3)
		sandbox_inject(server, -1, packet_of(PacketBlockAction{255, 3, bx, by, z}));
	EXPECT_TRUE(wait_until([&] { return last_position(server, bob.id).z > ground.z + 3.0f; }, 15.0))
	    << "Bob did not fall into the shaft dug at (" << bx << ", " << by << ") below z " << ground.z << "\n"
	    << bob.log();
}

// --- The fight on a map made for it. ---

// Colours of the map (red in the lowest byte) and what a screenshot pixel
// of each looks like, shading and a little fog allowed for.
constexpr uint32_t FLOOR = 0xFF00FF, TOWER = 0x00FFFF;

struct Rgb {
	int r, g, b;
};

// Cells under the surface have no colour of their own in a map file: once a
// hole lays them open they show the decoder's brown earth.
bool is_earth(Rgb p) {
	return p.r > 85 && p.r < 150 && p.r - p.g > 20 && p.r - p.b > 25 && std::abs(p.g - p.b) < 25;
}
bool is_tower(Rgb p) {
	return p.r > 110 && p.g > 110 && p.b < 70;
}
// Unlit team colours: the second team is green, the first blue.
bool is_team_2(Rgb p) {
	return p.g > 110 && p.r < 80 && p.b < 80;
}
bool is_team_1(Rgb p) {
	return p.b > 110 && p.r < 80 && p.g < 80;
}
// The block tool's colour, 111 grey, lit or shaded.
bool is_grey(Rgb p) {
	return p.r > 40 && p.r < 160 && std::abs(p.r - p.g) < 10 && std::abs(p.g - p.b) < 10;
}

// Map cells (x, y up, z): a magenta floor at height 32 and a yellow tower
// eight blocks high on a single column.
std::vector<uint8_t> fight_map(int tower_x, int tower_z) {
	std::vector<uint32_t> cells((size_t)map_extent_x * map_extent_y * map_extent_z, AIR);
	auto at = [&](int x, int y, int z) -> uint32_t& {
		return cells[(size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)map_extent_z * (size_t)y)];
	};
	for(int z = 0; z < map_extent_z; z++)
		for(int x = 0; x < map_extent_x; x++)
			for(int y = 0; y <= 32; y++)
				at(x, y, z) = FLOOR;
	for(int y = 33; y <= 40; y++)
		at(tower_x, y, tower_z) = TOWER;
	size_t length = 0;
	uint8_t* image = vxl_encode(cells.data(), &length);
	std::vector<uint8_t> out(image, image + length);
	free(image);
	return out;
}

struct Picture {
	unsigned width = 0, height = 0;
	std::vector<unsigned char> rgba;

	Rgb at(unsigned x, unsigned y) const {
		const unsigned char* p = &rgba[4 * ((size_t)y * width + x)];
		return {p[0], p[1], p[2]};
	}
	// Pixels of a kind, and their mean column.
	int count(bool (*kind)(Rgb), double* mean_x = nullptr) const {
		int n = 0;
		double sum = 0;
		for(unsigned y = 0; y < height; y++)
			for(unsigned x = 0; x < width; x++)
				if(kind(at(x, y)))
					n++, sum += x;
		if(mean_x)
			*mean_x = n ? sum / n : -1;
		return n;
	}
};

// Takes a screenshot in a client and reads it back.
Picture screenshot(Client& c) {
	auto taken = [&] {
		std::vector<fs::path> files;
		if(fs::exists(c.dir / "screenshots"))
			for(const auto& e : fs::directory_iterator(c.dir / "screenshots"))
				files.push_back(e.path());
		return files;
	};
	std::vector<fs::path> before = taken();
	keys_to(c.window, {"F5"});
	Picture picture;
	wait_until(
	    [&] {
		    for(const fs::path& f : taken())
			    if(std::find(before.begin(), before.end(), f) == before.end()) {
				    unsigned char* data = nullptr;
				    if(lodepng_decode32_file(&data, &picture.width, &picture.height, f.c_str()) != 0)
					    return false;
				    picture.rgba.assign(data, data + 4 * (size_t)picture.width * picture.height);
				    free(data);
				    return true;
			    }
		    return false;
	    },
	    10.0);
	return picture;
}

// Mouse motion turns the view by 0.002 radians per pixel with this setting.
constexpr double RADIANS_PER_PIXEL = 0.002;
const char* const FIGHT_SETTINGS = "mouse_sensitivity = 5.000000\n";

// Mouse motion and clicks reach the window under the pointer: both windows
// lie on top of each other, so the one meant is raised first (and focused,
// for the keys).
void point_into(Client& c) {
	xdotool({"windowraise", c.window});
	xdotool({"windowfocus", "--sync", c.window});
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void turn(Client& c, double yaw_right, double pitch_down) {
	point_into(c);
	// The first motion after the capture only gives the camera its reference.
	xdotool({"mousemove_relative", "--", "1", "0"});
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	xdotool({"mousemove_relative", "--", "-1", "0"});
	std::this_thread::sleep_for(std::chrono::milliseconds(150));
	// In steps the client turns before the pointer would reach the screen's
	// edge: it puts the pointer back in the window's middle after each.
	int dx = (int)std::lround(yaw_right / RADIANS_PER_PIXEL), dy = (int)std::lround(pitch_down / RADIANS_PER_PIXEL);
	while(dx || dy) {
		int sx = std::clamp(dx, -150, 150), sy = std::clamp(dy, -150, 150);
		xdotool({"mousemove_relative", "--", std::to_string(sx), std::to_string(sy)});
		dx -= sx, dy -= sy;
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void hold_button(Client& c, int button, double seconds) {
	point_into(c);
	xdotool({"mousedown", std::to_string(button)});
	std::this_thread::sleep_for(std::chrono::milliseconds((int)(seconds * 1000)));
	xdotool({"mouseup", std::to_string(button)});
}

// Holds a button until done() (a software-rendered frame can take long, so
// no fixed time is right); false after the time-out.
bool hold_until(Client& c, int button, const std::function<bool()>& done, double seconds = 15.0) {
	point_into(c);
	xdotool({"mousedown", std::to_string(button)});
	bool ok = wait_until(done, seconds);
	xdotool({"mouseup", std::to_string(button)});
	return ok;
}

TEST(TwoClients, ShotsDigsBuildsFallsAndGrenadesReachBothScreens) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir;
	fs::path root = fs::current_path();

	// Alice (first team, looking along +x) and Bob (second team, looking
	// back at her) stand 12 blocks apart on the floor; the tower is two
	// blocks ahead of Alice and two to her right.
	SandboxConfig config;
	config.map = fight_map(202, 258);
	config.fixed_spawns = true;
	float alice_at[3] = {200.5f, 256.5f, 28.5f}, bob_at[3] = {212.5f, 256.5f, 28.5f};
	memcpy(config.spawns[0], alice_at, sizeof(alice_at));
	memcpy(config.spawns[1], bob_at, sizeof(bob_at));
	config.respawn_seconds = 2;
	TwoPlayers game(config);
	ASSERT_NE(game.server, nullptr);
	SandboxServer* server = game.server;
	Client &alice = game.alice, &bob = game.bob;

	join(alice, server, root, {}, "1", FIGHT_SETTINGS);
	if(HasFatalFailure())
		return;
	join(bob, server, root, {alice.id}, "2", FIGHT_SETTINGS);
	if(HasFatalFailure())
		return;
	// Both stand on the floor and the map is drawn.
	std::this_thread::sleep_for(std::chrono::seconds(3));

	// Each sees the other in his team's colour in the middle of the screen,
	// where he stands.
	Picture a0 = screenshot(alice), b0 = screenshot(bob);
	ASSERT_GT(a0.width, 0u);
	ASSERT_GT(b0.width, 0u);
	double mean_x = 0;
	EXPECT_GT(a0.count(is_team_2, &mean_x), 30) << "Bob's green in Alice's view";
	EXPECT_NEAR(mean_x, a0.width / 2.0, a0.width / 8.0);
	EXPECT_GT(b0.count(is_team_1, &mean_x), 30) << "Alice's blue in Bob's view";
	EXPECT_NEAR(mean_x, b0.width / 2.0, b0.width / 8.0);
	int tower_b = b0.count(is_tower);
	EXPECT_GT(a0.count(is_tower), 100);
	EXPECT_GT(tower_b, 20);

	// Alice shoots Bob, straight ahead, dead: his health drops, and the kill
	// is in both logs.
	keys_to(alice.window, {"3"});
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	for(int shot = 0; shot < 8 && sandbox_health(server, bob.id) > 0; shot++) {
		hold_button(alice, 1, 0.2);
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
	}
	std::vector<std::vector<uint8_t>> hits = received(server, alice.id, PacketHit::id);
	ASSERT_FALSE(hits.empty()) << "Alice's client reported no hit\n" << alice.log();
	EXPECT_EQ(hits[0][1], bob.id);
	EXPECT_EQ(sandbox_health(server, bob.id), 0) << "Bob is still alive\n" << alice.log();
	for(const Client* c : {&alice, &bob})
		EXPECT_TRUE(wait_until([&] { return c->log().find("Alice killed Bob") != std::string::npos; }, 10.0))
		    << c->name << "'s log:\n"
		    << c->log();
	// He comes back where he started.
	ASSERT_TRUE(wait_until([&] { return sandbox_health(server, bob.id) == 100; }, 10.0));
	std::this_thread::sleep_for(std::chrono::seconds(2));

	// Alice turns to the tower and digs at eye height with the spade: the
	// three blocks around the one hit go, the foot block stays, and the four
	// on top, cut off, fall and break up. On either screen no more than the
	// foot is left.
	turn(alice, 0.785, 0.0);
	keys_to(alice.window, {"1"});
	std::this_thread::sleep_for(std::chrono::milliseconds(600));
	Picture a1 = screenshot(alice);
	int tower_a = a1.count(is_tower);
	EXPECT_GT(tower_a, 1000) << "Alice faces the tower";
	auto actions = [&] { return received(server, alice.id, PacketBlockAction::id).size(); };
	EXPECT_TRUE(hold_until(alice, 3, [&] { return actions() >= 1; })) << "no dig";
	std::this_thread::sleep_for(std::chrono::seconds(4));
	Picture a2 = screenshot(alice), b2 = screenshot(bob);
	EXPECT_LT(a2.count(is_tower), tower_a / 4) << "yellow left in Alice's view";
	EXPECT_LT(b2.count(is_tower), tower_b / 4) << "yellow left in Bob's view";
	std::vector<std::vector<uint8_t>> digs = received(server, alice.id, PacketBlockAction::id);
	ASSERT_EQ(digs.size(), 1u);
	for(const std::vector<uint8_t>& dig : digs)
		EXPECT_EQ(dig[2], 2) << "a dig";

	// Alice turns back towards Bob and looks down at the floor before her.
	// A grenade dropped from there bounces on and comes to rest between them,
	// far enough from both to leave them alive; the earth it lays open shows
	// in both views.
	turn(alice, -0.785, 1.0);
	keys_to(alice.window, {"4"});
	std::this_thread::sleep_for(std::chrono::milliseconds(600));
	hold_button(alice, 1, 0.5);
	ASSERT_TRUE(wait_until([&] { return !received(server, alice.id, PacketGrenade::id).empty(); }, 10.0))
	    << "no grenade thrown\n"
	    << alice.log();
	// The fuse is what was left of three seconds when she let go.
	ASSERT_TRUE(wait_until([&] { return !sandbox_blasts(server).empty(); }, 15.0)) << "the grenade never went off";
	std::array<int, 3> cell = sandbox_blasts(server).front();
	std::string blast = "the blast at (" + std::to_string(cell[0]) + ", " + std::to_string(cell[1]) + ", " +
	                    std::to_string(cell[2]) + ")";
	std::this_thread::sleep_for(std::chrono::seconds(2));
	Picture a3 = screenshot(alice), b3 = screenshot(bob);
	// (Bob's rifle stock has a few pixels of the colour already.)
	EXPECT_GT(a3.count(is_earth) - a2.count(is_earth), 1000) << blast << ": no hole in Alice's view";
	EXPECT_GT(b3.count(is_earth) - b2.count(is_earth), 1000) << blast << ": no hole in Bob's view";
	EXPECT_GT(sandbox_health(server, alice.id), 0) << blast << " killed Alice";
	EXPECT_GT(sandbox_health(server, bob.id), 0) << blast << " killed Bob";

	// With the block tool she builds on the floor at her feet: a grey block
	// stands in both views. (The pictures before it already show the tool in
	// her hands and its palette.)
	keys_to(alice.window, {"2"});
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	Picture a4 = screenshot(alice), b4 = screenshot(bob);
	auto builds = [&] {
		std::vector<std::vector<uint8_t>> built;
		for(const std::vector<uint8_t>& action : received(server, alice.id, PacketBlockAction::id))
			if(action[2] == 0)
				built.push_back(action);
		return built;
	};
	ASSERT_TRUE(hold_until(alice, 1, [&] { return !builds().empty(); })) << "no block built\n" << alice.log();
	std::this_thread::sleep_for(std::chrono::seconds(2));
	Picture a5 = screenshot(alice), b5 = screenshot(bob);
	EXPECT_GT(a5.count(is_grey) - a4.count(is_grey), 2000) << "the new block in Alice's view";
	EXPECT_GT(b5.count(is_grey) - b4.count(is_grey), 300) << "the new block in Bob's view";
}

} // namespace
