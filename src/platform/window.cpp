/*
 * Opens the one GLFW window and turns its callbacks into action states and calls through
 * window_receiver. window_init must come first, as it starts GLFW and registers the callbacks,
 * which then run inside window_poll_events or window_wait_events. A key passes through the binding
 * table to window_keys, which updates action_states for action_down and can set
 * screenshot_pending, consumed by the next window_swap. The settings structure is shared state:
 * creation and window_apply_settings read the size from it, on_resize writes it back, and the
 * screenshot code relies on it.
 */
#include "platform/window.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <lodepng.h>
#include <unistd.h>

#include "core/config.h"
#include "core/cp437.h"
#include "core/file.h"
#include "core/log.h"

GLFWwindow* main_window = nullptr;
int action_states[ACTION_STATES_MAX];

// Suffixes tried for screenshots of one second before the last is overwritten.
constexpr int SCREENSHOT_SUFFIX_MAX = 1000;

// A screenshot is taken from the back buffer of the next finished frame, just
// before it is swapped: after a swap the back buffer's contents are undefined.
static bool screenshot_pending = false;

// Registered before glfwInit, so a failure of the initialisation itself is reported here too.
static void on_error(int code, const char* text) {
	log_fatal("Major error occured: [%i] %s", code, text);
	// Wait for acknowledgement only when somebody sits at a console; a program
	// started from a desktop or by a test must never hang here.
	if(isatty(STDIN_FILENO))
		getchar();
}

// Settings above 1 give interval 0, a swap without waiting; 1, 0 and negative values pass through
// unchanged.
static int swap_interval_for(int vsync) {
	return vsync > 1 ? 0 : vsync;
}

WindowReceiver window_receiver = {};
unsigned char mouse_held[3] = {0, 0, 0};
unsigned char mouse_pressed[3] = {0, 0, 0};

// When the player last did anything to the window (clock_now seconds).
static float last_input = -1e9f;
static void note_input(void) {
	last_input = clock_now();
}

// Before the first event the age is about a billion seconds, so an untouched window counts as long
// idle.
float window_input_age(void) {
	return clock_now() - last_input;
}

// A zero or negative time returns at once and handles nothing; waiting events stay queued for
// window_poll_events.
void window_wait_events(float seconds) {
	if(seconds > 0.0f)
		glfwWaitEventsTimeout(seconds);
}

static void on_resize(GLFWwindow* window, int width, int height) {
	(void)window;
	note_input();
	if(window_receiver.resized)
		window_receiver.resized(width, height);
	// GL does not adapt the viewport by itself: without this, drawing would keep to the old size's
	// rectangle.
	glViewport(0, 0, width, height);
	// window_save_framebuffer takes its picture size from these two fields, so they must follow
	// each resize.
	settings.window_width = width;
	settings.window_height = height;
	glfwSwapInterval(swap_interval_for(settings.vsync));
}

// Where the last cursor event put the cursor. Events arrive in order, so a
// click handled in a slow frame sees the place it was made at, not where the
// pointer has gone since (which the live pointer query would give).
static bool cursor_known = false;
static double cursor_x = 0.0, cursor_y = 0.0;

void window_on_cursor(GLFWwindow* window, double x, double y) {
	(void)window;
	note_input();
	cursor_known = true;
	cursor_x = x;
	cursor_y = y;
	if(window_receiver.mouse_position)
		window_receiver.mouse_position(x, y);
}

void window_on_key(GLFWwindow* window, int key, int scancode, int action, int mods) {
	note_input();
	// GLFW numbers release 0 and press 1, the reverse of INPUT_RELEASE and INPUT_PRESS, so its
	// code cannot be passed on as it is. What is neither stays INPUT_REPEAT.
	int translated = INPUT_REPEAT;
	if(action == GLFW_RELEASE)
		translated = INPUT_RELEASE;
	else if(action == GLFW_PRESS)
		translated = INPUT_PRESS;

	// Negative when the key is bound to nothing: no action state changes then, but the receiver
	// still gets the event with the raw key.
	int bound = binding_translate(key, 0);
	if(bound >= 0)
		window_keys(window, bound, scancode, translated, mods ? 1 : 0);

	if(window_receiver.key)
		window_receiver.key(bound >= 0 ? bound : 0, action, mods, key);
}

