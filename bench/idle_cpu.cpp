// Processor time of the client resting on the server browser at 800 x 600,
// against a baseline measured in the same run: a bare window of the same size
// on the same GL driver drawing one triangle at 60 frames a second. Both are
// read from /proc (user and system time of every thread) over five seconds,
// after two seconds to settle. The client is measured twice: on the browser
// after a fresh start, and on the browser after leaving a game on the sandbox
// server (Escape, then Y, sent with xdotool). Needs an X server (e.g. Xvfb)
// and xdotool; every process is ended by its PID.
// Counters: browser_pct, after_game_pct (target: at most 25 % of one core),
// baseline_pct.
// Usage: bench_idle_cpu [benchmark options]
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_process.h"

namespace fs = std::filesystem;

constexpr int WIDTH = 800; // the client's window without a config.ini
constexpr int HEIGHT = 600;
constexpr double SETTLE_SECONDS = 2.0;
constexpr double MEASURE_SECONDS = 5.0;

static std::string build_dir;

// User plus system time of every thread of a process so far, in seconds; a
// negative value once it is gone.
static double cpu_seconds(pid_t pid) {
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	size_t close = text.rfind(')'); // the command name may hold spaces
	if(close == std::string::npos)
		return -1.0;
	std::istringstream fields(text.substr(close + 2));
	std::string field;
	unsigned long long utime = 0, stime = 0;
	// Fields from the state (3rd) on: utime is the 14th, stime the 15th.
	for(int i = 3; i <= 15 && fields >> field; i++) {
		if(i == 14)
			utime = strtoull(field.c_str(), nullptr, 10);
		if(i == 15)
			stime = strtoull(field.c_str(), nullptr, 10);
	}
	return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

// The share of one core a process used over the measuring time, in percent.
static double cpu_percent(pid_t pid) {
	std::this_thread::sleep_for(std::chrono::duration<double>(SETTLE_SECONDS));
	double start = cpu_seconds(pid);
	auto t0 = std::chrono::steady_clock::now();
	std::this_thread::sleep_for(std::chrono::duration<double>(MEASURE_SECONDS));
	double end = cpu_seconds(pid);
	double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
	if(start < 0.0 || end < 0.0)
		return -1.0;
	return (end - start) / wall * 100.0;
}

// Runs xdotool and returns what it printed.
static std::string xdotool(const std::string& args) {
	std::string out;
	FILE* p = popen(("xdotool " + args + " 2>/dev/null").c_str(), "r");
	if(!p)
		return out;
	char buffer[256];
	while(fgets(buffer, sizeof(buffer), p))
		out += buffer;
	pclose(p);
	return out;
}

// The baseline child: the client's window size, one triangle a frame at 60
// frames a second, until it is ended.
static int run_triangle(void) {
	if(!glfwInit())
		return 1;
	GLFWwindow* window = glfwCreateWindow(WIDTH, HEIGHT, "bench_idle_cpu baseline", nullptr, nullptr);
	if(!window)
		return 1;
	glfwMakeContextCurrent(window);
	auto next = std::chrono::steady_clock::now();
	for(;;) {
		bench_triangle_frame(window);
		next += std::chrono::microseconds(16667);
		std::this_thread::sleep_until(next);
	}
}

static void BM_IdleBrowser(benchmark::State& state) {
	BenchScratch dir(build_dir);
	if(!dir.ok) {
		state.SkipWithError("no map generator");
		return;
	}
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	self[n > 0 ? n : 0] = 0;
	std::string client_out = (dir.path / "client.txt").string();

	double browser = 0.0, after_game = 0.0, baseline = 0.0;
	for(auto _ : state) {
		pid_t triangle = bench_start({self, "--triangle"}, (dir.path / "baseline.txt").string());
		baseline = cpu_percent(triangle);
		bench_stop(triangle);

		fs::current_path(dir.path);
		pid_t client = bench_start({build_dir + "/client"}, client_out);
		browser = cpu_percent(client);
		bench_stop(client);

		// A game on the sandbox server, left for the browser.
		int port = 0;
		pid_t server = bench_start_sandbox(build_dir, {"--map", dir.map(), "--bots", "4"},
		                                   (dir.path / "server.txt").string(), &port);
		if(!port) {
			state.SkipWithError("the sandbox server did not start");
			return;
		}
		client = bench_start({build_dir + "/client", "-orq://127.0.0.1:" + std::to_string(port)}, client_out);
		std::string window;
		for(int i = 0; i < 100 && window.empty(); i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			window = xdotool("search --name '^Tellurin'");
			window = window.substr(0, window.find('\n'));
		}
		std::this_thread::sleep_for(std::chrono::seconds(4)); // the map arrives and is meshed
		xdotool("windowfocus --sync " + window);
		std::this_thread::sleep_for(std::chrono::milliseconds(400));
		xdotool("key --window " + window + " Escape");
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		xdotool("key --window " + window + " y");
		after_game = cpu_percent(client);
		bool joined = bench_file_text(client_out).find("successful") != std::string::npos;
		bench_stop(client);
		bench_stop(server);
		fs::current_path("/");
		if(browser < 0.0 || after_game < 0.0 || baseline < 0.0 || !joined || window.empty()) {
			state.SkipWithError("the client or the baseline did not run");
			return;
		}
	}
	state.counters["browser_pct"] = browser;
	state.counters["after_game_pct"] = after_game;
	state.counters["baseline_pct"] = baseline;
}
BENCHMARK(BM_IdleBrowser)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
	return bench_process_main(argc, argv, run_triangle, &build_dir);
}
