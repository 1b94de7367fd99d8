// The real client's server browser on an X server of its own, driven with
// xdotool: the list served on loopback shows the sandbox server, a click on
// its row joins it, leaving the game (Escape, Y) comes back to the list and a
// click joins again, a kick shows the reason; a typed map path and Enter open
// the map, a typed directory does not; the settings and controls screens
// change, apply and save through clicks and keys.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "../../tools/sandbox_server/server.h"
#include "interface/browser.h"
#include "network/http_servers.h"
#include "process_util.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

// A private display and directory, a sandbox server and a list server naming
// it; the client started by a test reads its endpoints from config.ini.
struct BrowserClient : testing::Test {
	PrivateDisplay x;
	TempDir dir{true};
	SandboxServer* server = nullptr;
	LibHttpServer http;
	std::atomic<int> list_requests{0};
	BackgroundProcess client;
	std::string window;

	void SetUp() override {
		ASSERT_TRUE(x.ok()) << "could not start a private X server";
		SandboxConfig config;
		config.map = sandbox_flat_map(20, 1, 7);
		server = sandbox_start(config);
		ASSERT_NE(server, nullptr);
		std::string row = R"([{"players_current":0,"players_max":32,"name":"Local sandbox","map":"flat",)"
		                  R"("game_mode":"ctf","identifier":"orq://127.0.0.1:)" +
		                  std::to_string(sandbox_port(server)) + R"(","country":"DE"}])";
		http.server.Get("/serverlist.json", [this, row](const httplib::Request&, httplib::Response& res) {
			list_requests++;
			res.set_content(row, "application/json");
		});
		http.server.Get("/qz/version/", [](const httplib::Request&, httplib::Response& res) {
			res.set_content(CLIENT_VERSION, "text/plain");
		});
		http.start();
		std::ofstream("config.ini") << "[client]\nshow_news = 0\nserver_list_url = " << http.url("/serverlist.json")
		                            << "\nversion_url = " << http.url("/qz/version/") << "\n";
	}
	void TearDown() override {
		stop_process(client, 20.0);
		if(server)
			sandbox_stop(server);
	}
	std::string output() {
		return file_text("client.out");
	}
	void start() {
		client = start_process({client_path()}, "client.out");
		window = wait_for_client_window(20.0);
		ASSERT_FALSE(window.empty()) << output();
		xdotool({"windowfocus", "--sync", window});
	}
	// A click at window coordinates (800 x 600 window, y down).
	void click(int x_pos, int y_pos) {
		xdotool({"mousemove", "--window", window, std::to_string(x_pos), std::to_string(y_pos)});
		std::this_thread::sleep_for(std::chrono::milliseconds(300));
		xdotool({"click", "1"});
	}
	void key(const std::string& name) {
		xdotool({"key", "--window", window, name});
		std::this_thread::sleep_for(std::chrono::milliseconds(250));
	}
	void type(const std::string& text) {
		xdotool({"type", "--delay", "60", text});
		std::this_thread::sleep_for(std::chrono::milliseconds(250));
	}
};

// With one row the table sits at the bottom of its band: at 800 x 600 the
// row's text spans window y 530 … 550, and the name column starts at x 175.
constexpr int ROW_X = 300, ROW_Y = 540;

} // namespace

TEST_F(BrowserClient, ClickOnTheListedSandboxJoinsItAndLeavingComesBack) {
	start();
	if(HasFatalFailure())
		return;
	ASSERT_TRUE(wait_until([&] { return list_requests.load() >= 1; }, 20.0)) << output();
	// A few frames for the list to arrive and the row to be drawn.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	click(ROW_X, ROW_Y);
	ASSERT_TRUE(wait_until([&] { return sandbox_clients(server) == 1; }, 20.0)) << output();
	EXPECT_TRUE(wait_until([&] { return output().find("Connection to orq://127.0.0.1:") != std::string::npos; }, 10.0))
	    << output();

	// Escape asks, Y leaves: the client disconnects and the browser loads the
	// list again.
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	key("Escape");
	key("y");
	ASSERT_TRUE(wait_until([&] { return sandbox_clients(server) == 0; }, 20.0)) << output();
	ASSERT_TRUE(wait_until([&] { return list_requests.load() >= 2; }, 20.0)) << output();
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	click(ROW_X, ROW_Y);
	EXPECT_TRUE(wait_until([&] { return sandbox_clients(server) == 1; }, 20.0)) << output();

	// The server joined is remembered beside config.ini.
	EXPECT_NE(file_text("recent.txt").find("Local sandbox"), std::string::npos);

	// Kicked: back in the list, which is loaded again, with the reason shown.
	int requests = list_requests.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(1000));
	std::vector<SandboxPacket> packets = sandbox_received(server);
	ASSERT_FALSE(packets.empty());
	sandbox_kick(server, packets.back().player_id, 10);
	EXPECT_TRUE(wait_until([&] { return output().find("reason: Kicked") != std::string::npos; }, 20.0)) << output();
	EXPECT_TRUE(wait_until([&] { return list_requests.load() > requests; }, 20.0)) << output();
}