void window_on_mouse_button(GLFWwindow* window, int button, int action, int mods) {
	(void)window;
	note_input();
	int b = MOUSE_LEFT;
	if(button == GLFW_MOUSE_BUTTON_RIGHT)
		b = MOUSE_RIGHT;
	else if(button == GLFW_MOUSE_BUTTON_MIDDLE)
		b = MOUSE_MIDDLE;

	int a = INPUT_REPEAT;
	if(action == GLFW_RELEASE)
		a = INPUT_RELEASE;
	else if(action == GLFW_PRESS)
		a = INPUT_PRESS;

	if(window_receiver.mouse_click)
		window_receiver.mouse_click(b, a, mods ? 1 : 0);
}

void window_on_scroll(GLFWwindow* window, double x, double y) {
	(void)window;
	// Sideways scrolling counts as input for the idle time, though only the vertical offset is
	// passed on.
	note_input();
	(void)x;
	if(window_receiver.mouse_scroll)
		window_receiver.mouse_scroll(y);
}

void window_on_char(GLFWwindow* window, unsigned int codepoint) {
	(void)window;
	note_input();
	if(window_receiver.text)
		window_receiver.text(codepoint);
}

// Counts as focused until the first focus event says otherwise.
static bool focused = true;

bool window_focused(void) {
	return focused;
}

void window_on_focus(GLFWwindow* window, int has_focus) {
	(void)window;
	note_input();
	focused = has_focus != 0;
	if(window_receiver.focus)
		window_receiver.focus(focused);
}

// Exits the process when GLFW or the window cannot be started, so after a return main_window is
// set.
void window_init(void) {
	main_window = nullptr;

	// Hints given before the library is initialised are discarded, so they
	// follow the initialisation.
	glfwSetErrorCallback(on_error);
	if(!glfwInit()) {
		log_fatal("GLFW3 init failed");
		exit(1);
	}

	glfwDefaultWindowHints();
	// Created hidden so that it can be centred before anyone sees it; glfwShowWindow reveals it
	// below.
	glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	// GLFW takes the version as a minimum: the driver may give a newer compatible context.
	glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
	glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);

	if(settings.multisamples)
		glfwWindowHint(GLFW_SAMPLES, settings.multisamples);

	GLFWwindow* window = glfwCreateWindow(settings.window_width, settings.window_height, "Tellurin v0.1.3",
	                                      settings.fullscreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
	if(!window) {
		log_fatal("Could not open window");
		glfwTerminate();
		exit(1);
	}
	main_window = window;

	// Half of the spare space goes on each side: an 800 x 600 window on a 1280 x 1024 desktop
	// lands at (240, 212). With no monitor or mode, the system's placement stands.
	GLFWmonitor* monitor = glfwGetPrimaryMonitor();
	const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
	if(mode)
		glfwSetWindowPos(window, (int)((mode->width - settings.window_width) * 0.5f),
		                 (int)((mode->height - settings.window_height) * 0.5f));

	glfwShowWindow(window);
	// GL calls need a current context, and on_resize makes one, so this precedes the callbacks.
	glfwMakeContextCurrent(window);

	glfwSetFramebufferSizeCallback(window, on_resize);
	glfwSetCursorPosCallback(window, window_on_cursor);
	glfwSetKeyCallback(window, window_on_key);
	glfwSetMouseButtonCallback(window, window_on_mouse_button);
	glfwSetScrollCallback(window, window_on_scroll);
	glfwSetCharCallback(window, window_on_char);
	glfwSetWindowFocusCallback(window, window_on_focus);
}

void window_apply_settings(void) {
	glfwWindowHint(GLFW_SAMPLES, settings.multisamples);
	glfwSetWindowSize(main_window, settings.window_width, settings.window_height);
	glfwSwapInterval(swap_interval_for(settings.vsync));

	GLFWmonitor* monitor = glfwGetPrimaryMonitor();
	const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
	// Size and swap interval are already applied by now; only the switch between fullscreen and
	// windowed is skipped.
	if(!mode)
		return;
	// Fullscreen uses the configured size with the desktop's refresh rate; a windowed one has no
	// rate of its own, hence GLFW_DONT_CARE.
	if(settings.fullscreen)
		glfwSetWindowMonitor(main_window, monitor, 0, 0, settings.window_width, settings.window_height,
		                     mode->refreshRate);
	else
		glfwSetWindowMonitor(main_window, nullptr, (mode->width - settings.window_width) / 2,
		                     (mode->height - settings.window_height) / 2, settings.window_width, settings.window_height,
		                     GLFW_DONT_CARE);
}

void window_poll_events(void) {
	glfwPollEvents();
}

