#include "app/main.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/config.h"
#include "core/coords.h"
#include "core/file.h"
#include "core/log.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "interface/browser.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "ping/ping.h"
#include "platform/window.h"
#include "rendering/chunk_render.h"
#include "rendering/debris_render.h"
#include "rendering/displaylist.h"
#include "rendering/flash_render.h"
#include "rendering/font.h"
#include "rendering/grenade_render.h"
#include "rendering/kv6.h"
#include "rendering/map_render.h"
#include "rendering/matrix_upload.h"
#include "rendering/particle_render.h"
#include "rendering/player_render.h"
#include "rendering/texture.h"
#include "rendering/tool_render.h"
#include "rendering/tracer_render.h"
#include "simulation/blast.h"
#include "simulation/camera.h"
#include "simulation/debris.h"
#include "simulation/editor.h"
#include "simulation/grenade.h"
#include "simulation/gun.h"
#include "simulation/particle.h"
#include "simulation/player.h"
#include "simulation/tool.h"
#include "simulation/tracer.h"
#include "sound/sound.h"
#include "world/chunk.h"
#include "world/map.h"

extern char** environ;

void main_open_url(const char* url) {
	// The address goes to the system's opener as one argument; no shell ever
	// sees it.
	char opener[] = "xdg-open";
	char* argv[] = {opener, (char*)url, nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid;
	if(posix_spawnp(&pid, opener, &actions, nullptr, argv, environ) != 0)
		log_warn("Could not open %s in a web browser", url);
	posix_spawn_file_actions_destroy(&actions);
}

void main_init(void) {
	main_gl_state();

	map_alloc();

	displaylist_init();
	font_init();
	players_clear();
	particle_init();
	main_hook_network();
	network_init();
	ping_init();
	kv6_load_all();
	texture_init();
	sound_init();
	tracer_init();

	hud_switch(&hud_browser);
	chunk_init();
	gun_reset_stock();
	// Structures the floating-block search cuts off fall as bodies.
	map_on_floating = debris_release;
}

// One game-mode model at a position given in the server's frame.
static void draw_mode_model(Kv6Model* model, float x, float y, float z, int team) {
	CoordsVec3 w = coords_object_to_world(x, y, z);
	float wx = w.x, wy = w.y, wz = w.z;
	matrix_save();
	matrix_translate(wx, wy, wz);
	kv6_lighting(map_cell_of(wx, map_extent_x), map_cell_of(wy, map_extent_y), map_cell_of(wz, map_extent_z));
	matrix_upload_modelview();
	kv6_render(model, (uint8_t)team);
	matrix_restore();
}

void display_world(void) {
	glShadeModel(GL_FLAT);
	matrix_upload_modelview();
	chunk_render();

	kv6_lighting(-1, -1, -1);
	matrix_upload_modelview();
	particle_render();
	tracer_render();
	map_damage_render();
	matrix_upload_modelview();

	// The game state is the server's: a map viewed without one has no intel
	// and no bases (the zeroed state would put them in a corner of the map).
	if(!network_connected)
		return;
	if(gamestate.gamemode == GAMEMODE_CTF) {
		const ModeCtf& ctf = gamestate.gamemode_data.ctf;
		if(!(ctf.intels & 1))
			draw_mode_model(&mdl_intel, ctf.team_1_intel_location.pos.x, ctf.team_1_intel_location.pos.y,
			                ctf.team_1_intel_location.pos.z, 0);
		if(!(ctf.intels & 2))
			draw_mode_model(&mdl_intel, ctf.team_2_intel_location.pos.x, ctf.team_2_intel_location.pos.y,
			                ctf.team_2_intel_location.pos.z, 1);
		draw_mode_model(&mdl_base, ctf.team_1_base.x, ctf.team_1_base.y, ctf.team_1_base.z, 0);
		draw_mode_model(&mdl_base, ctf.team_2_base.x, ctf.team_2_base.y, ctf.team_2_base.z, 1);
	} else if(gamestate.gamemode == GAMEMODE_TC) {
		const ModeTc& tc = gamestate.gamemode_data.tc;
		int count = network_territory_count();
		for(int i = 0; i < count; i++) {
			const Territory& t = tc.territory[i];
			draw_mode_model(&mdl_base, t.x, t.y, t.z, t.team > 2 ? 2 : t.team);
		}
	}
}

// --- The frame ---

int main_frame_steps(float frame_time, float* step) {
	// NaN and negative times (a clock that went back) advance nothing.
	if(!(frame_time > 0.0f)) {
		*step = 0.0f;
		return 0;
	}
	float t = frame_time < FRAME_TIME_MAX ? frame_time : FRAME_TIME_MAX;
	int count = (int)ceilf(t / FRAME_STEP_MAX - 1e-4f);
	if(count < 1)
		count = 1;
	*step = t / (float)count;
	return count;
}

// What the local player does once a frame rather than once a step: the
// checks are against the clock, not the step, and fire at most once.
static void frame_own_actions(void) {
	Player* self = &players[own_id];
	if(self->raising && clock_now() - self->raise_time >= 0.5f)
		self->raising = 0;
	if(camera_mode == CAMERA_FIRST_PERSON) {
		// The case of a shot leaves the gun where it is drawn this frame.
		player_pose_local();
		gun_update(hud_select_screen != 0);
		tool_build_update();
		hud_grenade_in_hand();
	}
	// A freshly lowered tool does nothing (and is not drawn).
	tool_guard();
}

// One step of the world's simulation, at most FRAME_STEP_MAX long: the local
// player and the camera, then (once the map is there) everything that moves.
// The once-a-frame actions run in the last step, in the place they have
// in a frame of one step.
static void world_step(float dt, bool last) {
	bool typing = chat_typing != 0;
	player_move_own(dt, typing);
	matrix_use(view_matrix);
	matrix_set_identity();
	camera_view_update(dt, typing);
	matrix_use(model_matrix);
	matrix_set_identity();
	if(network_downloading_map)
		return;
	grenade_update(dt);
	tracer_update(dt);
	if(last)
		frame_own_actions();
	players_update(dt);
	debris_update(dt);
	particle_update(dt);
	blast_update(dt);
}

// The world's part of the frame's update: finished chunks and the next
// hand-out (nearest to last frame's camera), the projection, the simulation
// in bounded steps, the frustum, and whom the crosshair rests on.
static void world_update(float dt) {
	chunk_collect_finished();
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_current_fov(), (float)settings.window_width / (float)settings.window_height, 0.1f,
	                   settings.render_distance + 64.0f + 128.0f);
	// A frame of no time is still one step, of length 0: the camera sets the
	// view and the once-a-frame actions run.
	float step;
	int steps = std::max(1, main_frame_steps(dt, &step));
	for(int i = 0; i < steps; i++)
		world_step(step, i == steps - 1);
	camera_frustum_update();
	if(!network_downloading_map)
		player_pick_target();
}

