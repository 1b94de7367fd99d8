// What the benchmarks that measure whole programs share: starting one with its
// output in a file and ending it by its PID, the build folder they run from,
// a scratch folder with the generated assets and a map, and the sandbox
// server with the port it took. Main thread only.
#pragma once

#include <chrono>
#include <climits>
#include <csignal>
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

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

// The build folder: the parent of the folder this benchmark runs from.
inline std::string bench_build_dir(void) {
	char exe[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
	if(n <= 0)
		return "";
	exe[n] = 0;
	return std::filesystem::path(exe).parent_path().parent_path().string();
}

// Starts a program (a path, or a name looked up on PATH) with its output in a
// file; the child's PID.
inline pid_t bench_start(const std::vector<std::string>& args, const std::string& output) {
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

// Ends a program bench_start started: SIGTERM, then SIGKILL after 5 s.
inline void bench_stop(pid_t pid) {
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

inline std::string bench_file_text(const std::string& path) {
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A folder of its own for the client: the build's assets linked in, a
// config.ini that opens nothing at exit, and the generated map (map.vxl).
struct BenchScratch {
	std::filesystem::path path;
	bool ok = false;
	explicit BenchScratch(const std::string& build_dir) {
		char name[] = "/tmp/tellurin-bench-XXXXXX";
		path = mkdtemp(name);
		for(const char* assets : {"png", "kv6", "wav", "fonts"})
			std::filesystem::create_directory_symlink(std::filesystem::path(build_dir) / assets, path / assets);
		std::ofstream(path / "config.ini") << "[client]\nshow_news = 0\n";
		ok = system((build_dir + "/tools/mapgen " + map() + " >/dev/null").c_str()) == 0;
	}
	~BenchScratch() {
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
	std::string map(void) const {
		return (path / "map.vxl").string();
	}
	BenchScratch(const BenchScratch&) = delete;
	BenchScratch& operator=(const BenchScratch&) = delete;
};

// The sandbox server on any free ports with the given extra arguments; the
// game port it listens on in *port (0 when it did not start, and then it is
// ended already).
inline pid_t bench_start_sandbox(const std::string& build_dir, const std::vector<std::string>& args,
                                 const std::string& output, int* port) {
	std::vector<std::string> command = {build_dir + "/tools/sandbox_server", "--port", "0", "--http-port", "0"};
	command.insert(command.end(), args.begin(), args.end());
	pid_t server = bench_start(command, output);
	*port = 0;
	const char* mark = "listening on 127.0.0.1:";
	for(int i = 0; i < 100 && !*port; i++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		std::string out = bench_file_text(output);
		size_t at = out.find(mark);
		if(at != std::string::npos)
			*port = atoi(out.c_str() + at + strlen(mark));
	}
	if(!*port)
		bench_stop(server);
	return server;
}

// One frame of the baselines: a red triangle on black, swapped, events polled.
inline void bench_triangle_frame(GLFWwindow* window) {
	glClear(GL_COLOR_BUFFER_BIT);
	glBegin(GL_TRIANGLES);
	glColor3f(1, 0, 0);
	glVertex2f(-0.5f, -0.5f);
	glVertex2f(0.5f, -0.5f);
	glVertex2f(0.0f, 0.5f);
	glEnd();
	glfwSwapBuffers(window);
	glfwPollEvents();
}

// The main of such a benchmark: "--triangle" runs its baseline child instead;
// otherwise the benchmarks run from the build folder they were built in.
inline int bench_process_main(int argc, char** argv, int (*baseline)(void), std::string* build_dir) {
	if(argc > 1 && !strcmp(argv[1], "--triangle"))
		return baseline();
	*build_dir = bench_build_dir();
	if(build_dir->empty())
		return 1;
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