void window_swap(void) {
	// The screenshot key asked for this frame's picture, still in the back
	// buffer.
	if(screenshot_pending) {
		// Cleared first, so one key press gives one attempt, even when saving fails.
		screenshot_pending = false;
		window_screenshot();
	}
	glfwSwapBuffers(main_window);
}

bool window_iconified(void) {
	return main_window && glfwGetWindowAttrib(main_window, GLFW_ICONIFIED);
}

bool window_should_close(void) {
	return glfwWindowShouldClose(main_window);
}

// glfwTerminate destroys the context along with the window, so GL objects such as display lists
// must be released before this call.
void window_shutdown(void) {
	glfwTerminate();
	main_window = nullptr;
}

float clock_fake = -1.0f;

float clock_now(void) {
	if(clock_fake >= 0.0f)
		return clock_fake;
	return (float)glfwGetTime();
}

// Tries fixed names first, then the function keys, then the keyboard layout; a key that none of
// them can name gives "?".
const char* window_key_label(int key) {
	switch(key) {
		case GLFW_KEY_SPACE: return "Space";
		case GLFW_KEY_ESCAPE: return "Esc";
		case GLFW_KEY_ENTER: return "Return";
		case GLFW_KEY_TAB: return "Tab";
		case GLFW_KEY_BACKSPACE: return "Backspace";
		case GLFW_KEY_RIGHT: return "Right";
		case GLFW_KEY_LEFT: return "Left";
		case GLFW_KEY_DOWN: return "Down";
		case GLFW_KEY_UP: return "Up";
		case GLFW_KEY_LEFT_SHIFT: return "LShift";
		case GLFW_KEY_LEFT_CONTROL: return "LCtrl";
		case GLFW_KEY_RIGHT_SHIFT: return "RShift";
		case GLFW_KEY_RIGHT_CONTROL: return "RCtrl";
		default: break;
	}

	static const char* const function_keys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
	                                            "F7", "F8", "F9", "F10", "F11", "F12"};
	// GLFW numbers F1 to F12 consecutively, so the difference is the index: GLFW_KEY_F3 gives 2,
	// "F3".
	if(key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
		return function_keys[key - GLFW_KEY_F1];

	// GLFW key codes for which the layout can have a name: apostrophe (39) to WORLD_2 (162), and
	// the keypad. The gap at 335 is keypad Enter, which prints nothing and so ends as "?".
	bool printable = key >= 39 && key <= 162;
	bool keypad = (key >= 320 && key <= 334) || key == 336;
	if(printable || keypad) {
		// The layout's name for the key is UTF-8; labels are drawn as the
		// game's text, code page 437.
		const char* name = glfwGetKeyName(key, 0);
		static char label[16];
		if(name && cp437_from_utf8(name, label, sizeof(label)) > 0)
			return label;
	}
	return "?";
}

// The string belongs to GLFW and lasts until the next clipboard call; null without a window or
// without text to give.
const char* window_clipboard_text(void) {
	return main_window ? glfwGetClipboardString(main_window) : nullptr;
}

