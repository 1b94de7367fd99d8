// The respawn countdown's beeps, heard through OpenAL's null backend: each
// number beeps once at most, 5 and 4 and the final 0 are silent, 3 and 2
// play one beep and 1 the other.
#include <AL/al.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "sound/sound.h"
#include "sound/sound_test_util.h"
#include "test_util.h"

namespace {

class RespawnCountdown : public testing::Test {
  protected:
	TempDir dir{true};

	void SetUp() override {
		setenv("ALSOFT_DRIVERS", "null", 1);
		sound_init();
		network_reset_connection();
		camera_mode = CAMERA_FOLLOW;
	}
	void TearDown() override {
		sound_test_stop_all();
		sound_close();
		clock_fake = -1.0f;
		camera_mode = CAMERA_OVERVIEW;
	}
	// The beeps started since the last call: 1 for beep1, 2 for beep2.
	static std::vector<int> beeps() {
		std::vector<int> heard;
		for(const SoundSource& s : sound_sources) {
			if(!s.active)
				continue;
			ALint buffer = 0;
			alGetSourcei(s.openal_handle, AL_BUFFER, &buffer);
			if((ALuint)buffer == sound_beep1.openal_buffer)
				heard.push_back(1);
			else if((ALuint)buffer == sound_beep2.openal_buffer)
				heard.push_back(2);
		}
		sound_test_stop_all();
		return heard;
	}
};

TEST_F(RespawnCountdown, ThreeAndTwoBeepOneWayOneTheOther) {
	if(!sound_enabled)
		GTEST_SKIP() << "no OpenAL device";
	ASSERT_NE(sound_beep1.openal_buffer, sound_beep2.openal_buffer);
	// Killed with 5 s to wait: the kill resets the last number shown.
	clock_fake = 100.0f;
	own_death_time = clock_fake;
	own_respawn_time = 5;
	hud_last_countdown = 255;
	const std::vector<int> expected[6] = {{}, {1}, {2}, {2}, {}, {}}; // by number 0 … 5
	std::vector<int> heard_at[6];
	for(int frame = 0; frame <= 5 * 30; frame++) {
		clock_fake = 100.0f + frame / 30.0f;
		hud_play_update(1.0f / 30.0f);
		int n = own_respawn_time - (int)(clock_now() - own_death_time);
		for(int b : beeps())
			heard_at[n].push_back(b);
	}
	for(int n = 0; n <= 5; n++)
		EXPECT_EQ(heard_at[n], expected[n]) << "number " << n;
	// After the wait nothing more.
	clock_fake += 1.0f;
	hud_play_update(1.0f / 30.0f);
	EXPECT_TRUE(beeps().empty());
}

} // namespace
