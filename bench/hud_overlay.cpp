// The in-game overlay's cost per frame at 1280 x 720 (needs an X server, e.g.
// Xvfb): the client's whole frame (display) from the local player's eyes on a
// meshed map, with the game screen's overlay and, as the reference measured
// in the same run, with the same screen minus its 2D pass. The overlay holds
// what a player sees while building: crosshair, health, block count and
// palette, six chat and six kill-feed lines, the minimap; the variants add
// the scoreboard over 32 players or put the big map in place of the minimap;
// the 2D pass alone is timed as well, free of the world's share of the noise.
// Each iteration ends with glFinish, so the software rasteriser's work counts.
// Usage: bench_hud_overlay [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "bench_util.h"
#include "core/action.h"
#include "core/config.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "world/chunk.h"

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

// The game screen without its 2D pass: the reference frame.
static Hud hud_world_only;

static void run_frames(benchmark::State& state, Hud* hud) {
	hud_current = hud;
	for(auto _ : state) {
		main_update(1.0f / 60.0f);
		main_draw();
		glFinish();
	}
	action_states[ACTION_VIEW_SCORE] = 0;
	action_states[ACTION_VIEW_MAP] = 0;
}

static void BM_FrameWithoutOverlay(benchmark::State& state) {
	run_frames(state, &hud_world_only);
}
BENCHMARK(BM_FrameWithoutOverlay)->Unit(benchmark::kMillisecond);

static void BM_FrameWithOverlay(benchmark::State& state) {
	run_frames(state, &hud_play);
}
BENCHMARK(BM_FrameWithOverlay)->Unit(benchmark::kMillisecond);

static void BM_FrameWithOverlayAndScoreboard(benchmark::State& state) {
	action_states[ACTION_VIEW_SCORE] = 1;
	run_frames(state, &hud_play);
}
BENCHMARK(BM_FrameWithOverlayAndScoreboard)->Unit(benchmark::kMillisecond);

static void BM_FrameWithOverlayAndBigMap(benchmark::State& state) {
	action_states[ACTION_VIEW_MAP] = 1;
	run_frames(state, &hud_play);
}
BENCHMARK(BM_FrameWithOverlayAndBigMap)->Unit(benchmark::kMillisecond);

// The overlay's 2D pass alone, drawn over whatever the last frame left:
// 0 as played, 1 with the scoreboard, 2 with the big map.
static void BM_OverlayAlone(benchmark::State& state) {
	hud_current = &hud_play;
	action_states[ACTION_VIEW_SCORE] = state.range(0) == 1;
	action_states[ACTION_VIEW_MAP] = state.range(0) == 2;
	for(auto _ : state) {
		hud_play_render_2D(WIDTH / 800.0f, HEIGHT / 600.0f);
		glFinish();
	}
	action_states[ACTION_VIEW_SCORE] = 0;
	action_states[ACTION_VIEW_MAP] = 0;
}
BENCHMARK(BM_OverlayAlone)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The game as a player has it: on team 0 with the block tool, 32 players
// with scores, a full chat and kill feed.
static void fill_game(void) {
	player_spawn_offline();
	gamestate.team_1 = {"Blue", 0, 0, 255};
	gamestate.team_2 = {"Green", 0, 255, 0};
	gamestate.gamemode = GAMEMODE_CTF;
	gamestate.gamemode_data.ctf.capture_limit = 10;
	players[own_id].tool = TOOL_BLOCK;
	players[own_id].color = {255, 31, 31};
	snprintf(players[own_id].name, sizeof(players[own_id].name), "Builder");
	for(int i = 1; i <= 32; i++) {
		Player& p = players[i];
		p.is_connected = 1;
		p.is_alive = 1;
		p.team = (unsigned char)(i % 2);
		p.score = i * 3 % 17;
		p.position = {256.0f + i, 40.0f, 256.0f - i};
		p.look = {1.0f, 0.0f, 0.0f};
		snprintf(p.name, sizeof(p.name), "Player %d", i);
	}
	for(int i = 0; i < 6; i++) {
		chat_add(0, 0xFFFFFF, "Player 3 (Blue): hold the bridge, I am bringing blocks");
		chat_add(1, 0x0000FF, "Player 4 killed Player 7 (Rifle)");
	}
}

// Chunks meshed and uploaded before anything is measured.
static void mesh_everything(void) {
	chunk_mark_all();
	hud_current = &hud_world_only;
	for(int frame = 0; frame < 2000 && (chunk_queue_length > 0 || frame < 60); frame++) {
		main_update(1.0f / 60.0f);
		main_draw();
		glFinish();
		usleep(1000);
	}
}

int main(int argc, char** argv) {
	log_set_level(LOG_ERROR);
	std::vector<uint8_t> image;
	if(!bench_map_image(&argc, argv, &image))
		return 1;
	// The assets sit in the build folder, one up from the benchmarks.
	char exe[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if(n <= 0)
		return 1;
	exe[n] = 0;
	std::filesystem::current_path(std::filesystem::path(exe).parent_path().parent_path());

	settings_defaults(&settings);
	settings.window_width = WIDTH;
	settings.window_height = HEIGHT;
	settings.vsync = 0;
	main_start();
	window_swap_interval(0);
	vxl_decode(image.data(), image.size(), map_voxels);
	image = {};
	fill_game();
	hud_world_only = hud_play;
	hud_world_only.render_2D = nullptr;
	hud_world_only.init = nullptr;
	mesh_everything();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
