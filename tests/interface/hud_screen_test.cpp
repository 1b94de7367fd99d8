// The screen a player reads, probed on the client's own frames: the whole
// program runs in this process (window, init, frame function) against the
// sandbox server on loopback, keys arrive through the window layer's entry
// points, and each situation's frame is read back from the back buffer and
// checked region by region. Every frame probed is also written to
// gallery/hud/ in the build folder, for people to look at.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <lodepng.h>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/sandbox_server/server.h"
#include "app/main.h"
#include "connect_util.h"
#include "core/action.h"
#include "core/config.h"
#include "interface/browser.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "interface/options.h"
#include "network/bytes.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/debris.h"
#include "simulation/grenade.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/player.h"
#include "simulation/tracer.h"
#include "test_util.h"
#include "world/map.h"

namespace {

// A screen rectangle in pixels, origin bottom-left as the overlay draws.
struct Region {
	float x0, y0, x1, y1;
};

typedef bool (*ColorTest)(const uint8_t* rgb);

// Small text is drawn with thin anti-aliased strokes on its black outline,
// so its colours are asked for blended part of the way towards black; the
// pictures blend into whatever lies behind (the sky is (127, 232, 255), the
// sandbox's ground a dark green).
bool is_red(const uint8_t* c) {
	return c[0] > 150 && c[1] < 110 && c[2] < 110;
}
// The light red of warnings, prompts and notices.
bool is_warning(const uint8_t* c) {
	return c[0] > 200 && c[1] > 130 && c[0] - c[1] > 20 && abs(c[1] - c[2]) < 20;
}
bool is_white(const uint8_t* c) {
	return c[0] > 165 && c[1] > 165 && c[2] > 165 && abs(c[0] - c[1]) < 24 && abs(c[1] - c[2]) < 24;
}
bool is_black(const uint8_t* c) {
	return c[0] < 25 && c[1] < 25 && c[2] < 25;
}
bool is_yellow(const uint8_t* c) {
	return c[0] > 170 && c[1] > 170 && c[2] < 150;
}
bool is_cyan(const uint8_t* c) {
	return c[0] < 60 && c[1] > 200 && c[2] > 200;
}
bool is_magenta(const uint8_t* c) {
	return c[0] > 150 && c[1] < 130 && c[2] > 150;
}
bool is_team_1(const uint8_t* c) {
	return c[2] > 110 && c[0] < 60 && c[1] < 60;
}
bool is_team_2(const uint8_t* c) {
	return c[1] > 110 && c[0] < 60 && c[2] < 60;
}
bool is_pure_green(const uint8_t* c) {
	return c[1] > 240 && c[0] < 20 && c[2] < 20;
}
bool is_bar_filled(const uint8_t* c) {
	return c[0] > 240 && c[1] > 240 && c[2] > 35 && c[2] < 65;
}
bool is_bar_empty(const uint8_t* c) {
	return abs(c[0] - 68) < 6 && abs(c[1] - 68) < 6 && abs(c[2] - 68) < 6;
}
// The blinking marker is black or white by the time of the frame.
bool is_marker(const uint8_t* c) {
	return is_black(c) || (c[0] > 225 && c[1] > 225 && c[2] > 225);
}
// The browser's background: stone grey, nothing like the sky.
bool is_stone(const uint8_t* c) {
	return abs(c[0] - c[1]) < 14 && abs(c[1] - c[2]) < 20 && c[0] > 50 && c[0] < 200;
}

// One probe: somewhere in the region a pixel passes the test (present), or
// none does.
struct Probe {
	const char* what;
	Region (*where)(const Layout& l);
	ColorTest test;
	bool present;
};

// One situation: what is done to the game, then what the next frame shows.
struct Situation {
	const char* name;
	std::function<void()> act;
	std::vector<Probe> probes;
};

// The palette cell of the local player's colour (the test chooses it with a
// colour key first).
int own_cell_column = 0, own_cell_row = 0;

// Lines of the message log by their position, and a long line that would run
// into other elements without the cut.
constexpr float CHAT_LINE = 12.0f; // Terminal face at 8 units is baked 1.5 times larger
std::string long_line(void) {
	return std::string(250, 'W');
}

// The state of the game, the screens and the message log as bytes, each
// part under its name: whatever a frame's drawing changes in it is a fault.
struct StateBytes {
	std::vector<uint8_t> bytes;
	std::vector<std::pair<const char*, size_t>> parts; // name, end offset
	template <typename T> void add(const char* name, const T& value) {
		const uint8_t* p = (const uint8_t*)&value;
		bytes.insert(bytes.end(), p, p + sizeof(value));
		parts.push_back({name, bytes.size()});
	}
	// The names of the parts that differ, or "".
	std::string changed(const StateBytes& other) const {
		std::string names;
		size_t start = 0;
		for(const auto& [name, end] : parts) {
			if(memcmp(bytes.data() + start, other.bytes.data() + start, end - start) != 0)
				names += std::string(names.empty() ? "" : ", ") + name;
			start = end;
		}
		return names;
	}
};

// Each variable on its own: a record made up here would add padding bytes
// that differ between two readings.
StateBytes state_bytes(void) {
	StateBytes s;
	s.add("players", players);
	s.add("own_id", own_id);
	s.add("own_health", own_health);
	s.add("own_blocks", own_blocks);
	s.add("own_grenades", own_grenades);
	s.add("own_ammo", own_ammo);
	s.add("own_ammo_reserve", own_ammo_reserve);
	s.add("own_view_height", own_view_height);
	s.add("gamestate", gamestate);
	s.add("camera_mode", camera_mode);
	s.add("camera position", std::array{camera_pos_x, camera_pos_y, camera_pos_z});
	s.add("camera angles", std::array{camera_yaw, camera_pitch});
	s.add("camera_follow_id", camera_follow_id);
	s.add("target_player", target_player);
	s.add("target_part", target_part);
	s.add("target_distance", target_distance);
	s.add("hud_exit_prompt", hud_exit_prompt);
	s.add("hud_select_screen", hud_select_screen);
	s.add("hud_chosen_team", hud_chosen_team);
	s.add("hud_last_countdown", hud_last_countdown);
	s.add("hud_block_drag", hud_block_drag);
	s.add("hud_grenade_pin", hud_grenade_pin);
	s.add("chat_typing", chat_typing);
	s.add("render_local_player", hud_play.render_local_player);
	s.add("hud_current", hud_current);
	s.add("chat", chat);
	s.add("chat_line_color", chat_line_color);
	s.add("chat_line_time", chat_line_time);
	s.add("chat_notice_text", chat_notice_text);
	s.add("chat_notice_time", chat_notice_time);
	s.add("chat_notice_duration", chat_notice_duration);
	s.add("browser_scroll", browser_scroll);
	s.add("browser_hover", browser_hover);
	s.add("browser_drag", browser_drag);
	s.add("browser_filter", browser_filter);
	s.add("browser_filter_focus", browser_filter_focus);
	s.add("browser_version_alert", browser_version_alert);
	s.add("settings", settings);
	s.add("action_states", action_states);
	s.add("mouse_held", mouse_held);
	s.add("mouse_pressed", mouse_pressed);
	s.add("particles", particles);
	s.add("grenades", grenades);
	s.add("tracers", tracers);
	s.add("falling bodies", debris);
	s.add("damaged blocks", block_damages);
	s.add("fog_color", fog_color);
	return s;
}

class HudScreens : public testing::TestWithParam<std::pair<int, int>> {
  protected:
	static inline TempDir* dir = nullptr;
	static inline bool started = false;
	SandboxServer* server = nullptr;
	std::vector<uint8_t> pixels;
	int frame_number = 0;

