// Resident memory of the client in a game on the generated map, against a
// baseline measured in the same run: a program with a window of the same size
// on the same GL driver that draws one triangle. Needs an X server (e.g. Xvfb).
// The client runs for real: the sandbox server beside the benchmarks sends it
// the map, and the client is read once its resident size has settled (every
// chunk meshed and uploaded) and then ended by its PID, as is the server.
// Beside them, the floor (bench_memory_floor, read the same way): the map
// store, every chunk's mesh in the client's vertex format, the world drawn
// with the fog, and an open sound device, with nothing else, which is the
// least any client in a game on this map holds on this driver.
// Counters: client_MiB, baseline_MiB, above_MiB (target 100), peak_MiB,
// floor_MiB, floor_above_MiB (the floor above the baseline) and
// over_floor_MiB (the client above the floor).
// Usage: bench_memory [benchmark options]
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

static std::string build_dir;

// VmRSS of a process in MiB, 0 once it is gone.
static double resident_mib(pid_t pid) {
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while(std::getline(status, line))
		if(line.rfind("VmRSS:", 0) == 0)
			return atof(line.c_str() + 6) / 1024.0;
	return 0.0;
}

// Polls a process's resident size until it has not grown for settle seconds
// (or limit seconds have passed): the highest reading of those settled
// seconds, since a frame's working memory comes and goes; the peak of the
// whole run in *peak.
static double settled_resident(pid_t pid, double settle, double limit, double* peak) {
	double last = 0.0, stable_since = 0.0, settled = 0.0;
	*peak = 0.0;
	for(double t = 0.0; t < limit; t += 0.1) {
		double now = resident_mib(pid);
		if(now == 0.0)
			return 0.0;
		*peak = std::max(*peak, now);
		if(now > last + 0.5) {
			last = now;
			stable_since = t;
			settled = now;
		} else {
			settled = std::max(settled, now);
			if(t - stable_since >= settle)
				return settled;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return std::max(settled, resident_mib(pid));
}

// The baseline child: the client's window hints, one triangle a frame for two
// seconds, then its own resident size on standard output.
static int run_triangle(void) {
	if(!glfwInit())
		return 1;
	glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
	glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
	GLFWwindow* window = glfwCreateWindow(WIDTH, HEIGHT, "bench_memory baseline", nullptr, nullptr);
	if(!window)
		return 1;
	glfwShowWindow(window);
	glfwMakeContextCurrent(window);
	for(int frame = 0; frame < 120; frame++) {
		bench_triangle_frame(window);
		std::this_thread::sleep_for(std::chrono::milliseconds(16));
	}
	printf("%.2f\n", resident_mib(getpid()));
	fflush(stdout);
	glfwTerminate();
	return 0;
}

static void BM_ClientMemory(benchmark::State& state) {
	BenchScratch dir(build_dir);
	if(!dir.ok) {
		state.SkipWithError("no map generator");
		return;
	}
	std::string map = dir.map();
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	self[n > 0 ? n : 0] = 0;

	double client = 0.0, baseline = 0.0, peak = 0.0, floor = 0.0;
	for(auto _ : state) {
		// The baseline first, alone.
		std::string baseline_out = (dir.path / "baseline.txt").string();
		pid_t triangle = bench_start({self, "--triangle"}, baseline_out);
		int status = 0;
		waitpid(triangle, &status, 0);
		baseline = atof(bench_file_text(baseline_out).c_str());

		// The floor, alone, read as the client is.
		pid_t least = bench_start({build_dir + "/bench/bench_memory_floor", map}, (dir.path / "floor.txt").string());
		double floor_peak = 0.0;
		floor = settled_resident(least, 3.0, 30.0, &floor_peak);
		bench_stop(least);

		int port = 0;
		pid_t server = bench_start_sandbox(build_dir, {"--map", map}, (dir.path / "server.txt").string(), &port);
		if(!port) {
			state.SkipWithError("the sandbox server did not start");
			return;
		}
		fs::current_path(dir.path);
		pid_t game = bench_start({build_dir + "/client", "-orq://127.0.0.1:" + std::to_string(port)},
		                         (dir.path / "client.txt").string());
		client = settled_resident(game, 3.0, 30.0, &peak);
		bench_stop(game);
		bench_stop(server);
		fs::current_path("/");
		if(client == 0.0 || baseline == 0.0 || floor == 0.0) {
			state.SkipWithError("the client, the baseline or the floor did not run");
			return;
		}
	}
	state.counters["client_MiB"] = client;
	state.counters["peak_MiB"] = peak;
	state.counters["baseline_MiB"] = baseline;
	state.counters["above_MiB"] = client - baseline;
	state.counters["floor_MiB"] = floor;
	state.counters["floor_above_MiB"] = floor - baseline;
	state.counters["over_floor_MiB"] = client - floor;
}
BENCHMARK(BM_ClientMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
	return bench_process_main(argc, argv, run_triangle, &build_dir);
}