void window_cursor_mode(int mode) {
	if(!main_window)
		return;
	// Asking GLFW for the present mode makes repeated calls harmless: only a real change between
	// captured and free acts.
	int current = glfwGetInputMode(main_window, GLFW_CURSOR);
	if(current == GLFW_CURSOR_DISABLED && mode == CURSOR_FREE) {
		glfwSetInputMode(main_window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
		// The position noted last was the captured cursor's, which only
		// turned the view; the pointer is where it was before the capture,
		// and no motion says so until it moves.
		glfwGetCursorPos(main_window, &cursor_x, &cursor_y);
	} else if(current == GLFW_CURSOR_NORMAL && mode == CURSOR_CAPTURED)
		glfwSetInputMode(main_window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
}

void window_cursor_pos(double* x, double* y) {
	// Until a cursor event has come the live pointer is asked; without a window the result is the
	// initial 0, 0.
	if(cursor_known || !main_window) {
		*x = cursor_x;
		*y = cursor_y;
		return;
	}
	glfwGetCursorPos(main_window, x, y);
}

void window_swap_interval(int interval) {
	glfwSwapInterval(interval);
}

int window_cpu_count(void) {
	// sysconf gives -1 when it cannot tell, which counts as one processor.
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? (int)n : 1;
}

int action_down(int action) {
	if(action < 0 || action >= ACTION_STATES_MAX)
		return 0;
	return action_states[action];
}

// Changes only the fullscreen flag in settings; the new width and height arrive there through
// on_resize.
static void toggle_fullscreen(void) {
	GLFWmonitor* monitor = glfwGetPrimaryMonitor();
	const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
	if(!mode)
		return;
	if(!settings.fullscreen) {
		glfwSetWindowMonitor(main_window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
		settings.fullscreen = 1;
	} else {
		// Leaving fullscreen gives a centred 800 x 600 window, at (560, 240) for a 1920 x 1080
		// mode.
		glfwSetWindowMonitor(main_window, nullptr, (mode->width - 800) / 2, (mode->height - 600) / 2, 800, 600,
		                     GLFW_DONT_CARE);
		settings.fullscreen = 0;
	}
}

void window_keys(GLFWwindow* window, int action, int scancode, int action_value, int mods) {
	(void)window;
	(void)scancode;
	(void)mods;
	if(action < 0 || action >= ACTION_STATES_MAX)
		return;

	// May be null; an action without a binding behaves as a held one.
	KeyBinding* binding = binding_for_action(action);
	bool toggle = binding && binding->toggle;

	// A held action is 1 from press to release. A toggled one flips on each press and ignores the
	// release: two full key strokes from 0 give 1, 1, 0, 0. Repeats match neither branch, so
	// holding the key does not flip it again.
	if(action_value == INPUT_PRESS) {
		if(!toggle)
			action_states[action] = 1;
		else if(!(window_receiver.typing && window_receiver.typing()))
			action_states[action] = !action_states[action];

		if(action == ACTION_FULLSCREEN)
			toggle_fullscreen();
		if(action == ACTION_SCREENSHOT)
			screenshot_pending = true;
	} else if(action_value == INPUT_RELEASE) {
		if(!toggle)
			action_states[action] = 0;
	}
}

// Needs the context current and must run before the swap, while the back buffer still holds the
// frame.
bool window_save_framebuffer(const char* path) {
	int width = settings.window_width;
	int height = settings.window_height;
	if(width <= 0 || height <= 0)
		return false;

	size_t row = (size_t)width * 4;
	// One block for two pictures: the rows as read, then the flipped copy, so a single free
	// releases both.
	unsigned char* pixels = (unsigned char*)malloc(row * height * 2);
	CHECK_ALLOCATION_ERROR(pixels);
	unsigned char* flipped = pixels + row * height;

	// No padding between rows, as the stride of width * 4 assumes.
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadBuffer(GL_BACK);
	glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);

	// The framebuffer is read bottom-up; the picture is written top-down and
	// fully opaque.
	for(int y = height - 1, out = 0; y >= 0; y--, out++) {
		// With a height of 3, source rows 2, 1, 0 become output rows 0, 1, 2.
		unsigned char* src = pixels + row * y;
		for(int x = 0; x < width; x++)
			src[x * 4 + 3] = 255;
		memcpy(flipped + row * out, src, row);
	}

	// lodepng returns 0 for success and an error code otherwise.
	bool ok = lodepng_encode32_file(path, flipped, width, height) == 0;
	free(pixels);
	return ok;
}

const char* window_screenshot(void) {
	static char name[64];
	long t = (long)time(nullptr);
	// A second one within the same second gets -1, -2, … instead of replacing
	// the first.
	snprintf(name, sizeof(name), "screenshots/%ld.png", t);
	// The last name tried ends in -999; if that exists too, the loop stops there and the file is
	// replaced.
	for(int n = 1; file_exists(name) && n < SCREENSHOT_SUFFIX_MAX; n++)
		snprintf(name, sizeof(name), "screenshots/%ld-%i.png", t, n);

	char message[96];
	bool saved = window_save_framebuffer(name);
	if(saved) {
		snprintf(message, sizeof(message), "Saved screenshot as %s", name);
	} else {
		log_error("Could not save screenshot as %s", name);
		snprintf(message, sizeof(message), "Could not save screenshot as %s", name);
	}
	// The text lives in this call's stack buffer, so a receiver that keeps it must copy it.
	if(window_receiver.message)
		window_receiver.message(message);
	// Points into the static buffer, which the next screenshot overwrites.
	return saved ? name : nullptr;
}

// Walks the bindings because the toggle flag is kept there; held actions keep their state until
// their key is released.
void bindings_clear_toggles(void) {
	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(b->toggle && b->action >= 0 && b->action < ACTION_STATES_MAX)
			action_states[b->action] = 0;
	}
}
