/*
 * Formats each accepted message up to twice, once coloured for stderr and once with the full date
 * for the log file, under one mutex so that lines from different threads do not mix. Server text
 * is first turned into a bounded, printable copy by log_server_text. Failed allocations, including
 * those of operator new once log_catch_failed_new has run, log through the same path and then end
 * the process.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>

#include "core/cp437.h"

static std::mutex log_mutex;
static FILE* log_fp = nullptr;
static int log_level = LOG_INFO;
static bool log_quiet = false;

// Both tables are indexed by level, so their order must match the enum in log.h.
static const char* const level_names[] = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL"};
static const char* const level_colors[] = {"\x1b[94m", "\x1b[36m", "\x1b[32m", "\x1b[33m", "\x1b[31m", "\x1b[35m"};

void log_set_level(int level) {
	log_level = level;
}

int log_get_level(void) {
	return log_level;
}

void log_set_fp(FILE* fp) {
	std::lock_guard<std::mutex> lock(log_mutex);
	log_fp = fp;
}

void log_set_quiet(bool quiet) {
	log_quiet = quiet;
}

void log_log(int level, const char* file, int line, const char* fmt, ...) {
	// The range test also keeps the table lookups below within bounds.
	if(level < log_level || level < LOG_TRACE || level > LOG_FATAL)
		return;

	std::lock_guard<std::mutex> lock(log_mutex);
	time_t t = time(nullptr);
	struct tm local;
	localtime_r(&t, &local);

	if(!log_quiet) {
		char stamp[16];
		strftime(stamp, sizeof(stamp), "%H:%M:%S", &local);
		fprintf(stderr, "%s %s%-6s\x1b[0m \x1b[90m%s:%d:\x1b[0m ", stamp, level_colors[level], level_names[level], file,
		        line);
		va_list args;
		va_start(args, fmt);
		vfprintf(stderr, fmt, args);
		va_end(args);
		fputc('\n', stderr);
		fflush(stderr);
	}

	if(log_fp) {
		char stamp[32];
		strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
		fprintf(log_fp, "%s %-5s %s:%d: ", stamp, level_names[level], file, line);
		// vfprintf uses up its va_list, so the file output starts a fresh one.
		va_list args;
		va_start(args, fmt);
		vfprintf(log_fp, fmt, args);
		va_end(args);
		fputc('\n', log_fp);
		fflush(log_fp);
	}
}

LogServerText log_server_text(const char* text, size_t length) {
	LogServerText out;
	char* at = out.text;
	size_t n = length < LOG_SERVER_TEXT_MAX ? length : LOG_SERVER_TEXT_MAX;
	for(size_t i = 0; i < n; i++) {
		unsigned char c = (unsigned char)text[i];
		if(c < 0x20 || c == 0x7F) {
			// Size 5 leaves room for the terminator, which the next character overwrites. Byte
			// 0x1B becomes the four characters \x1B; no byte takes more than four, so 64 bytes and
			// the final zero fit in 257.
			snprintf(at, 5, "\\x%02X", c);
			at += 4;
		} else if(c >= 0x80) {
			char utf8[5];
			size_t bytes = cp437_utf8_encode(cp437_codepoint(c), utf8);
			memcpy(at, utf8, bytes);
			at += bytes;
		} else {
			*at++ = (char)c;
		}
	}
	*at = 0;
	return out;
}

LogServerText log_server_string(const char* text) {
	// strnlen stops at the limit, so a longer text is not scanned to its end.
	return log_server_text(text, strnlen(text, LOG_SERVER_TEXT_MAX));
}

// The thread that installed the new-handler: the program's main thread.
static std::thread::id log_main_thread;

// The caller must not hold log_mutex, because log_log locks it. While log_main_thread is still the
// empty id, every thread takes the plain exit.
void log_allocation_failed(const char* function, int line) {
	log_log(LOG_FATAL, __FILE__, __LINE__, "Critical error: memory allocation failed (%s:%d)", function, line);
	// The exit handlers join the worker threads, and a worker cannot join
	// itself: on a worker the program ends without them (the line above is
	// already written out).
	if(log_main_thread != std::thread::id() && std::this_thread::get_id() != log_main_thread)
		_exit(1);
	exit(1);
}

// operator new calls this when it finds no memory; its caller is not known.
static void failed_new(void) {
	// This must not return: operator new would retry and call the handler again.
	log_allocation_failed("operator new", 0);
}

void log_catch_failed_new(void) {
	log_main_thread = std::this_thread::get_id();
	std::set_new_handler(failed_new);
}