TEST_F(BrowserClient, EnterOnATypedMapPathOpensItAndADirectoryIsRefused) {
	std::vector<uint8_t> map = sandbox_flat_map(30, 1, 3);
	std::ofstream("flat.vxl", std::ios::binary).write((const char*)map.data(), (std::streamsize)map.size());
	start();
	if(HasFatalFailure())
		return;
	std::this_thread::sleep_for(std::chrono::milliseconds(1000));

	// A directory (the asset folder) is no map: logged, the browser stays.
	type("png");
	key("Return");
	EXPECT_TRUE(wait_until([&] { return output().find("Cannot open png as a map") != std::string::npos; }, 10.0))
	    << output();
	for(int i = 0; i < 3; i++)
		key("BackSpace");

	type("flat.vxl");
	key("Return");
	EXPECT_TRUE(wait_until([&] { return output().find("Opened the map flat.vxl") != std::string::npos; }, 15.0))
	    << output();
	EXPECT_EQ(sandbox_clients(server), 0);
	// Still running: the map is shown, nothing fell over.
	EXPECT_EQ(waitpid(client.pid, nullptr, WNOHANG), 0);
}

TEST_F(BrowserClient, SettingsAndControlsScreensChangeAndSaveThroughClicks) {
	start();
	if(HasFatalFailure())
		return;
	std::this_thread::sleep_for(std::chrono::milliseconds(1000));
	// At 800 x 600 the panel's left edge is x 100; rows are 36 units apart
	// from y 450 (bottom-up), their value boxes at x 340, right arrows at 390.
	click(350, 87); // the "Settings" tab
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	click(340, 600 - 420); // the mouse sensitivity's value: editing starts
	for(int i = 0; i < 8; i++)
		key("BackSpace");
	type("1.5");
	click(390, 600 - 360); // the game width's right arrow: 800 → 854
	click(600, 600 - 55);  // "Apply"
	ASSERT_TRUE(wait_until(
	    [&] { return file_text("config.ini").find("xres                           = 854") != std::string::npos; },
	    10.0))
	    << file_text("config.ini");
	EXPECT_NE(file_text("config.ini").find("mouse_sensitivity              = 1.500000"), std::string::npos)
	    << file_text("config.ini");
	EXPECT_TRUE(wait_until(
	    [&] {
		    return xdotool({"getwindowgeometry", window}).output.find("854x600") != std::string::npos;
	    },
	    10.0))
	    << xdotool({"getwindowgeometry", window}).output;

	// At 854 wide the panel starts at x 127: "Controls" is centred at 337;
	// there the jump key's box (fifth row of the first column) spans x 237 …
	// 317 and window y 294 … 326.
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	click(337, 87);
	std::this_thread::sleep_for(std::chrono::milliseconds(500));
	click(277, 310);
	key("j");
	EXPECT_TRUE(wait_until(
	    [&] { return file_text("config.ini").find("jump                           = 74") != std::string::npos; }, 10.0))
	    << file_text("config.ini");
}

TEST_F(BrowserClient, SandboxOwnListAndLanAnswerGiveARowThatJoins) {
	// A second sandbox that serves its own list and answers LAN discovery:
	// the list's row and the LAN answer are one row, and a click joins.
	SandboxConfig config;
	config.map = sandbox_flat_map(20, 1, 9);
	config.lan = true;
	config.http_port = 0;
	config.name = "Listed and found";
	SandboxServer* own = sandbox_start(config);
	ASSERT_NE(own, nullptr);
	struct Stop {
		SandboxServer* s;
		~Stop() {
			sandbox_stop(s);
		}
	} stop{own};
	std::string base = "http://127.0.0.1:" + std::to_string(sandbox_http_port(own));
	std::ofstream("config.ini") << "[client]\nshow_news = 0\nserver_list_url = " << base
	                            << "/serverlist.json\nversion_url = " << base << "/qz/version/\n";
	start();
	if(HasFatalFailure())
		return;
	// Other sandboxes on this machine may answer LAN discovery too: the
	// filter field leaves only this one.
	click(620, 133);
	type("found");
	std::this_thread::sleep_for(std::chrono::milliseconds(2500));
	click(ROW_X, ROW_Y);
	EXPECT_TRUE(wait_until([&] { return sandbox_clients(own) == 1; }, 20.0)) << output();
	EXPECT_EQ(sandbox_clients(server), 0);
}