	static void SetUpTestSuite() {
		if(started || !getenv("DISPLAY"))
			return;
		dir = new TempDir(true);
		settings_defaults(&settings);
		std::filesystem::create_directory("cache");
		config_set_path("config.ini");
		config_load();
		settings.show_news = 0;
		settings.vsync = 0;
		settings.window_width = 800;
		settings.window_height = 600;
		main_start();
		started = true;
	}

	// The program ends with the suite as it ends at exit: its workers, sound,
	// GL names and window go, and the tests after it start from nothing.
	static void TearDownTestSuite() {
		if(started) {
			if(hud_current && hud_current->close)
				hud_current->close();
			main_on_exit();
			hud_current = nullptr;
			started = false;
		}
		delete dir;
		dir = nullptr;
	}

	void SetUp() override {
		if(!started) {
			if(getenv("TELLURIN_TEST"))
				FAIL() << "no display under the test command";
			GTEST_SKIP() << "no display";
		}
		auto [w, h] = GetParam();
		if(settings.window_width != w || settings.window_height != h) {
			glfwSetWindowSize(main_window, w, h);
			for(int i = 0; i < 200 && (settings.window_width != w || settings.window_height != h); i++) {
				glfwPollEvents();
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
		}
		ASSERT_EQ(settings.window_width, w);
		ASSERT_EQ(settings.window_height, h);
		hud_switch(&hud_browser);
	}
	void TearDown() override {
		if(network_connected)
			network_disconnect();
		if(server)
			sandbox_stop(server);
	}

	Layout layout() const {
		return layout_window();
	}

	void serve(const SandboxConfig& config) {
		if(network_connected)
			network_disconnect();
		if(server)
			sandbox_stop(server);
		server = sandbox_start(config);
		ASSERT_NE(server, nullptr);
		std::string address = "orq://127.0.0.1:" + std::to_string(sandbox_port(server));
		ASSERT_EQ(connect_now(address.c_str()), 1);
		hud_switch(&hud_play);
	}

	// One frame of the main loop, with the back buffer read before the swap.
	// Every frame also checks that drawing it changed none of the state.
	void frame(bool keep = false) {
		window_poll_events();
		network_update();
		main_update(1.0f / 60.0f);
		StateBytes before = state_bytes();
		main_draw();
		StateBytes after = state_bytes();
		EXPECT_EQ(before.changed(after), "") << "drawing the frame changed the state";
		if(keep) {
			int w = settings.window_width, h = settings.window_height;
			pixels.resize((size_t)w * h * 4);
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glReadBuffer(GL_BACK);
			glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		}
		window_swap();
	}

	// Frames until done() holds; false after the time-out.
	bool frames_until(const std::function<bool()>& done, double seconds = 10.0) {
		auto start = std::chrono::steady_clock::now();
		while(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
			frame();
			if(done())
				return true;
		}
		return false;
	}

	void key(int code) {
		window_on_key(main_window, code, 0, GLFW_PRESS, 0);
		window_on_key(main_window, code, 0, GLFW_RELEASE, 0);
	}
	void type(const char* text) {
		for(const char* c = text; *c; c++)
			window_on_char(main_window, (unsigned char)*c);
	}

	static std::filesystem::path gallery(void) {
		return std::filesystem::path(TELLURIN_BUILD_DIR) / "gallery" / "hud";
	}
	// The pictures of an earlier run at this size, which may have had other
	// situations.
	void clear_gallery(void) {
		std::string prefix = std::to_string(settings.window_width) + "x" + std::to_string(settings.window_height) + "-";
		std::error_code ec;
		for(const auto& entry : std::filesystem::directory_iterator(gallery(), ec))
			if(entry.path().filename().string().rfind(prefix, 0) == 0)
				std::filesystem::remove(entry.path(), ec);
	}

	// Writes the frame read last into the gallery.
	void keep_picture(const char* name) {
		int w = settings.window_width, h = settings.window_height;
		std::filesystem::path folder = gallery();
		std::filesystem::create_directories(folder);
		std::vector<uint8_t> flipped(pixels.size());
		const size_t row = (size_t)w * 4;
		for(int y = 0; y < h; y++)
			memcpy(flipped.data() + (size_t)y * row, pixels.data() + (size_t)(h - 1 - y) * row, row);
		for(size_t i = 3; i < flipped.size(); i += 4)
			flipped[i] = 255;
		char file[160];
		snprintf(file, sizeof(file), "%dx%d-%02d-%s.png", w, h, ++frame_number, name);
		for(char* c = file; *c; c++)
			if(*c == ' ')
				*c = '_';
		lodepng_encode32_file((folder / file).string().c_str(), flipped.data(), w, h);
	}

	// Whether any pixel whose centre lies in the region passes the test.
	bool any_in(const Region& r, ColorTest test) const {
		int w = settings.window_width, h = settings.window_height;
		int x0 = std::max(0, (int)ceilf(r.x0 - 0.5f)), x1 = std::min(w - 1, (int)floorf(r.x1 - 0.5f));
		int y0 = std::max(0, (int)ceilf(r.y0 - 0.5f)), y1 = std::min(h - 1, (int)floorf(r.y1 - 0.5f));
		for(int y = y0; y <= y1; y++)
			for(int x = x0; x <= x1; x++)
				if(test(&pixels[((size_t)y * w + x) * 4]))
					return true;
		return false;
	}

	void run(const std::vector<Situation>& situations) {
		clear_gallery();
		for(const Situation& s : situations) {
			SCOPED_TRACE(s.name);
			s.act();
			if(HasFatalFailure())
				return;
			frame(true);
			keep_picture(s.name);
			Layout l = layout();
			for(const Probe& p : s.probes)
				EXPECT_EQ(any_in(p.where(l), p.test), p.present)
				    << s.name << ": " << p.what << (p.present ? " is missing" : " should not be there");
		}
	}
};

// Regions, in the overlay's own terms (W, H, s).
Region team_prompt_left(const Layout& l) {
	return {l.w / 4 - 80 * l.s, 43 * l.s, l.w / 4 + 80 * l.s, 61 * l.s};
}
Region middle_prompt(const Layout& l) {
	return {l.w / 2 - 80 * l.s, 43 * l.s, l.w / 2 + 80 * l.s, 61 * l.s};
}
// Under the team prompts: each team's name and player count.
Region team_line_left(const Layout& l) {
	return {l.w / 4 - 80 * l.s, 22 * l.s, l.w / 4 + 80 * l.s, 38 * l.s};
}
Region team_line_right(const Layout& l) {
	return {3 * l.w / 4 - 80 * l.s, 22 * l.s, 3 * l.w / 4 + 80 * l.s, 38 * l.s};
}
// The rifle's name and figures, as the weapon menu's layout places them.
Region rifle_card(const Layout& l) {
	HudWeaponMenu menu;
	hud_weapon_menu_layout(l, camera_current_fov(), &menu);
	const LayoutRect& c = menu.card[0];
	return {c.left, c.bottom, c.right, c.top};
}
// Below the left figure's head, left of where the rifle spins.
Region left_figure(const Layout& l) {
	return {0.19f * l.w, 0.02f * l.h, 0.30f * l.w, 0.15f * l.h};
}
Region right_figure(const Layout& l) {
	return {0.70f * l.w, 0.02f * l.h, 0.81f * l.w, 0.15f * l.h};
}
Region crosshair(const Layout& l) {
	return {l.w / 2 - 8, l.h / 2 - 8, l.w / 2 + 8, l.h / 2 + 8};
}
// The last digit of the health, just left of the centre column.
Region health_last_digit(const Layout& l) {
	return {l.w / 2 - 14 * l.s, 8 * l.s, l.w / 2 - 1, 48 * l.s};
}
Region health_digits(const Layout& l) {
	return {l.w / 2 - 100 * l.s, 8 * l.s, l.w / 2 - 1, 48 * l.s};
}
// Far enough left that no three-digit number reaches it, and below the
// lowest chat line.
Region left_of_health(const Layout& l) {
	return {l.w / 2 - 200 * l.s, 8 * l.s, l.w / 2 - 120 * l.s, 26 * l.s};
}
Region health_icon(const Layout& l) {
	return {l.w / 2 + 6 * l.s, 18 * l.s, l.w / 2 + 26 * l.s, 38 * l.s};
}
Region palette(const Layout& l) {
	return {l.w - 64 * l.s, 0, l.w, 64 * l.s};
}
// The one-unit gap left of the selected palette cell, where the marker shows.
Region selected_cell_edge(const Layout& l) {
	float x = l.w + (8 * own_cell_column - 65) * l.s, y = (65 - 8 * own_cell_row) * l.s;
	return {x, y - 7 * l.s, x + 1 * l.s, y - 1 * l.s};
}
Region other_cell_edge(const Layout& l) {
	int c = (own_cell_column + 4) % 8, r = (own_cell_row + 4) % 8;
	float x = l.w + (8 * c - 65) * l.s, y = (65 - 8 * r) * l.s;
	return {x, y - 7 * l.s, x + 1 * l.s, y - 1 * l.s};
}
Region minimap_left_frame(const Layout& l) {
	return {l.w - 144 * l.s, 460 * l.s, l.w - 143 * l.s, 580 * l.s};
}
Region minimap_centre(const Layout& l) {
	return {l.w - 79 * l.s - 5 * l.s, 521 * l.s - 5 * l.s, l.w - 79 * l.s + 5 * l.s, 521 * l.s + 5 * l.s};
}
Region big_map(const Layout& l) {
	return {l.w / 2 - 256 * l.s, 45 * l.s, l.w / 2 + 255 * l.s, 556 * l.s};
}
Region team_1_score(const Layout& l) {
	return {l.w / 4 - 50 * l.s, 440 * l.s, l.w / 4 + 50 * l.s, 487 * l.s};
}
Region team_2_score(const Layout& l) {
	return {3 * l.w / 4 - 50 * l.s, 440 * l.s, 3 * l.w / 4 + 50 * l.s, 487 * l.s};
}
Region first_row_left_name(const Layout& l) {
	return {l.w / 4 - 80 * l.s, 411 * l.s, l.w / 4, 425 * l.s};
}
Region first_row_right_name(const Layout& l) {
	return {3 * l.w / 4 - 50 * l.s, 411 * l.s, 3 * l.w / 4, 425 * l.s};
}
Region first_row_right_score(const Layout& l) {
	return {3 * l.w / 4 + 44 * l.s, 411 * l.s, 3 * l.w / 4 + 60 * l.s, 425 * l.s};
}
Region newest_chat_line(const Layout& l) {
	return {11 * l.s, 0.15f * l.h - CHAT_LINE * l.s, 160 * l.s, 0.15f * l.h};
}
Region entry_label(const Layout& l) {
	float y = 0.15f * l.h + 20 * l.s;
	return {11 * l.s, y - CHAT_LINE * l.s, 50 * l.s, y};
}
// Where "kick_" of "/votekick_" goes; "/vot_" ends well before it.
Region entry_completed_part(const Layout& l) {
	float y = 0.15f * l.h + 10 * l.s;
	return {11 * l.s + 48 * l.s, y - CHAT_LINE * l.s, 11 * l.s + 64 * l.s, y};
}
// Line 6 of the chat sits beside the health number.
Region oldest_chat_line_start(const Layout& l) {
	float y = 0.15f * l.h - 50 * l.s;
	return {11 * l.s, y - CHAT_LINE * l.s, 100 * l.s, y};
}
Region oldest_chat_line_by_health(const Layout& l) {
	float y = 0.15f * l.h - 50 * l.s;
	return {l.w / 2 - 95 * l.s, y - CHAT_LINE * l.s, l.w, y};
}
Region kill_feed_start(const Layout& l) {
	float y = l.h - 22 * l.s;
	return {11 * l.s, y - CHAT_LINE * l.s, 100 * l.s, y};
}
// Between the kill feed's edge and the minimap's frame.
Region kill_feed_by_minimap(const Layout& l) {
	float y = l.h - 22 * l.s;
	return {l.w - 149 * l.s, y - CHAT_LINE * l.s, l.w - 144 * l.s, y};
}
Region exit_question(const Layout& l) {
	return {l.w / 2 - 120 * l.s, l.h / 2 + 5 * l.s, l.w / 2 + 120 * l.s, l.h / 2 + 50 * l.s};
}
// The title of a menu screen, left in the panel at the top.
Region menu_title(const Layout& l) {
	float left = (l.w - 600 * l.s) / 2;
	return {left, 505 * l.s, left + 100 * l.s, 535 * l.s};
}
Region window_centre(const Layout& l) {
	return {l.w / 2 - 40, l.h / 2 - 40, l.w / 2 + 40, l.h / 2 + 40};
}
Region bar_left_end(const Layout& l) {
	float left = (l.w - 440 * l.s) / 2;
	return {left + 1 * l.s, 0.25f * l.h - 19 * l.s, left + 3 * l.s, 0.25f * l.h - 1 * l.s};
}
Region bar_right_end(const Layout& l) {
	float right = (l.w + 440 * l.s) / 2;
	return {right - 3 * l.s, 0.25f * l.h - 19 * l.s, right - 1 * l.s, 0.25f * l.h - 1 * l.s};
}
Region past_the_bar(const Layout& l) {
	float right = (l.w + 440 * l.s) / 2;
	return {right + 2 * l.s, 0.25f * l.h - 19 * l.s, right + 60 * l.s, 0.25f * l.h - 1 * l.s};
}

Region ammo_counter(const Layout& l) {
	return {l.w - 44 * l.s - 60 * l.s, 8 * l.s, l.w - 44 * l.s - 1, 48 * l.s};
}
Region centre_notice(const Layout& l) {
	return {l.w / 2 - 80 * l.s, l.h / 2 - 45 * l.s, l.w / 2 + 80 * l.s, l.h / 2 - 5 * l.s};
}
Region graph_left_frame(const Layout& l) {
	return {7 * l.sx, 230 * l.s, 8 * l.sx, 370 * l.s};
}
Region graph_area(const Layout& l) {
	return {8 * l.sx, 221 * l.s, 168 * l.sx, 379 * l.s};
}
// Below the graph's labels while the graph is open.
Region frame_rate_readout(const Layout& l) {
	return {11 * l.s, 170 * l.s, 100 * l.s, 186 * l.s};
}
Region follow_hint(const Layout& l) {
	return {l.w / 2 - 100 * l.s, l.h - 16 * l.s, l.w / 2 + 100 * l.s, l.h};
}
Region countdown(const Layout& l) {
	return {l.w / 2 - 150 * l.s, 8 * l.s, l.w / 2 + 150 * l.s, 48 * l.s};
}

TEST_P(HudScreens, EverySituationShowsItsElements) {
	Player* self = nullptr;
	int real_received = 0;
	GameState saved_state = {};
	const std::vector<Situation> situations = {
	    {"loading bar during a slow transfer",
	     [&] {
		     SandboxConfig config;
		     config.map = sandbox_flat_map(30, 3, 7);
		     config.chunk_size = 1024;
		     config.chunks_per_tick = 1;
		     serve(config);
		     ASSERT_TRUE(frames_until([] {
			     return network_downloading_map && map_download_received > 0 &&
			            map_download_received * 3 < map_download_expected;
		     })) << "the transfer must still be running";
	     },
	     {
	         {"the received part", bar_left_end, is_bar_filled, true},
	         {"the part still to come", bar_right_end, is_bar_empty, true},
	     }},
	    {"loading bar when the server sends more than it announced",
	     [&] {
		     real_received = map_download_received;
		     map_download_received = map_download_expected * 2;
	     },
	     {
	         {"a full bar", bar_right_end, is_bar_filled, true},
	         {"nothing past the bar's frame", past_the_bar, is_bar_filled, false},
	     }},
	    {"team menu before the join",
	     [&] {
		     map_download_received = real_received;
		     SandboxConfig config;
		     serve(config);
		     ASSERT_TRUE(frames_until([] { return !network_downloading_map && hud_select_screen == 1; }));
	     },
	     {
	         {"the prompt to join team 1", team_prompt_left, is_warning, true},
	         {"the prompt to spectate", middle_prompt, is_warning, true},
	         {"team 1's figure", left_figure, is_team_1, true},
	         {"team 2's figure", right_figure, is_team_2, true},
	         {"team 1's name and players", team_line_left, is_white, true},
	         {"team 2's name and players", team_line_right, is_white, true},
	     }},
	    {"weapon menu after the team key",
	     [&] {
		     key(GLFW_KEY_1);
		     ASSERT_EQ(hud_select_screen, 2);
	     },
	     {
	         {"the prompt to pick weapon 1", team_prompt_left, is_warning, true},
	         {"the prompt to pick weapon 2", middle_prompt, is_warning, true},
	         {"no figure any more", left_figure, is_team_1, false},
	         {"the rifle's name and figures", rifle_card, is_white, true},
	         {"no team line any more", team_line_left, is_white, false},
	     }},
	    {"playing with the block tool",
	     [&] {
		     key(GLFW_KEY_2);
		     ASSERT_TRUE(frames_until([] { return network_in_game && camera_mode == CAMERA_FIRST_PERSON; }));
		     self = &players[own_id];
		     key(GLFW_KEY_2); // the block tool
		     key(GLFW_KEY_RIGHT);
		     ASSERT_EQ(self->tool, TOOL_BLOCK);
		     uint32_t packed = self->color.red | self->color.green << 8 | self->color.blue << 16;
		     bool found = false;
		     for(int r = 0; r < 8 && !found; r++)
			     for(int c = 0; c < 8 && !found; c++)
				     if(palette_color(c, r) == packed)
					     own_cell_column = c, own_cell_row = r, found = true;
		     ASSERT_TRUE(found) << "a colour key picks a palette colour";
		     // Let the tool bar go down again.
		     ASSERT_TRUE(frames_until([&] { return !self->raising; }));
	     },
	     {
	         {"the crosshair", crosshair, is_white, true},
	         {"the health number ending at the centre", health_last_digit, is_white, true},
	         {"nothing of the health number further left", left_of_health, is_white, false},
	         {"the palette", palette, is_red, true},
	         {"the marker beside the selected cell", selected_cell_edge, is_marker, true},
	         {"no marker beside another cell", other_cell_edge, is_marker, false},
	         {"the minimap's frame", minimap_left_frame, is_black, true},
	         {"the local marker at the minimap's centre", minimap_centre, is_cyan, true},
	     }},
	    {"health after PacketSetHP sets 31",
	     [&] {
		     sandbox_inject(server, -1, Bytes().u8(PacketSetHp::id).u8(31).u8(0).f32(256).f32(256).f32(30).v);
		     ASSERT_TRUE(frames_until([] { return own_health == 31; }));
	     },
	     {
	         {"a white health number", health_last_digit, is_white, true},
	         {"no red digit", health_digits, is_warning, false},
	     }},
	    {"health after PacketSetHP sets 30",
	     [&] {
		     sandbox_inject(server, -1, Bytes().u8(PacketSetHp::id).u8(30).u8(0).f32(256).f32(256).f32(30).v);
		     ASSERT_TRUE(frames_until([] { return own_health == 30; }));
	     },
	     {
	         {"a red health number", health_last_digit, is_warning, true},
	         {"no white digit", health_digits, is_white, false},
	         {"a red health icon", health_icon, is_red, true},
	     }},
	    {"empty magazine and the reload hint",
	     [&] {
		     // A gun without any stock is put away at once.
		     own_ammo = 10;
		     own_ammo_reserve = 50;
		     key(GLFW_KEY_3);
		     ASSERT_TRUE(frames_until([&] { return !self->raising; }));
		     own_ammo = 0;
		     self->block_time = clock_now() - 1.0f;
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
	     },
	     {
	         {"a red magazine count", ammo_counter, is_warning, true},
	         {"the notice", centre_notice, is_warning, true},
	     }},
	    {"aiming through the sight",
	     [&] {
		     own_ammo = 10;
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
		     ASSERT_TRUE(self->buttons & BUTTON_SECONDARY);
	     },
	     {
	         {"the sight instead of the crosshair's white", crosshair, is_white, false},
	     }},
	    {"network statistics on their key",
	     [&] {
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
		     window_on_mouse_button(main_window, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
		     key(GLFW_KEY_2);
		     window_on_key(main_window, GLFW_KEY_F12, 0, GLFW_PRESS, 0);
		     window_on_key(main_window, GLFW_KEY_F12, 0, GLFW_RELEASE, 0);
		     settings.show_fps = 1;
	     },
	     {
	         {"the graph's frame", graph_left_frame, is_black, true},
	         {"the incoming bars", graph_area, is_pure_green, true},
	         {"the frame-rate readout", frame_rate_readout, is_white, true},
	     }},
	    {"hidden overlay on its key",
	     [&] {
		     window_on_key(main_window, GLFW_KEY_F12, 0, GLFW_PRESS, 0);
		     settings.show_fps = 0;
		     window_on_key(main_window, GLFW_KEY_F6, 0, GLFW_PRESS, 0);
	     },
	     {
	         {"no crosshair", crosshair, is_white, false},
	         {"no minimap", minimap_left_frame, is_black, false},
	     }},
	    {"follow view with the respawn countdown",
	     [&] {
		     window_on_key(main_window, GLFW_KEY_F6, 0, GLFW_PRESS, 0);
		     camera_mode = CAMERA_FOLLOW;
		     camera_follow_id = own_id;
		     own_respawn_time = 5;
		     own_death_time = clock_now();
	     },
	     {
	         {"the switch hint", follow_hint, is_yellow, true},
	         {"the countdown", countdown, is_warning, true},
	     }},
	    {"territory capture bar",
	     [&] {
		     own_death_time = clock_now() - 100.0f;
		     camera_mode = CAMERA_FIRST_PERSON;
		     saved_state = gamestate;
		     gamestate.gamemode = GAMEMODE_TC;
		     ModeTc& tc = gamestate.gamemode_data.tc;
		     tc.territory_count = 2;
		     tc.territory[0] = {self->position.x + 12.0f, self->position.z, 63.0f - self->position.y, 0};
		     tc.territory[1] = {self->position.x + 30.0f, self->position.z, 63.0f - self->position.y, 1};
		     gamestate.progressbar = {1, 0, 0.5f, 0.0f, clock_now()};
	     },
	     {
	         {"the capturing team's part", bar_left_end, is_team_2, true},
	         {"the owner's part", bar_right_end, is_team_1, true},
	     }},
	    {"big map in territory mode",
	     [&] { key(GLFW_KEY_M); },
	     {
	         {"the local marker on the big map", big_map, is_cyan, true},
	     }},
	    {"big map on its key",
	     [&] {
		     key(GLFW_KEY_M);
		     gamestate = saved_state;
		     key(GLFW_KEY_M);
	     },
	     {
	         {"the local marker on the big map", big_map, is_cyan, true},
	         {"no minimap at the same time", minimap_left_frame, is_black, false},
	     }},
	    {"scoreboard while Tab is held",
	     [&] {
		     key(GLFW_KEY_M);
		     Player& rival = players[(own_id + 1) % PLAYER_SLOTS];
		     player_reset(&rival);
		     rival.is_connected = 1;
		     rival.is_alive = 1;
		     rival.team = 1;
		     rival.score = 7;
		     snprintf(rival.name, sizeof(rival.name), "Rival");
		     window_on_key(main_window, GLFW_KEY_TAB, 0, GLFW_PRESS, 0);
	     },
	     {
	         {"team 1's score", team_1_score, is_team_1, true},
	         {"team 2's score", team_2_score, is_team_2, true},
	         {"the local player's name in yellow", first_row_left_name, is_yellow, true},
	         {"team 2's player", first_row_right_name, is_white, true},
	         {"team 2's player's score", first_row_right_score, is_white, true},
	     }},
	    {"scoreboard gone with Tab released",
	     [&] { window_on_key(main_window, GLFW_KEY_TAB, 0, GLFW_RELEASE, 0); },
	     {
	         {"no score", team_1_score, is_team_1, false},
	     }},
	    {"chat line from the server",
	     [&] {
		     sandbox_inject(server, -1,
		                    Bytes().u8(PacketChatMessage::id).u8(own_id).u8(0).text("hello from the server").v);
		     ASSERT_TRUE(frames_until([] { return strstr(chat[0][1], "hello from the server") != nullptr; }));
	     },
	     {
	         {"the line", newest_chat_line, is_white, true},
	     }},
	    {"chat line after its time",
	     [&] { glfwSetTime(glfwGetTime() + 10.5); },
	     {
	         {"no line", newest_chat_line, is_white, false},
	     }},
	    {"long lines cut at their boxes",
	     [&] {
		     chat_add(1, 0xFF00FF, long_line().c_str());
		     chat_add(0, 0xFF00FF, long_line().c_str());
		     for(int i = 0; i < 5; i++)
			     chat_add(0, 0xFF0000, "blue line");
	     },
	     {
	         {"the chat line's start", oldest_chat_line_start, is_magenta, true},
	         {"the chat line beside the health", oldest_chat_line_by_health, is_magenta, false},
	         {"the kill feed line's start", kill_feed_start, is_magenta, true},
	         {"the kill feed line beside the minimap", kill_feed_by_minimap, is_magenta, false},
	     }},
	    {"chat entry while typing",
	     [&] {
		     glfwSetTime(glfwGetTime() + 10.5);
		     key(GLFW_KEY_T);
		     type("/vot");
		     ASSERT_EQ(chat_typing, 1);
	     },
	     {
	         {"the entry's label", entry_label, is_white, true},
	         {"nothing past the word typed", entry_completed_part, is_white, false},
	     }},
	    {"chat entry after completion",
	     [&] {
		     key(GLFW_KEY_TAB);
		     ASSERT_STREQ(chat[0][0], "/votekick");
	     },
	     {
	         {"the completed word", entry_completed_part, is_white, true},
	     }},
	    {"exit question after Escape",
	     [&] {
		     key(GLFW_KEY_ESCAPE); // closes the entry
		     ASSERT_EQ(chat_typing, 0);
		     key(GLFW_KEY_ESCAPE);
		     ASSERT_EQ(hud_exit_prompt, 1);
	     },
	     {
	         {"the question", exit_question, is_warning, true},
	         {"the minimap's frame beside it", minimap_left_frame, is_black, true},
	     }},
	    {"back in the game after N",
	     [&] {
		     key(GLFW_KEY_N);
		     ASSERT_EQ(hud_exit_prompt, 0);
		     ASSERT_EQ(hud_current, &hud_play);
	     },
	     {
	         {"no question", exit_question, is_warning, false},
	     }},
	    {"browser screen after Escape and Y",
	     [&] {
		     key(GLFW_KEY_ESCAPE);
		     key(GLFW_KEY_Y);
		     ASSERT_EQ(hud_current, &hud_browser);
		     ASSERT_EQ(network_connected, 0);
	     },
	     {
	         {"the browser's background", window_centre, is_stone, true},
	         {"no minimap left standing", minimap_centre, is_cyan, false},
	     }},
	    // The other two menu screens, drawn like every frame here without
	    // changing anything.
	    {"settings screen",
	     [&] { hud_switch(&hud_options); },
	     {
	         {"the title", menu_title, is_yellow, true},
	     }},
	    {"controls screen",
	     [&] { hud_switch(&hud_keymap); },
	     {
	         {"the title", menu_title, is_yellow, true},
	     }},
	};
	run(situations);
}

// The weapon menu's layout at sizes from the smallest up to wide ones: the
// names and figures lie under the guns, inside the window and apart from each
// other, and neither they, the prompts nor the controls help reach into what
// a spinning gun covers. Then, on a real frame at this size, whatever the 2D
// overlay draws leaves the guns' pictures as the 3D pass drew them, and the
// names and figures are there.
TEST_P(HudScreens, WeaponMenuLeavesTheGunsClear) {
	const std::pair<int, int> sizes[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1080}};
	for(auto [w, h] : sizes) {
		SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
		Layout l = layout_for((float)w, (float)h);
		HudWeaponMenu menu;
		hud_weapon_menu_layout(l, camera_fov, &menu);
		const LayoutRect prompts = {0.0f, 43 * l.s, l.w, 61 * l.s};
		const LayoutRect controls = hud_controls_rect(l);
		for(int gun = 0; gun < 3; gun++) {
			const LayoutRect& card = menu.card[gun];
			EXPECT_GT(menu.picture[gun].right - menu.picture[gun].left, 50 * l.s) << "gun " << gun << " is seen";
			EXPECT_GE(card.left, 0.0f);
			EXPECT_LE(card.right, l.w);
			EXPECT_LE(card.top, menu.picture[gun].bottom) << "gun " << gun << "'s text is under it";
			EXPECT_FALSE(layout_rects_overlap(card, prompts)) << "gun " << gun;
			for(int other = 0; other < 3; other++) {
				EXPECT_FALSE(layout_rects_overlap(card, menu.picture[other])) << "card " << gun << ", gun " << other;
				if(other != gun) {
					EXPECT_FALSE(layout_rects_overlap(card, menu.card[other])) << gun << " and " << other;
				}
			}
			EXPECT_FALSE(layout_rects_overlap(prompts, menu.picture[gun])) << "gun " << gun;
		}
		// The controls help would cover the middle gun: it does not show.
		EXPECT_TRUE(layout_rects_overlap(controls, menu.picture[1]));
	}

	serve(SandboxConfig{});
	ASSERT_TRUE(frames_until([] { return !network_downloading_map && hud_select_screen == 1; }));
	camera_mode = CAMERA_OVERVIEW;
	EXPECT_TRUE(hud_controls_shown()) << "with the team menu";
	key(GLFW_KEY_1);
	ASSERT_EQ(hud_select_screen, 2);
	EXPECT_FALSE(hud_controls_shown()) << "with the weapon menu";
	frame();

	// The same moment drawn twice, with the overlay and with it hidden.
	clock_fake = clock_now();
	auto draw = [&](std::vector<uint8_t>* out) {
		main_draw();
		int w = settings.window_width, h = settings.window_height;
		out->resize((size_t)w * h * 4);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadBuffer(GL_BACK);
		glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out->data());
		window_swap();
	};
	std::vector<uint8_t> shown, hidden;
	draw(&shown);
	window_on_key(main_window, GLFW_KEY_F6, 0, GLFW_PRESS, 0);
	ASSERT_TRUE(action_down(ACTION_HIDE_HUD));
	draw(&hidden);
	window_on_key(main_window, GLFW_KEY_F6, 0, GLFW_PRESS, 0);
	clock_fake = -1.0f;
	pixels = shown;
	keep_picture("weapon menu");

	Layout l = layout();
	HudWeaponMenu menu;
	hud_weapon_menu_layout(l, camera_current_fov(), &menu);
	auto differing = [&](const LayoutRect& r) {
		int w = settings.window_width, count = 0;
		for(int y = std::max(0, (int)r.bottom); y < std::min((int)l.h, (int)r.top); y++)
			for(int x = std::max(0, (int)r.left); x < std::min((int)l.w, (int)r.right); x++) {
				size_t i = ((size_t)y * w + x) * 4;
				count += memcmp(&shown[i], &hidden[i], 3) != 0;
			}
		return count;
	};
	for(int gun = 0; gun < 3; gun++) {
		EXPECT_EQ(differing(menu.picture[gun]), 0) << "the overlay draws over gun " << gun;
		EXPECT_GT(differing(menu.card[gun]), 0) << "no name or figures under gun " << gun;
	}
}

INSTANTIATE_TEST_SUITE_P(Sizes, HudScreens, testing::Values(std::pair{800, 600}, std::pair{1024, 768}),
                         [](const testing::TestParamInfo<std::pair<int, int>>& info) {
	                         return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

} // namespace
