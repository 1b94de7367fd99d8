#include "core/rwlock.h"

namespace {

constexpr uint32_t WRITER = 1u << 31;
constexpr uint32_t WAITING = 1u << 30;
constexpr uint32_t READERS = WAITING - 1;
// Tries before sleeping: a column is held for one row copy or one cell write,
// far shorter than a sleep and a wake.
constexpr int SPINS = 64;

inline void cpu_relax(void) {
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}

// Sleeps until the word changes from seen, after announcing the sleeper so
// that the releasing side knows to wake it.
void sleep_on(std::atomic<uint32_t>& word, uint32_t seen) {
	if(!(seen & WAITING) && !word.compare_exchange_strong(seen, seen | WAITING, std::memory_order_relaxed))
		return; // it changed meanwhile: look again
	word.wait(seen | WAITING, std::memory_order_relaxed);
}

} // namespace

bool RwLock::try_lock_shared(void) {
	uint32_t seen = word.load(std::memory_order_relaxed);
	while(!(seen & WRITER))
		if(word.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed))
			return true;
	return false;
}

void RwLock::lock_shared(void) {
	for(int tries = 0;; tries++) {
		if(try_lock_shared())
			return;
		uint32_t seen = word.load(std::memory_order_relaxed);
		if(tries < SPINS || !(seen & WRITER))
			cpu_relax();
		else
			sleep_on(word, seen);
	}
}

void RwLock::unlock_shared(void) {
	uint32_t before = word.fetch_sub(1, std::memory_order_release);
	// The last reader out wakes a writer that went to sleep.
	if((before & READERS) == 1 && (before & WAITING)) {
		word.fetch_and(~WAITING, std::memory_order_relaxed);
		word.notify_all();
	}
}

bool RwLock::try_lock(void) {
	uint32_t seen = word.load(std::memory_order_relaxed);
	while(!(seen & (WRITER | READERS)))
		if(word.compare_exchange_weak(seen, seen | WRITER, std::memory_order_acquire, std::memory_order_relaxed))
			return true;
	return false;
}

void RwLock::lock(void) {
	for(int tries = 0;; tries++) {
		if(try_lock())
			return;
		uint32_t seen = word.load(std::memory_order_relaxed);
		if(tries < SPINS || !(seen & (WRITER | READERS)))
			cpu_relax();
		else
			sleep_on(word, seen);
	}
}

void RwLock::unlock(void) {
	if(word.exchange(0, std::memory_order_release) & WAITING)
		word.notify_all();
}
