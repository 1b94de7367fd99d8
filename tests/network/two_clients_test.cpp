// Two real clients in one game on the sandbox server, driven from the
// keyboard on an X server of their own: both join, what one of them says,
// where it walks and what the server digs reach the other side.
#include <algorithm>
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
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/sandbox_server/server.h"
#include "core/file.h"
#include "network/network.h"
#include "process_util.h"
#include "test_util.h"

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

// Polls done() until it holds; false after the time-out.
bool wait_until(const std::function<bool()>& done, double seconds) {
	auto start = Clock::now();
	while(std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
		if(done())
			return true;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return done();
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

// A bare connection that takes part in nothing and only keeps the world
// updates the server sends to everyone, serviced on its own thread.
struct Observer {
	ENetHost* host = nullptr;
	ENetPeer* peer = nullptr;
	std::thread thread;
	std::atomic<bool> running{true};
	std::mutex lock;
	std::vector<std::vector<uint8_t>> updates;

	explicit Observer(int port) {
		host = enet_host_create(nullptr, 1, 1, 0, 0);
		enet_host_compress_with_range_coder(host);
		ENetAddress address;
		enet_address_set_host(&address, "127.0.0.1");
		address.port = (enet_uint16)port;
		peer = enet_host_connect(host, &address, 1, PROTOCOL_VERSION_FIRST);
		thread = std::thread([this] {
			while(running) {
				ENetEvent event;
				while(enet_host_service(host, &event, 5) > 0) {
					if(event.type != ENET_EVENT_TYPE_RECEIVE)
						continue;
					const uint8_t* data = event.packet->data;
					size_t length = event.packet->dataLength;
					if(length > 0 && data[0] == PacketMapStart::id) {
						// It has the map already: the server skips the transfer.
						uint8_t cached[] = {PacketMapCached::id, 1};
						enet_peer_send(peer, 0, enet_packet_create(cached, 2, ENET_PACKET_FLAG_RELIABLE));
					} else if(length > 0 && data[0] == PACKET_ID_WORLD_UPDATE) {
						std::lock_guard<std::mutex> guard(lock);
						updates.emplace_back(data, data + length);
					}
					enet_packet_destroy(event.packet);
				}
			}
		});
	}
	~Observer() {
		running = false;
		thread.join();
		enet_peer_disconnect_now(peer, 0);
		enet_host_destroy(host);
	}
	// The latest world update entry for a player, if any carried it.
	bool entry(int player_id, PacketWorldUpdateEntry* out) {
		std::lock_guard<std::mutex> guard(lock);
		for(auto it = updates.rbegin(); it != updates.rend(); ++it)
			if(it->size() >= 1 + (size_t)(player_id + 1) * sizeof(PacketWorldUpdateEntry)) {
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

void start_client(Client& c, const fs::path& root, const std::string& address) {
	c.dir = root / c.name;
	fs::create_directory(c.dir);
	for(const char* assets : {"png", "kv6", "wav", "fonts"}) {
		fs::path src = fs::path(TELLURIN_BUILD_DIR) / assets;
		if(fs::exists(src))
			fs::create_directory_symlink(src, c.dir / assets);
	}
	std::ofstream(c.dir / "config.ini") << "[client]\nshow_news = 0\nname = " << c.name << "\n";
	// The child keeps the working directory it is started in.
	fs::current_path(c.dir);
	c.process = start_process({client_path(), address}, (c.dir / "client.out").string());
	fs::current_path(root);
}

void stop_client(Client& c) {
	if(c.process.pid > 0) {
		kill(c.process.pid, SIGTERM);
		wait_process(c.process, 20.0);
	}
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
          const std::string& team_key) {
	std::vector<std::string> before = client_windows();
	start_client(c, root, "-orq://127.0.0.1:" + std::to_string(sandbox_port(server)));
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

TEST(TwoClients, JoinChatWalkAndDigReachTheOtherPlayer) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir;
	fs::path root = fs::current_path();
	ProcessResult generated = run_process({std::string(TELLURIN_BUILD_DIR) + "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(generated.status, 0) << generated.output;

	SandboxConfig config;
	size_t length = 0;
	uint8_t* map = (uint8_t*)file_load("map.vxl", &length);
	ASSERT_NE(map, nullptr);
	config.map.assign(map, map + length);
	free(map);
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	// Alice plays for the first team, Bob for the second: the second team's
	// spawn is on land, where digging under him lets him fall.
	Client alice, bob;
	alice.name = "Alice";
	bob.name = "Bob";
	// Whichever way the test ends, the clients go first, then the server.
	struct Cleanup {
		Client &a, &b;
		SandboxServer* server;
		~Cleanup() {
			stop_client(a);
			stop_client(b);
			sandbox_stop(server);
		}
	} cleanup{alice, bob, server};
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
	EXPECT_TRUE(wait_until([&] { return bob.log().find("Alice joined the Blue team") != std::string::npos; }, 10.0))
	    << bob.log();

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

} // namespace
