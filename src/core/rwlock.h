// RwLock: a reader-writer lock in four bytes, for the map's 262,144 column
// locks (a pthread lock takes 56). Reader-preferring like the default POSIX
// lock: a reader gets in whenever no writer holds it. Waits spin briefly, then
// sleep on the word itself (futex), so a writer holding every column for a
// whole map decode parks the readers instead of burning their processors.
// Any thread; usable with std::shared_lock and std::unique_lock.
#pragma once

#include <atomic>
#include <cstdint>

struct RwLock {
	// Bit 31: a writer holds it; bit 30: somebody sleeps on the word; the rest
	// counts readers.
	std::atomic<uint32_t> word{0};

	void lock_shared(void);
	bool try_lock_shared(void);
	void unlock_shared(void);
	void lock(void);
	bool try_lock(void);
	void unlock(void);
};
