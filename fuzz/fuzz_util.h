// What every fuzz target shares: the logger formatting into nowhere, the
// hidden GL window for the targets that draw, the --write-corpus=DIR flag that
// writes a target's starting corpus instead of fuzzing, and small writers for
// that corpus. Included by fuzz/*_fuzzer.cpp only.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/log.h"

// Everything is formatted as in the client, so that the log calls run too,
// but nothing is printed.
inline void fuzz_quiet_log(void) {
	log_set_quiet(true);
	log_set_fp(fopen("/dev/null", "w"));
	log_set_level(LOG_DEBUG);
}

// A hidden 64 x 64 window with a current context when there is a display;
// null without one, and the target then leaves out what needs GL.
inline GLFWwindow* fuzz_open_window(void) {
	if(!getenv("DISPLAY") || !glfwInit())
		return nullptr;
	glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	GLFWwindow* window = glfwCreateWindow(64, 64, "fuzz", nullptr, nullptr);
	if(!window)
		return nullptr;
	glfwMakeContextCurrent(window);
	glewExperimental = GL_TRUE;
	glewInit();
	return window;
}

// Ends the run as a crash, with a line saying which property did not hold.
inline void fuzz_require(bool ok, const char* what) {
	if(!ok) {
		fprintf(stderr, "fuzz: %s\n", what);
		abort();
	}
}

// Calls write(dir) and exits with its status when the command line has
// --write-corpus=DIR; returns otherwise.
inline void fuzz_corpus_flag(int argc, char** argv, int (*write)(const char* dir)) {
	for(int i = 1; i < argc; i++)
		if(strncmp(argv[i], "--write-corpus=", 15) == 0)
			exit(write(argv[i] + 15));
}

// Writes one starting input; false (with a line on stderr) when it cannot.
inline bool fuzz_write_input(const char* dir, const char* name, const void* data, size_t length) {
	std::filesystem::create_directories(dir);
	std::string path = std::string(dir) + "/" + name;
	FILE* fp = fopen(path.c_str(), "wb");
	if(!fp || fwrite(data, 1, length, fp) != length) {
		fprintf(stderr, "cannot write %s\n", path.c_str());
		if(fp)
			fclose(fp);
		return false;
	}
	fclose(fp);
	return true;
}

inline bool fuzz_write_input(const char* dir, const char* name, const std::vector<uint8_t>& bytes) {
	return fuzz_write_input(dir, name, bytes.data(), bytes.size());
}

inline bool fuzz_write_input(const char* dir, const char* name, const std::string& text) {
	return fuzz_write_input(dir, name, text.data(), text.size());
}
