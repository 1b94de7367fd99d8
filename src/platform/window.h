// The window layer: the one window and its OpenGL context, time, cursor,
// clipboard, key labels, and every input event. Keys become actions through
// the binding table; the per-action state is polled with action_down; the
// global actions (fullscreen, screenshot) are handled here and every event is
// handed to window_receiver, which the top layer fills. Main thread only;
// callbacks run inside window_poll_events.
#pragma once

#include "core/action.h"

struct GLFWwindow;

enum {
	INPUT_PRESS = 0,
	INPUT_RELEASE = 1,
	INPUT_REPEAT = -1,
};

enum {
	MOUSE_LEFT = 0,
	MOUSE_MIDDLE = 1,
	MOUSE_RIGHT = 2,
};

enum {
	CURSOR_CAPTURED = 0,
	CURSOR_FREE = 1,
};

// Where the window hands its events; app fills it (main_hook_window) before
// the window opens. An entry left empty drops its events.
typedef struct {
	// A key, after the bound action's state is updated: the action (0 when the
	// key is bound to none), the windowing library's action, modifiers and key.
	void (*key)(int action, int key_action, int mods, int key);
	void (*mouse_click)(int button, int action, int mods); // MOUSE_*, INPUT_*
	void (*mouse_position)(double x, double y);
	void (*mouse_scroll)(double y);
	void (*text)(unsigned int codepoint); // a typed character
	bool (*typing)(void);                 // text entry open: toggled actions keep their state
	void (*resized)(int width, int height);
	void (*message)(const char* text); // a line for the player (the screenshot's name)
	void (*focus)(bool focused);       // the window gained or lost the keyboard focus
} WindowReceiver;
extern WindowReceiver window_receiver;

extern GLFWwindow* main_window;
extern int action_states[ACTION_STATES_MAX];
// Mouse buttons held in the game screen: left, right, middle.
extern unsigned char mouse_held[3]; // written by the screens' input
// Set with a press, cleared once a frame has read the buttons: a click whose
// press and release arrive between two frames still counts for one.
extern unsigned char mouse_pressed[3];

void window_init(void);
void window_apply_settings(void);
// Every pending window event; the input callbacks run inside this call.
void window_poll_events(void);
// The finished frame to the screen (the screenshot key's picture first).
void window_swap(void);
// The window is minimised.
bool window_iconified(void);
// Seconds since the last input event of any kind (keys, text, the mouse,
// focus, a resize).
float window_input_age(void);
// Sleeps until an event arrives or the time is up; the event's callbacks run
// inside this call.
void window_wait_events(float seconds);
bool window_should_close(void);
void window_shutdown(void);
float clock_now(void);
// Tests: while this is 0 or more, clock_now returns it instead of the time.
extern float clock_fake;
// The key's label in code page 437, as text is drawn; a layout's own name for
// a key is valid until the next call.
const char* window_key_label(int key);
const char* window_clipboard_text(void);
void window_cursor_mode(int mode);
// Whether the window has the keyboard focus (as of the last focus event).
bool window_focused(void);
// The cursor as of the last cursor event (window coordinates, y down).
void window_cursor_pos(double* x, double* y);
void window_swap_interval(int interval);
int window_cpu_count(void);
int action_down(int action);
// Releases every toggled action (a screen switch).
void bindings_clear_toggles(void);

// The global key handler: action state, toggles, fullscreen, screenshot.
void window_keys(GLFWwindow* window, int action, int scancode, int action_value, int mods);

// Event entry points with the windowing library's codes, as registered with
// it; exposed so that tests can deliver events without a real keyboard.
void window_on_key(GLFWwindow* window, int key, int scancode, int action, int mods);
void window_on_mouse_button(GLFWwindow* window, int button, int action, int mods);
void window_on_cursor(GLFWwindow* window, double x, double y);
void window_on_scroll(GLFWwindow* window, double x, double y);
void window_on_char(GLFWwindow* window, unsigned int codepoint);
void window_on_focus(GLFWwindow* window, int focused);

// Writes the framebuffer as "screenshots/<time>.png" ("<time>-1.png", … when
// that exists) and tells the player; a failure is logged at ERROR and told
// too. Returns the file name written, or null on failure.
const char* window_screenshot(void);
// Encodes the current framebuffer (read from the back buffer) into path.
bool window_save_framebuffer(const char* path);
