// The real program in a real window under the test command's X server,
// driven like a player would: a key press, the window's close button.
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "../../tools/sandbox_server/server.h"
#include "connect_util.h"
#include "process_util.h"
#include "test_util.h"

// Xlib's macros (None, Bool, Status) clash with the test framework: last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

Window find_window(Display* display, Window parent, const char* title) {
	Window root, parent_out, *children = nullptr;
	unsigned count = 0;
	if(!XQueryTree(display, parent, &root, &parent_out, &children, &count))
		return 0;
	Window found = 0;
	for(unsigned i = 0; i < count && !found; i++) {
		char* name = nullptr;
		if(XFetchName(display, children[i], &name) && name) {
			if(!strcmp(name, title))
				found = children[i];
			XFree(name);
		}
		if(!found)
			found = find_window(display, children[i], title);
	}
	if(children)
		XFree(children);
	return found;
}

// The client's window once it shows, or 0 after 30 s.
Window wait_for_window(Display* display) {
	Window window = 0;
	for(int i = 0; i < 600 && !window; i++) {
		window = find_window(display, DefaultRootWindow(display), "Tellurin v0.1.3");
		if(!window)
			usleep(50000);
	}
	return window;
}

// What the window manager does when the close button is clicked.
void send_close_request(Display* display, Window window) {
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(display, window, False, NoEventMask, &event);
	XFlush(display);
}

// Yellow pixels of the window in the box of the given size around its centre
// (the connect notice is yellow text there).
int yellow_near_centre(Display* display, Window window, int half_width, int half_height) {
	XWindowAttributes attributes;
	if(!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
		return -1;
	int x0 = attributes.width / 2 - half_width, y0 = attributes.height / 2 - half_height;
	XImage* image = XGetImage(display, window, x0, y0, 2 * half_width, 2 * half_height, AllPlanes, ZPixmap);
	if(!image)
		return -1;
	int count = 0;
	for(int y = 0; y < 2 * half_height; y++)
		for(int x = 0; x < 2 * half_width; x++) {
			unsigned long pixel = XGetPixel(image, x, y);
			int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
			count += r > 200 && g > 200 && b < 80;
		}
	XDestroyImage(image);
	return count;
}

// A sum over the window's pixels in its top-left corner (the drifting
// background, outside the panel): it changes while the window is redrawn.
unsigned long corner_sum(Display* display, Window window) {
	XImage* image = XGetImage(display, window, 0, 0, 60, 60, AllPlanes, ZPixmap);
	if(!image)
		return 0;
	unsigned long sum = 0;
	for(int y = 0; y < 60; y++)
		for(int x = 0; x < 60; x++)
			sum = sum * 31 + XGetPixel(image, x, y);
	XDestroyImage(image);
	return sum;
}

// A connect to a server that never answers: the window keeps drawing the
// browser with the notice (its picture changes), Escape gives the connect up,
// and the close button ends the program at once while a connect is under way
// (status 0: it did not wait for the connect to fail, which ends the program
// with 1).
TEST(Desktop, ConnectToASilentServerLeavesTheWindowDrawingAndClosable) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir(true);
	std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	SilentPort silent;
	std::string address = "-orq://127.0.0.1:" + std::to_string(silent.port);
	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);

	BackgroundProcess client = start_process({client_path(), address}, "client.out");
	Window window = wait_for_window(display);
	ASSERT_NE(window, 0u) << file_text("client.out");
	EXPECT_TRUE(wait_until([&] { return yellow_near_centre(display, window, 150, 40) > 20; }, 2.0))
	    << "no connect notice drawn";
	// Seen from outside, the window keeps being drawn meanwhile.
	unsigned long before = corner_sum(display, window);
	EXPECT_TRUE(wait_until([&] { return corner_sum(display, window) != before; }, 1.5))
	    << "the window stood still during the connect";
	xdotool({"windowfocus", "--sync", std::to_string(window)});
	usleep(400000);
	xdotool({"key", "Escape"});
	EXPECT_TRUE(wait_until([&] { return yellow_near_centre(display, window, 150, 40) == 0; }, 2.0))
	    << "the notice stayed after Escape";
	usleep(3000000); // past the first version's wait: nothing runs on
	send_close_request(display, window);
	EXPECT_EQ(wait_process(client, 30.0), 0) << file_text("client.out");
	std::string out = file_text("client.out");
	EXPECT_NE(out.find("cancelled"), std::string::npos) << out;
	EXPECT_EQ(out.find("No response"), std::string::npos) << out;

	// Closed while the connect waits for its answer.
	client = start_process({client_path(), address}, "client.out");
	window = wait_for_window(display);
	ASSERT_NE(window, 0u) << file_text("client.out");
	usleep(500000);
	send_close_request(display, window);
	EXPECT_EQ(wait_process(client, 30.0), 0) << file_text("client.out");
	XCloseDisplay(display);
}