void main_update(float dt) {
	if(hud_current->render_world)
		world_update(dt);
	if(hud_current->update)
		hud_current->update(dt);
}

// The frame's drawing with the matrices the update left: the world, then the
// screen's 3D and 2D parts. Reads the state and changes none of it.
void main_draw(void) {
	if(network_downloading_map)
		glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
	else
		glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);

	if(hud_current->render_world) {
		glEnable(GL_DEPTH_TEST);
		glDepthRange(0.0, 1.0);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		matrix_upload_projection();
		matrix_upload_modelview();

		// Given with the view loaded: a direction in world space.
		const float light_position[4] = {0.0f, -1.0f, 1.0f, 0.0f};
		glLightfv(GL_LIGHT0, GL_POSITION, light_position);

		if(!network_downloading_map) {
			displaylist_fog_enable();
			display_world();
			grenade_render();
			tool_outline_render(hud_block_drag, hud_block_drag_start);
			if(!tool_lowered())
				player_render_local(hud_current->render_local_player);
			matrix_upload_projection();
			matrix_upload_modelview();
			player_render_others();
			matrix_upload_modelview();
			debris_render();
			matrix_upload_modelview();
			flash_render_blasts();
			// A camera inside a block shows only the clear colour.
			if(!map_is_empty(map_cell_of(camera_pos_x, map_extent_x), map_cell_of(camera_pos_y, map_extent_y),
			                 map_cell_of(camera_pos_z, map_extent_z)))
				glClear(GL_COLOR_BUFFER_BIT);
			displaylist_fog_disable();
		}
	} else {
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	}

	if(hud_current->render_3D)
		hud_current->render_3D();

	glDisable(GL_DEPTH_TEST);
	glDisable(GL_MULTISAMPLE);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_ortho(0.0f, (float)settings.window_width, 0.0f, (float)settings.window_height, -1.0f, 1.0f);
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_modelview();
	matrix_upload_projection();
	if(hud_current->render_2D)
		hud_current->render_2D(settings.window_width / 800.0f, settings.window_height / 600.0f);

	if(settings.multisamples)
		glEnable(GL_MULTISAMPLE);
}

void main_frame(float dt) {
	window_poll_events(); // every input callback runs here
	network_update();     // every received packet is handled here
	main_update(dt);
	main_draw();
	sound_update();
	window_swap();
}

void main_on_exit(void) {
	ping_shutdown();
	if(settings.show_news && settings.news_url[0])
		main_open_url(settings.news_url);
	network_connect_cancel();
	if(network_connected)
		network_disconnect();
	// OpenAL complains at process exit about a device still open.
	sound_close();
	chunk_shutdown();
	if(main_window) {
		main_reset_gl();
		window_shutdown();
	}
}

