// File utilities and small helpers used everywhere: whole-file loading,
// writing new files and replacing whole ones, existence tests, directory creation, little-endian reads from byte
// buffers, and the program's own deterministic random generator. Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

// Loads a whole file with one extra 0 byte after it; the caller frees it.
// length, when not null, receives the file length in bytes. A file that cannot
// be opened or read (missing, a directory, a read error) is null and one WARN
// line naming the path and the reason.
void* file_load(const char* path, size_t* length = nullptr);
// file_load for what the program cannot start without: a file that cannot be
// loaded ends the program (one FATAL line, exit status 1).
void* file_load_or_exit(const char* path, size_t* length = nullptr);
// Writes a new file; false (and nothing written) when the path exists already
// or cannot be created, or when the write fails (the partial file is removed).
bool file_create_new(const char* path, const void* data, size_t length);
// Writes data as the file at path in one step: into a new file beside it,
// which is then renamed over it, so that a failure or a crash part-way leaves
// the old file whole. The new file keeps the old one's permissions; through a
// symbolic link, the file it points at is replaced. False (the old file as it
// was, nothing left beside it) when any step fails.
bool file_replace(const char* path, const void* data, size_t length);
bool file_exists(const char* path);
// A regular file this process may read: what file_load is expected to load
// (the file may still change before it does).
bool file_readable(const char* path);
bool file_dir_exists(const char* path);
void file_mkdir(const char* path);

uint8_t mem_read_u8(const void* buffer, size_t offset);
uint16_t mem_read_u16(const void* buffer, size_t offset);
int32_t mem_read_i32(const void* buffer, size_t offset);
float mem_read_f32(const void* buffer, size_t offset);

// Linear congruential generator with a fixed start: the same 15-bit sequence
// in every run (block colour noise, weapon spread).
int random_next(void);
// Restarts the sequence (tests only).
void random_reset(void);
// Advances the sequence as that many calls of random_next would, in a few steps
// (for bulk users that know how many values they consume).
void random_skip(uint64_t calls);
