// The one logger of the program: six levels, console output coloured by level,
// and an optional log file. Any thread may log; output is serialised by one
// mutex. The level and the file are set by main at start-up.
#pragma once

#include <cstdio>

enum {
	LOG_TRACE,
	LOG_DEBUG,
	LOG_INFO,
	LOG_WARN,
	LOG_ERROR,
	LOG_FATAL,
};

// Messages below this level are dropped.
void log_set_level(int level);
int log_get_level(void);
// The log file (opened by the caller, may be null); the logger keeps it open.
void log_set_fp(FILE* fp);
// Silences the console (tests that check the file output only).
void log_set_quiet(bool quiet);

void log_log(int level, const char* file, int line, const char* fmt, ...) __attribute__((format(printf, 4, 5)));

#define log_trace(...) log_log(LOG_TRACE, __FILE__, __LINE__, __VA_ARGS__)
#define log_debug(...) log_log(LOG_DEBUG, __FILE__, __LINE__, __VA_ARGS__)
#define log_info(...) log_log(LOG_INFO, __FILE__, __LINE__, __VA_ARGS__)
#define log_warn(...) log_log(LOG_WARN, __FILE__, __LINE__, __VA_ARGS__)
#define log_error(...) log_log(LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define log_fatal(...) log_log(LOG_FATAL, __FILE__, __LINE__, __VA_ARGS__)

// A failed allocation ends the program: one FATAL line naming the function,
// exit status 1 (on a worker thread without the exit handlers, which join
// the workers).
[[noreturn]] void log_allocation_failed(const char* function, int line);
// The same end for a failed operator new (containers, strings, the JSON
// reader), instead of a std::bad_alloc that nothing catches: installs the
// new-handler. Programs call it first thing, on their main thread.
void log_catch_failed_new(void);
#define CHECK_ALLOCATION_ERROR(ptr)                                                                                    \
	do {                                                                                                               \
		if(!(ptr))                                                                                                     \
			log_allocation_failed(__func__, __LINE__);                                                                 \
	} while(0)
