// The spine: start-up, the main loop, the per-frame function and the exit
// handler; fills the hooks and receiver records of the lower layers. Main
// thread.
#pragma once

// Fills network_hooks with the effects the packet handlers ask for (start-up;
// tests, benchmarks and the fuzzer that run the handlers call it too).
void main_hook_network(void);
// Fills window_receiver: input to the active screen, typed text to the chat
// line, the font cache dropped on a resize (start-up, before the window opens;
// the tests call it too).
void main_hook_window(void);
// Fills sound_hooks: the listener on the camera, followed sounds on the player
// table (start-up, and the tests).
void main_hook_sound(void);
// The effects of applied settings: model meshes rebuilt with the current
// style, the sound volume. config_save calls it through config_on_apply.
void main_apply_settings(void);

// Fills browser_hooks: the system's web browser, and the ping module for the
// round-trip times and LAN servers (start-up, and the tests).
void main_hook_browser(void);

// The window with its context and everything main_init starts, for the
// settings already in place (main_run after reading config.ini; the screen
// tests and the overlay benchmark with their own window sizes).
void main_start(void);
// Runs the program (the executable's main calls this).
int main_run(int argc, char** argv);
void main_init(void);
// The GL state the client sets once at start-up (main_gl.cpp, apart from the
// rest of the program so that the benchmarks can set the same state).
void main_gl_state(void);
void display_world(void);
void main_on_exit(void);

// --- The frame ---

// The simulation advances in steps of at most FRAME_STEP_MAX seconds, and a
// frame longer than FRAME_TIME_MAX (a stopped process, a dragged window, a
// slow disk) counts as that long, so that no step is ever long enough to
// carry anything through a block.
constexpr float FRAME_STEP_MAX = 1.0f / 60.0f;
constexpr float FRAME_TIME_MAX = 0.25f;
// The frame time cut to FRAME_TIME_MAX, split into equal steps of at most
// FRAME_STEP_MAX: returns their number and sets *step to their length (0
// steps for a time that is not positive).
int main_frame_steps(float frame_time, float* step);
// One whole frame: input, network, update, draw, sound, swap.
void main_frame(float dt);
// The frame's update: the world in bounded steps (when the screen shows it),
// then the active screen's update.
void main_update(float dt);
// The frame's drawing from the state the update left; changes no state.
void main_draw(void);

// The frame-rate limits: the V-Sync setting's own cap above 1, else
// fps_limit while V-Sync is off; on the menu screens at most MENU_FPS, and
// MENU_IDLE_FPS once nothing has happened for MENU_IDLE_SECONDS (a menu
// nobody touches changes by a pixel at a time); at most BACKGROUND_FPS while
// the window is unfocused or minimised. The shortest frame allowed, in
// seconds (0: no limit).
constexpr int MENU_FPS = 60;
constexpr int MENU_IDLE_FPS = 15;
constexpr float MENU_IDLE_SECONDS = 1.0f;
constexpr int BACKGROUND_FPS = 10;
float main_frame_period(int vsync, int fps_limit, bool menu, bool idle, bool background);
// Seconds the main loop sleeps after a frame that took `spent` seconds, for a
// frame period (0 none).
float main_frame_rest(float period, float spent);

// --- One reset per lifetime (main_reset.cpp) ---

// A new map: the players, grenades, falling bodies, particles, tracers, map
// damage, the crosshair target, the chunks drawn, the map editor and the game
// screen's map state. The network's map_reset hook; the browser's before a
// map file.
void main_reset_map(void);
// A connection's end (and every attempt): its map as main_reset_map, the
// local weapon, the game screen's menus and questions. The network's
// connection_reset hook.
void main_reset_connection(void);
// The GL context ends (while it is still current): every chunk display list,
// model mesh, shader, texture and font atlas is deleted; each is made again
// when next needed in a new context.
void main_reset_gl(void);

// A connect has ended (the network's connect_result hook): the browser's
// join, or the command line's, which ends the program when it fails.
void main_connect_finished(int ok);

// Opens an address in the system's web browser (no shell involved).
void main_open_url(const char* url);
