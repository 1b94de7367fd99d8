// The real program in a real window under the test command's X server,
// driven like a player would: a key press, the window's close button.
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <vector>

#include "../../tools/sandbox_server/server.h"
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

TEST(Desktop, ScreenshotKeyAndCloseButton) {
	REQUIRE_DISPLAY();
	PrivateDisplay x;
	ASSERT_TRUE(x.ok()) << "could not start a private X server";
	TempDir dir(true);
	std::ofstream("config.ini") << "[client]\nshow_news = 0\n";
	BackgroundProcess client = start_process({client_path()}, "client.out");

	Display* display = XOpenDisplay(nullptr);
	ASSERT_NE(display, nullptr);
	Window window = 0;
	for(int i = 0; i < 400 && !window; i++) {
		window = find_window(display, DefaultRootWindow(display), "Tellurin v0.1.3");
		if(!window)
			usleep(50000);
	}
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
		Window window = 0;
		for(int i = 0; i < 600 && !window; i++) {
			window = find_window(display, DefaultRootWindow(display), "Tellurin v0.1.3");
			if(!window)
				usleep(50000);
		}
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
