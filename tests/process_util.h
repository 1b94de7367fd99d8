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
