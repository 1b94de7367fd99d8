// What the logger writes during a test: captured into a temporary file and
// handed back as text. Main thread only.
#pragma once

#include <cstdio>
#include <string>

#include "core/log.h"

// Collects what the logger writes while it lives; level, when given, is the
// threshold for that time.
struct LogCapture {
	FILE* file = tmpfile();
	int previous_level = log_get_level();

	explicit LogCapture(int level = -1) {
		log_set_fp(file);
		if(level >= 0)
			log_set_level(level);
	}
	~LogCapture() {
		log_set_level(previous_level);
		log_set_quiet(false);
		log_set_fp(nullptr);
		fclose(file);
	}
	// For tests that log on purpose many times: nothing on the terminal
	// until the capture ends.
	void quiet() {
		log_set_quiet(true);
	}
	std::string text() {
		fflush(file);
		rewind(file);
		std::string out;
		char buffer[1024];
		size_t n;
		while((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
			out.append(buffer, n);
		// The logger goes on writing at the end.
		fseek(file, 0, SEEK_END);
		return out;
	}
	// How often what occurs in the log so far.
	int count(const std::string& what) {
		std::string all = text();
		int found = 0;
		for(size_t at = all.find(what); at != std::string::npos; at = all.find(what, at + 1))
			found++;
		return found;
	}
	bool has(const char* what) {
		return text().find(what) != std::string::npos;
	}
	// Lines written so far.
	int lines() {
		std::string all = text();
		int n = 0;
		for(char c : all)
			n += c == '\n';
		return n;
	}
	LogCapture(const LogCapture&) = delete;
	LogCapture& operator=(const LogCapture&) = delete;
};
