// The one logger of the program: six levels, console output coloured by level,
// and an optional log file. Any thread may log; output is serialised by one
// mutex. The level and the file are set by main at start-up.
#pragma once

#include <cstddef>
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

// Text that came from a server (a reply body, a reason phrase, a name, a chat
// line) as it may go into a log line: at most its first LOG_SERVER_TEXT_MAX
// bytes, every control character (zero, escape and DEL included) written as
// \xNN, so nothing a server sends can fill the log or steer the terminal.
// The bytes above 127 are read as code page 437, the servers' encoding, and
// written as their characters in UTF-8, the log's.
// Used in the call: log_info("name: %s", log_server_text(name, size).text).
constexpr size_t LOG_SERVER_TEXT_MAX = 64;
typedef struct {
	char text[LOG_SERVER_TEXT_MAX * 4 + 1];
} LogServerText;
LogServerText log_server_text(const char* text, size_t length);
// The same for a zero-terminated text.
LogServerText log_server_string(const char* text);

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
