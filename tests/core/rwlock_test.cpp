#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "core/rwlock.h"

namespace {

TEST(RwLock, WritersExcludeEveryoneReadersShare) {
	RwLock lock;
	lock.lock_shared();
	EXPECT_TRUE(lock.try_lock_shared()) << "readers share";
	EXPECT_FALSE(lock.try_lock()) << "a writer waits for readers";
	lock.unlock_shared();
	lock.unlock_shared();
	ASSERT_TRUE(lock.try_lock());
	EXPECT_FALSE(lock.try_lock_shared());
	EXPECT_FALSE(lock.try_lock());
	lock.unlock();
	EXPECT_EQ(lock.word.load(), 0u) << "nothing left behind";
}

TEST(RwLock, ReaderGetsInWhileAWriterWaits) {
	// Like the POSIX default: a waiting writer does not hold readers back, so a
	// mesher holding one column while it takes the next cannot deadlock
	// against the map decoder waiting for the first.
	RwLock lock;
	lock.lock_shared();
	std::atomic<bool> written{false};
	std::thread writer([&] {
		lock.lock();
		written = true;
		lock.unlock();
	});
	// Until the writer has marked the word as slept on (bit 30).
	while(!(lock.word.load() & (1u << 30)))
		std::this_thread::yield();
	EXPECT_TRUE(lock.try_lock_shared());
	lock.unlock_shared();
	EXPECT_FALSE(written);
	lock.unlock_shared(); // the last reader out wakes the writer
	writer.join();
	EXPECT_TRUE(written);
}

TEST(RwLock, SleepingWaitersAreWokenAndNothingIsLost) {
	// Writers and readers on few locks, with holds long enough that waiters
	// go to sleep: every increment made under the write lock survives, and a
	// reader never sees a half-made pair.
	RwLock lock;
	long a = 0, b = 0;
	std::atomic<bool> torn{false};
	std::vector<std::thread> threads;
	for(int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for(int i = 0; i < 2000; i++) {
				std::unique_lock<RwLock> hold(lock);
				a++;
				if(i % 500 == 0)
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
				b++;
			}
		});
	for(int t = 0; t < 4; t++)
		threads.emplace_back([&] {
			for(int i = 0; i < 2000; i++) {
				std::shared_lock<RwLock> hold(lock);
				if(a != b)
					torn = true;
			}
		});
	for(std::thread& t : threads)
		t.join();
	EXPECT_EQ(a, 8000);
	EXPECT_EQ(b, 8000);
	EXPECT_FALSE(torn);
}

} // namespace
