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
void main_display(float dt);
void display_world(void);
void main_on_exit(void);

// Seconds the main loop sleeps after a frame that took `spent` seconds: with
// vsync above 1 the loop caps the frame rate itself.
float main_frame_rest(int vsync, float spent);

// Opens an address in the system's web browser (no shell involved).
void main_open_url(const char* url);
