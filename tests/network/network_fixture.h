// Shared by the network tests: a clean game state per test, payload builders,
// a capture of what the client sends and of what it logs, and a clock.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/main.h"
#include "core/log.h"
#include "interface/chat.h"
#include "log_capture.h"
#include "network/network.h"
#include "rendering/displaylist.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "sound/sound.h"
#include "test_util.h"
#include "world/map.h"

#include "bytes.h"

// What network_send sends, while the connection is pretended up.
struct SendCapture {
	static inline std::vector<std::vector<uint8_t>>* sink = nullptr;
	std::vector<std::vector<uint8_t>> packets;
	int was_connected;
	SendCapture() {
		sink = &packets;
		was_connected = network_connected;
		network_connected = 1;
		network_on_send = [](const uint8_t* p, int n) { sink->emplace_back(p, p + n); };
	}
	~SendCapture() {
		network_on_send = nullptr;
		network_connected = was_connected;
		sink = nullptr;
	}
	std::vector<std::vector<uint8_t>> with_id(int id) const {
		std::vector<std::vector<uint8_t>> out;
		for(const auto& p : packets)
			if(p[0] == id)
				out.push_back(p);
		return out;
	}
};

// The sounds the handlers asked for.
struct SoundCapture {
	static inline std::vector<const Sound*>* sink = nullptr;
	std::vector<const Sound*> played;
	SoundCapture() {
		sink = &played;
		network_on_sound = [](const Sound* s) { sink->push_back(s); };
	}
	~SoundCapture() {
		network_on_sound = nullptr;
		sink = nullptr;
	}
	bool has(const Sound* s) const {
		for(const Sound* p : played)
			if(p == s)
				return true;
		return false;
	}
};

inline void network_test_start(void) {
	static bool started = false;
	if(!started) {
		main_hook_network();
		network_init();
		map_alloc();
		started = true;
	}
}

// A clean slate: no connection, nobody in the world (the connection's end
// clears every lifetime under it), two named teams.
inline void network_test_reset(void) {
	network_test_start();
	network_reset_connection();
	disconnect_reason[0] = 0;
	gamestate.team_1 = {"Blue", 0, 0, 255};
	gamestate.team_2 = {"Green", 0, 255, 0};
	network_state_received = 1;
	memset(chat, 0, sizeof(chat));
	memset(chat_line_color, 0, sizeof(chat_line_color));
	chat_notice_text[0] = 0;
	camera_mode = CAMERA_OVERVIEW;
}

// Puts a connected, living player into slot id.
inline Player& network_test_player(int id, const char* name, int team) {
	Player& p = players[id];
	player_reset(&p);
	p.is_connected = 1;
	p.is_alive = 1;
	p.team = (uint8_t)team;
	snprintf(p.name, sizeof(p.name), "%s", name);
	return p;
}

inline void dispatch(uint8_t id, const std::vector<uint8_t>& payload) {
	std::vector<uint8_t> packet = {id};
	packet.insert(packet.end(), payload.begin(), payload.end());
	network_dispatch(packet.data(), packet.size());
}

// clock_now runs only while the window library is up; tests of timing start it.
struct ClockRunning {
	bool ok;
	ClockRunning() {
		ok = glfw_init_retrying();
	}
	~ClockRunning() {
		if(ok)
			glfwTerminate();
	}
};

#define REQUIRE_CLOCK(clock)                                                                                           \
	do {                                                                                                               \
		if(!(clock).ok) {                                                                                              \
			if(getenv("DISPLAY") || getenv("TELLURIN_TEST"))                                                           \
				FAIL() << "no window library on the X server";                                                         \
			GTEST_SKIP() << "no display: clock_now does not run";                                                      \
		}                                                                                                              \
	} while(0)