TEST(Desktop, ScreenshotKeyAndCloseButton) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir(true);
	std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	BackgroundProcess client = start_process({client_path()}, "client.out");

	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);
	Window window = wait_for_window(display);
	ASSERT_NE(window, 0u) << file_text("client.out");

	bool saved = false;
	for(int attempt = 0; attempt < 10 && !saved; attempt++) {
		xdotool({"key", "F5"});
		for(int i = 0; i < 40 && !saved; i++) {
			usleep(50000);
			saved = std::filesystem::exists("screenshots") && !std::filesystem::is_empty("screenshots");
		}
	}
	EXPECT_TRUE(saved) << "F5 wrote no screenshot";

	send_close_request(display, window);
	int status = wait_process(client, 30.0);
	XCloseDisplay(display);
	EXPECT_EQ(status, 0) << file_text("client.out");

	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char name[32];
	strftime(name, sizeof(name), "logs/%m-%d-%Y.log", &local);
	std::string log = file_text(name);
	EXPECT_NE(log.find("Game started!"), std::string::npos);
	EXPECT_NE(log.find("Saved screenshot as screenshots/"), std::string::npos) << log;
}

// The close button always ends the program, in a game (with a server to say
// goodbye to), while other work keeps every processor busy. Once it took more
// than ten seconds: the goodbye waited anew after each packet the server sent.
// The bound below only catches a hang; it is no timing figure.
TEST(Desktop, CloseButtonEndsAGameWhileTheMachineIsBusy) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir(true);
	// News on, but no page set: nothing may be opened at exit.
	std::ofstream("config.ini") << "[client]\nshow_news = 1\n";
	SandboxServer* server = sandbox_start(SandboxConfig{});
	ASSERT_NE(server, nullptr);
	std::string address = "-orq://127.0.0.1:" + std::to_string(sandbox_port(server));

	std::atomic<bool> loading{true};
	std::vector<std::thread> load;
	for(unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); i++)
		load.emplace_back([&] {
			while(loading.load(std::memory_order_relaxed))
				;
		});
	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);
	for(int round = 0; round < 3; round++) {
		SCOPED_TRACE(round);
		BackgroundProcess client = start_process({client_path(), address}, "client.out");
		Window window = wait_for_window(display);
		for(int i = 0; i < 600 && sandbox_clients(server) == 0; i++)
			usleep(50000);
		EXPECT_NE(window, 0u) << file_text("client.out");
		EXPECT_EQ(sandbox_clients(server), 1);
		usleep(500000); // the map arrives and is meshed meanwhile
		if(window)
			send_close_request(display, window);
		int status = wait_process(client, 120.0);
		std::string out = file_text("client.out");
		EXPECT_EQ(status, 0) << out;
		EXPECT_EQ(out.find("device not closed"), std::string::npos) << out;
		EXPECT_EQ(out.find("in a web browser"), std::string::npos) << out;
		for(int i = 0; i < 200 && sandbox_clients(server) > 0; i++)
			usleep(50000);
	}
	XCloseDisplay(display);
	loading = false;
	for(std::thread& t : load)
		t.join();
	sandbox_stop(server);
}

} // namespace
