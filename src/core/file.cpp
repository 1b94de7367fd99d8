#include "core/file.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"

// The whole file, or null with the reason in *reason.
static void* file_read_whole(const char* path, size_t* length, const char** reason) {
	FILE* fp = fopen(path, "rb");
	if(!fp) {
		*reason = strerror(errno);
		return nullptr;
	}
	// A directory opens on Linux but reads nothing, and its size means nothing.
	struct stat st;
	if(fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) {
		*reason = "not a regular file";
		fclose(fp);
		return nullptr;
	}

	size_t n = (size_t)st.st_size;
	unsigned char* data = (unsigned char*)malloc(n + 1);
	CHECK_ALLOCATION_ERROR(data);
	data[n] = 0;
	size_t got = fread(data, 1, n, fp);
	bool failed = ferror(fp);
	if(failed)
		*reason = strerror(errno);
	fclose(fp);
	if(failed) {
		free(data);
		return nullptr;
	}
	// A file that shrank while being read: what was read stays, the rest is zero.
	if(got < n)
		memset(data + got, 0, n - got);
	if(length)
		*length = got;
	return data;
}

void* file_load(const char* path, size_t* length) {
	const char* reason = "";
	void* data = file_read_whole(path, length, &reason);
	if(!data)
		log_warn("Cannot load '%s': %s", path, reason);
	return data;
}

void* file_load_or_exit(const char* path, size_t* length) {
	const char* reason = "";
	void* data = file_read_whole(path, length, &reason);
	if(!data) {
		log_fatal("ERROR: failed to open '%s' (%s), exiting", path, reason);
		exit(1);
	}
	return data;
}

// Writes all of data to fd; false when a write fails or writes nothing.
static bool write_all(int fd, const void* data, size_t length) {
	const uint8_t* bytes = (const uint8_t*)data;
	size_t done = 0;
	while(done < length) {
		ssize_t n = write(fd, bytes + done, length - done);
		if(n < 0 && errno == EINTR)
			continue;
		if(n <= 0)
			return false;
		done += (size_t)n;
	}
	return true;
}

bool file_create_new(const char* path, const void* data, size_t length) {
	// Exclusive creation: an existing file is never replaced, even one that
	// appears between choosing the name and writing it.
	int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
	if(fd < 0)
		return false;
	bool written = write_all(fd, data, length);
	bool ok = close(fd) == 0 && written;
	if(!ok)
		unlink(path);
	return ok;
}

bool file_replace(const char* path, const void* data, size_t length) {
	// The file a link points at is the one to replace; renaming over the link
	// would put a file in its place.
	char target[PATH_MAX];
	if(!realpath(path, target))
		snprintf(target, sizeof(target), "%s", path);
	// A name of its own beside the file, in the same file system, so that the
	// rename is one step; two programs saving at once do not share it.
	char temporary[PATH_MAX + 8];
	if(snprintf(temporary, sizeof(temporary), "%s.XXXXXX", target) >= (int)sizeof(temporary))
		return false;
	int fd = mkstemp(temporary);
	if(fd < 0)
		return false;
	// mkstemp makes the file private to its owner.
	struct stat st;
	mode_t mode = stat(target, &st) == 0 ? (st.st_mode & 07777) : 0644;
	bool ok = fchmod(fd, mode) == 0 && write_all(fd, data, length);
	// On disk before the rename: after a power cut the name must not stand
	// for a file whose data never arrived.
	ok = ok && fsync(fd) == 0;
	ok = close(fd) == 0 && ok;
	ok = ok && rename(temporary, target) == 0;
	if(!ok)
		unlink(temporary);
	return ok;
}

bool file_exists(const char* path) {
	return access(path, F_OK) == 0;
}

bool file_readable(const char* path) {
	struct stat st;
	return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, R_OK) == 0;
}

bool file_dir_exists(const char* path) {
	DIR* dir = opendir(path);
	if(!dir)
		return false;
	closedir(dir);
	return true;
}

void file_mkdir(const char* path) {
	mkdir(path, 0755);
}

uint8_t mem_read_u8(const void* buffer, size_t offset) {
	return ((const uint8_t*)buffer)[offset];
}

uint16_t mem_read_u16(const void* buffer, size_t offset) {
	const uint8_t* p = (const uint8_t*)buffer + offset;
	return (uint16_t)(p[0] | (p[1] << 8));
}

int32_t mem_read_i32(const void* buffer, size_t offset) {
	const uint8_t* p = (const uint8_t*)buffer + offset;
	return (int32_t)((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24));
}

float mem_read_f32(const void* buffer, size_t offset) {
	uint32_t bits = (uint32_t)mem_read_i32(buffer, offset);
	float value;
	memcpy(&value, &bits, sizeof(value));
	return value;
}

static uint32_t random_seed = 1;

int random_next(void) {
	random_seed = random_seed * 214013u + 2531011u;
	return (int)((random_seed >> 16) & 0x7FFF);
}

void random_reset(void) {
	random_seed = 1;
}

void random_skip(uint64_t calls) {
	// n steps of s -> a * s + c are one step of s -> A * s + C; doubling the step
	// squares the map: (A, C) -> (A * A, C * (A + 1)).
	uint32_t a = 214013u, c = 2531011u;
	uint32_t total_a = 1, total_c = 0;
	for(; calls; calls >>= 1) {
		if(calls & 1) {
			total_a *= a;
			total_c = total_c * a + c;
		}
		c *= a + 1;
		a *= a;
	}
	random_seed = random_seed * total_a + total_c;
}