float main_frame_period(int vsync, int fps_limit, bool menu, bool idle, bool background) {
	float period = 0.0f;
	if(vsync > 1)
		period = 1.0f / vsync;
	else if(vsync == 0 && fps_limit > 0)
		period = 1.0f / fps_limit;
	// A screen of text needs no more, one left alone less, and one nobody
	// looks at far less.
	if(menu)
		period = std::max(period, 1.0f / (idle ? MENU_IDLE_FPS : MENU_FPS));
	if(background)
		period = std::max(period, 1.0f / BACKGROUND_FPS);
	return period;
}

float main_frame_rest(float period, float spent) {
	return spent < period ? period - spent : 0.0f;
}

// Sleeps out the rest of a frame up to `period` after its start, but an input
// event wakes it (its callbacks run here): a resting frame then ends as soon
// as `busy_period`, the limit of a frame in use, allows.
static void rest_until(float start, float period, float busy_period) {
	for(;;) {
		float spent = clock_now() - start;
		if(window_input_age() <= spent)
			period = std::min(period, busy_period);
		float rest = main_frame_rest(period, spent);
		if(rest <= 0.0f)
			return;
		window_wait_events(rest);
	}
}

void main_start(void) {
	memory_policy();
	main_hook_window();
	main_hook_sound();
	main_hook_browser();
	config_on_apply = main_apply_settings;
	window_init();

	glewExperimental = GL_TRUE;
	if(glewInit() != GLEW_OK)
		log_error("Could not load extended OpenGL functions!");

	log_info("Vendor: %s", (const char*)glGetString(GL_VENDOR));
	log_info("Renderer: %s", (const char*)glGetString(GL_RENDERER));
	log_info("Version: %s", (const char*)glGetString(GL_VERSION));

	if(settings.multisamples) {
		glEnable(GL_MULTISAMPLE);
		log_info("MSAAx%i on", settings.multisamples);
	}

	while(glGetError() != GL_NO_ERROR)
		;

	main_init();
}

// The command line named a server: its connect ends the program when it
// fails, as it always has.
static bool join_from_command_line = false;

static void command_line_join_failed(void) {
	log_error("Error: Connection failed (use --help for instructions)");
	exit(1);
}

void main_connect_finished(int ok) {
	if(!join_from_command_line) {
		browser_connect_finished(ok);
		return;
	}
	// Given up (Escape, or another join from the browser): the program stays
	// on the browser like any other start.
	join_from_command_line = false;
	if(ok < 0)
		return;
	if(!ok)
		command_line_join_failed();
	log_info("Connection to %s successful", log_server_string(network_connect_address()).text);
	browser_remember_join(network_connect_address());
	hud_switch(&hud_play);
}

// The usage, answered before anything else: no window, GL, assets or files.
static const char* const usage_lines[] = {
    "Usage: client                     [server browser]",
    "       client -orq://<ip>:<port>  [custom address]",
    "       client <file.vxl>          [look at a map file]",
};

int main_run(int argc, char** argv) {
	log_catch_failed_new();
	settings_defaults(&settings);
	if(argc > 1 && !strcmp(argv[1], "--help")) {
		log_set_level(LOG_INFO);
		for(const char* line : usage_lines)
			log_info("%s", line);
		return 0;
	}

	const char* directories[] = {"logs", "cache", "screenshots"};
	for(const char* dir : directories)
		if(!file_dir_exists(dir))
			file_mkdir(dir);

	log_set_level(LOG_INFO);
	time_t now = time(nullptr);
	char log_name[32];
	struct tm local;
	localtime_r(&now, &local);
	strftime(log_name, sizeof(log_name), "logs/%m-%d-%Y.log", &local);
	log_set_fp(fopen(log_name, "a"));
	srand((unsigned)now);

	log_info("Game started!");

	config_load();
	main_start();
	atexit(main_on_exit);

	window_swap_interval(settings.vsync > 1 ? 0 : settings.vsync);

	if(argc > 1) {
		// A map file given instead of an address is shown without a server.
		if(file_exists(argv[1]) && !file_dir_exists(argv[1])) {
			browser_open_map(argv[1]);
		} else {
			// Connected in the frames to come, on the browser's screen, as a
			// join from there; only the outcome differs.
			join_from_command_line = true;
			if(!network_connect(argv[1] + 1))
				command_line_join_failed();
		}
	}

	float last = clock_now();
	while(!window_should_close()) {
		float start = clock_now();
		float dt = start - last;
		last = start;

		main_frame(dt);

		bool menu = !hud_current->render_world;
		bool background = !window_focused() || window_iconified();
		bool idle = window_input_age() > MENU_IDLE_SECONDS;
		rest_until(start, main_frame_period(settings.vsync, settings.fps_limit, menu, idle, background),
		           main_frame_period(settings.vsync, settings.fps_limit, menu, false, false));

		float frame = clock_now() - start;
		hud_fps = frame > 0.0f ? (int)(1.0f / frame) : 0;
	}

	return 0;
}
