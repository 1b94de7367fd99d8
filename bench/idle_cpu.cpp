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

// Starts a program with its output in a file; the child's PID.
static pid_t start(const std::vector<std::string>& args, const std::string& output) {
	pid_t pid = fork();
	if(pid == 0) {
		int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		int in = open("/dev/null", O_RDONLY);
		dup2(in, 0);
		dup2(out, 1);
		dup2(out, 2);
		std::vector<char*> argv;
		for(const std::string& a : args)
			argv.push_back((char*)a.c_str());
		argv.push_back(nullptr);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	return pid;
}

static void stop(pid_t pid) {
	if(pid <= 0)
		return;
	kill(pid, SIGTERM);
	for(int i = 0; i < 50; i++) {
		if(waitpid(pid, nullptr, WNOHANG) == pid)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	kill(pid, SIGKILL);
	waitpid(pid, nullptr, 0);
}

static std::string file_text(const std::string& path) {
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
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
		glClear(GL_COLOR_BUFFER_BIT);
		glBegin(GL_TRIANGLES);
		glColor3f(1, 0, 0);
		glVertex2f(-0.5f, -0.5f);
		glVertex2f(0.5f, -0.5f);
		glVertex2f(0.0f, 0.5f);
		glEnd();
		glfwSwapBuffers(window);
		glfwPollEvents();
		next += std::chrono::microseconds(16667);
		std::this_thread::sleep_until(next);
	}
}

struct Scratch {
	fs::path path;
	Scratch() {
		char name[] = "/tmp/tellurin-idle-XXXXXX";
		path = mkdtemp(name);
	}
	~Scratch() {
		std::error_code ec;
		fs::remove_all(path, ec);
	}
};

static void BM_IdleBrowser(benchmark::State& state) {
	Scratch dir;
	for(const char* assets : {"png", "kv6", "wav", "fonts"})
		fs::create_directory_symlink(fs::path(build_dir) / assets, dir.path / assets);
	// The defaults, with nothing opened at exit.
	std::ofstream(dir.path / "config.ini") << "[client]\nshow_news = 0\n";
	std::string map = (dir.path / "map.vxl").string();
	if(system((build_dir + "/tools/mapgen " + map + " >/dev/null").c_str()) != 0) {
		state.SkipWithError("no map generator");
		return;
	}
	char self[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
	self[n > 0 ? n : 0] = 0;

	double browser = 0.0, after_game = 0.0, baseline = 0.0;
	for(auto _ : state) {
		pid_t triangle = start({self, "--triangle"}, (dir.path / "baseline.txt").string());
		baseline = cpu_percent(triangle);
		stop(triangle);

		fs::current_path(dir.path);
		pid_t client = start({build_dir + "/client"}, (dir.path / "client.txt").string());
		browser = cpu_percent(client);
		stop(client);

		// A game on the sandbox server, left for the browser.
		std::string server_out = (dir.path / "server.txt").string();
		pid_t server =
		    start({build_dir + "/tools/sandbox_server", "--port", "0", "--http-port", "0", "--map", map, "--bots", "4"},
		          server_out);
		int port = 0;
		for(int i = 0; i < 100 && !port; i++) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			std::string out = file_text(server_out);
			size_t at = out.find("listening on 127.0.0.1:");
			if(at != std::string::npos)
				port = atoi(out.c_str() + at + strlen("listening on 127.0.0.1:"));
		}
		if(!port) {
			stop(server);
			state.SkipWithError("the sandbox server did not start");
			return;
		}
		client = start({build_dir + "/client", "-orq://127.0.0.1:" + std::to_string(port)},
		               (dir.path / "client.txt").string());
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
		bool joined = file_text((dir.path / "client.txt").string()).find("successful") != std::string::npos;
		stop(client);
		stop(server);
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
	if(argc > 1 && !strcmp(argv[1], "--triangle"))
		return run_triangle();
	char exe[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if(n <= 0)
		return 1;
	exe[n] = 0;
	build_dir = fs::path(exe).parent_path().parent_path().string();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
