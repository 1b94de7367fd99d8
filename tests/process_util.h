// Running the real client binary from a test: in the test's working
// directory, with its output captured, ended by its PID if it overstays.
#pragma once

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
		int null = open("/dev/null", O_RDONLY);
		dup2(null, 0);
		std::vector<char*> argv;
		for(const std::string& a : args)
			argv.push_back((char*)a.c_str());
		argv.push_back(nullptr);
		execv(argv[0], argv.data());
		_exit(127);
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
	return std::string(TELLURIN_BUILD_DIR) + "/client";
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
		int null = open("/dev/null", O_RDONLY);
		dup2(null, 0);
		std::vector<char*> argv;
		for(const std::string& a : args)
			argv.push_back((char*)a.c_str());
		argv.push_back(nullptr);
		execv(argv[0], argv.data());
		_exit(127);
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
