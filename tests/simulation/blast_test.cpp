// Blasts on a fake clock: the flash fades out within its time, the smoke
// rises and thins out and the blast goes out once it has; a full pool gives
// the oldest blast's slot to the new one; a new map empties it.
#include "simulation/blast.h"

#include <gtest/gtest.h>

#include "app/main.h"
#include "platform/window.h"
#include "world/map.h"

namespace {

class Blasts : public testing::Test {
  protected:
	void SetUp() override {
		map_alloc();
		main_reset_map();
		clock_fake = 20.0f;
	}
	void TearDown() override {
		main_reset_map();
		clock_fake = -1.0f;
	}
	static void run(float seconds) {
		const float frame = 1.0f / 60.0f;
		for(float t = 0.0f; t < seconds - 1e-4f; t += frame) {
			clock_fake += frame;
			blast_update(frame);
		}
	}
};

TEST_F(Blasts, FlashFadesSmokeRisesAndTheBlastEnds) {
	blast_add(100.0f, 30.0f, 100.0f, false);
	ASSERT_EQ(blast_count(), 1);
	const Blast& b = blasts[0];
	float start[BLAST_PUFFS];
	for(int i = 0; i < BLAST_PUFFS; i++)
		start[i] = b.puffs[i].y;

	const struct {
		float at; // seconds after the blast
		bool flash, smoke;
	} times[] = {{0.0f, true, true}, {0.1f, true, true}, {0.16f, false, true}, {0.9f, false, true}};
	float last_flash = 2.0f, last_smoke = 2.0f;
	for(const auto& t : times) {
		SCOPED_TRACE(t.at);
		run(t.at - (clock_fake - b.created));
		float flash = blast_flash_strength(&b, clock_now()), smoke = blast_smoke_opacity(&b, clock_now());
		EXPECT_EQ(flash > 0.0f, t.flash);
		EXPECT_EQ(smoke > 0.0f, t.smoke);
		EXPECT_LE(flash, last_flash) << "the flash only fades";
		EXPECT_LE(smoke, last_smoke) << "the smoke only thins out";
		last_flash = flash;
		last_smoke = smoke;
	}
	for(int i = 0; i < BLAST_PUFFS; i++)
		EXPECT_GT(b.puffs[i].y, start[i] + 0.5f) << "puff " << i << " rose";
	EXPECT_GT(blast_smoke_growth(&b, clock_now()), 1.5f);
	run(0.15f);
	EXPECT_EQ(blast_count(), 0) << "gone after a second";
}

TEST_F(Blasts, FullPoolReplacesTheOldestAndANewMapEmptiesIt) {
	for(int i = 0; i < BLASTS_MAX; i++) {
		clock_fake += 0.001f;
		blast_add((float)i, 30.0f, 0.0f, false);
	}
	EXPECT_EQ(blast_count(), BLASTS_MAX);
	clock_fake += 0.001f;
	blast_add(500.0f, 30.0f, 0.0f, true);
	EXPECT_EQ(blast_count(), BLASTS_MAX);
	bool first_kept = false, newest_there = false;
	for(const Blast& b : blasts) {
		first_kept |= b.x == 0.0f;
		newest_there |= b.x == 500.0f;
	}
	EXPECT_FALSE(first_kept) << "the oldest gave its slot up";
	EXPECT_TRUE(newest_there);
	main_reset_map();
	EXPECT_EQ(blast_count(), 0);
}

} // namespace
