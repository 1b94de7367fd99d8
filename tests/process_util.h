// Running the real client binary from a test: in the test's working
// directory, with its output captured, ended by its PID if it overstays; and
// finding its window and typing into it with xdotool.
#pragma once

#include <cctype>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// In the sanitizer build the client is started with Mesa's software driver
// preloaded: once the driver is unloaded at exit, the leak checker can no
// longer tell whose memory it held and reports it as a leak of the client.
inline void prepare_child_environment(const char* program) {
#ifdef TELLURIN_LIBASAN
	size_t length = strlen(program);
	if(length >= 7 && !strcmp(program + length - 7, "/client")) {
		const char* drivers[] = {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
		                         "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so"};
		for(const char* driver : drivers) {
			if(access(driver, R_OK) == 0) {
				std::string preload = std::string(TELLURIN_LIBASAN) + " " + driver;
				setenv("LD_PRELOAD", preload.c_str(), 1);
				break;
			}
		}
	}
#else
	(void)program;
#endif
}

// In the forked child: input from /dev/null, then the program.
[[noreturn]] inline void exec_child(const std::vector<std::string>& args) {
	int null = open("/dev/null", O_RDONLY);
	dup2(null, 0);
	std::vector<char*> argv;
	for(const std::string& a : args)
		argv.push_back((char*)a.c_str());
	argv.push_back(nullptr);
	prepare_child_environment(argv[0]);
	execv(argv[0], argv.data());
	_exit(127);
}

struct ProcessResult {
	int status = -1;    // exit status, or -1 when killed or not started
	std::string output; // standard output and error together
};

inline ProcessResult run_process(const std::vector<std::string>& args, double timeout_seconds = 60.0) {
	ProcessResult result;
	int fds[2];
	if(pipe(fds) != 0)
		return result;
	pid_t pid = fork();
	if(pid == 0) {
		dup2(fds[1], 1);
		dup2(fds[1], 2);
		close(fds[0]);
		close(fds[1]);
		exec_child(args);
	}
	close(fds[1]);
	fcntl(fds[0], F_SETFL, O_NONBLOCK);

	double waited = 0.0;
	int status = 0;
	bool done = false;
	char buffer[4096];
	while(!done) {
		ssize_t n;
		while((n = read(fds[0], buffer, sizeof(buffer))) > 0)
			result.output.append(buffer, n);
		pid_t r = waitpid(pid, &status, WNOHANG);
		if(r == pid) {
			done = true;
		} else if(waited > timeout_seconds) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
			result.output += "\n[killed after timeout]";
			close(fds[0]);
			return result;
		} else {
			usleep(20000);
			waited += 0.02;
		}
	}
	ssize_t n;
	while((n = read(fds[0], buffer, sizeof(buffer))) > 0)
		result.output.append(buffer, n);
	close(fds[0]);
	if(WIFEXITED(status))
		result.status = WEXITSTATUS(status);
	return result;
}

inline std::string client_path() {
	return TELLURIN_BUILD_DIR "/client";
}

// Runs xdotool on the current display.
inline ProcessResult xdotool(const std::vector<std::string>& args) {
	std::vector<std::string> command = {"/usr/bin/xdotool"};
	command.insert(command.end(), args.begin(), args.end());
	return run_process(command, 10.0);
}

// The ids of the client windows shown now.
inline std::vector<std::string> client_windows(void) {
	std::vector<std::string> ids;
	std::stringstream lines(xdotool({"search", "--name", "^Tellurin"}).output);
	for(std::string line; std::getline(lines, line);)
		if(!line.empty() && isdigit((unsigned char)line[0]))
			ids.push_back(line);
	return ids;
}

// The id of the first client window to appear within the time, or an empty
// text when none does.
inline std::string wait_for_client_window(double seconds = 10.0) {
	for(double waited = 0.0; waited < seconds; waited += 0.05) {
		std::vector<std::string> ids = client_windows();
		if(!ids.empty())
			return ids[0];
		usleep(50000);
	}
	return "";
}

// A process left running in the background; its output goes to a file.
struct BackgroundProcess {
	pid_t pid = -1;
	std::string log_path;
};

inline BackgroundProcess start_process(const std::vector<std::string>& args, const std::string& log_path) {
	BackgroundProcess p;
	p.log_path = log_path;
	p.pid = fork();
	if(p.pid == 0) {
		int out = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		dup2(out, 1);
		dup2(out, 2);
		exec_child(args);
	}
	return p;
}

// Waits for the process to end; kills it by its PID after the timeout.
// Returns the exit status, or -1 when it had to be killed.
inline int wait_process(BackgroundProcess& p, double timeout_seconds) {
	int status = 0;
	for(double waited = 0.0; waited < timeout_seconds; waited += 0.05) {
		if(waitpid(p.pid, &status, WNOHANG) == p.pid) {
			p.pid = -1;
			return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
		}
		usleep(50000);
	}
	kill(p.pid, SIGKILL);
	waitpid(p.pid, &status, 0);
	p.pid = -1;
	return -1;
}

// Asks a running process to end (SIGTERM) and waits for it as wait_process
// does; nothing when it is not running.
inline void stop_process(BackgroundProcess& p, double timeout_seconds) {
	if(p.pid <= 0)
		return;
	kill(p.pid, SIGTERM);
	wait_process(p, timeout_seconds);
}

// Polls done() every 50 ms until it holds; false after the time-out.
inline bool wait_until(const std::function<bool()>& done, double seconds) {
	for(double waited = 0.0; waited < seconds; waited += 0.05) {
		if(done())
			return true;
		usleep(50000);
	}
	return done();
}

// A private X server for a test that drives windows with synthetic input:
// key presses go to the focused window, so two such tests sharing one server
// would type into each other's windows. Sets DISPLAY while it lives.
struct PrivateDisplay {
	pid_t pid = -1;
	std::string previous;
	bool had_previous = false;

	PrivateDisplay() {
		const char* current = getenv("DISPLAY");
		had_previous = current != nullptr;
		if(current)
			previous = current;
		int fds[2];
		if(pipe(fds) != 0)
			return;
		pid = fork();
		if(pid == 0) {
			close(fds[0]);
			int null = open("/dev/null", O_RDWR);
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
			std::string fd = std::to_string(fds[1]);
			execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
			       "-noreset", (char*)nullptr);
			_exit(127);
		}
		close(fds[1]);
		char buffer[32] = {};
		ssize_t n = 0, got = 0;
		while(got < (ssize_t)sizeof(buffer) - 1 && (n = read(fds[0], buffer + got, sizeof(buffer) - 1 - got)) > 0) {
			got += n;
			if(memchr(buffer, '\n', got))
				break;
		}
		close(fds[0]);
		if(got <= 0) {
			stop();
			return;
		}
		std::string display = ":" + std::string(buffer, strcspn(buffer, "\n"));
		setenv("DISPLAY", display.c_str(), 1);
	}
	~PrivateDisplay() {
		stop();
		if(had_previous)
			setenv("DISPLAY", previous.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}
	bool ok() const {
		return pid > 0;
	}
	void stop() {
		if(pid > 0) {
			kill(pid, SIGTERM);
			waitpid(pid, nullptr, 0);
			pid = -1;
		}
	}
	PrivateDisplay(const PrivateDisplay&) = delete;
	PrivateDisplay& operator=(const PrivateDisplay&) = delete;
};
