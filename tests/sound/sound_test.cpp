/*
 * Checks the sound engine by playing through its own calls and then asking OpenAL what the
 * buffers, sources and listener really hold. Fixture tests write small WAV files, call start() and
 * create sounds; sound_update then moves attached sounds and releases channels that have finished
 * or lost their player, so it has to run before a test looks at the results. Expected positions,
 * velocities and ranges are world values times 0.6. The channel table, camera, settings and
 * players are globals, which the fixture puts back after each test. Cases that end the process or
 * need another OpenAL backend run in child processes.
 */
#include "sound/sound.h"

#include <AL/al.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sndfile.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "log_capture.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "sound/sound_test_util.h"
#include "test_util.h"

namespace {

// What the engine loads at start-up: file under wav/, the global it fills and
// its range. Our asset generator writes the same files.
struct TableEntry {
	const char* file;
	const Sound* sound;
	float max;
};
// An entry's index sets the length of its test file: footstep1 gets 800 frames, footstep2 801,
// wade1 804.
const TableEntry table[] = {
    {"footstep1", &sound_footstep1, 32},
    {"footstep2", &sound_footstep2, 32},
    {"footstep3", &sound_footstep3, 32},
    {"footstep4", &sound_footstep4, 32},
    {"wade1", &sound_wade1, 32},
    {"wade2", &sound_wade2, 32},
    {"wade3", &sound_wade3, 32},
    {"wade4", &sound_wade4, 32},
    {"jump", &sound_jump, 32},
    {"land", &sound_land, 32},
    {"waterjump", &sound_jump_water, 32},
    {"waterland", &sound_land_water, 32},
    {"explode", &sound_explode, 53},
    {"waterexplode", &sound_explode_water, 53},
    {"grenadebounce", &sound_grenade_bounce, 48},
    {"pin", &sound_grenade_pin, 48},
    {"fallhurt", &sound_hurt_fall, 32},
    {"pickup", &sound_pickup, 1024},
    {"horn", &sound_horn, 1024},
    {"semishoot", &sound_rifle_shoot, 96},
    {"semireload", &sound_rifle_reload, 16},
    {"smgshoot", &sound_smg_shoot, 96},
    {"smgreload", &sound_smg_reload, 16},
    {"shotgunshoot", &sound_shotgun_shoot, 96},
    {"shotgunreload", &sound_shotgun_reload, 16},
    {"cock", &sound_shotgun_cock, 16},
    {"hitground", &sound_hitground, 32},
    {"hitplayer", &sound_hitplayer, 32},
    {"build", &sound_build, 32},
    {"woosh", &sound_spade_woosh, 32},
    {"whack", &sound_spade_whack, 32},
    {"death", &sound_death, 24},
    {"beep1", &sound_beep1, 1024},
    {"beep2", &sound_beep2, 1024},
    {"switch", &sound_switch, 1024},
    {"empty", &sound_empty, 1024},
    {"intro", &sound_intro, 1024},
    {"debris", &sound_debris, 53},
    {"bounce", &sound_bounce, 32},
    {"impact", &sound_impact, 53},
    {"hitmarker", &sound_hit_marker, 1024},
};

// Gives the size in bytes. OpenAL leaves the output alone when a query fails, so a bad buffer
// yields -1, which matches no expected size.
ALint buffer_size(const Sound* s) {
	ALint size = -1;
	alGetBufferi(s->openal_buffer, AL_SIZE, &size);
	return size;
}

// Writes a 16-bit PCM WAV; samples are interleaved by channel.
void write_wav(const std::string& path, int channels, int rate, const std::vector<int16_t>& samples) {
	SF_INFO info = {};
	info.channels = channels;
	info.samplerate = rate;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
	// A failed ASSERT only leaves this function; the calling test carries on and fails later, when
	// the file is loaded.
	ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
	// sf_writef_short counts frames, not samples, hence the division: 2468 stereo samples are 1234
	// frames.
	sf_writef_short(file, samples.data(), (sf_count_t)(samples.size() / channels));
	sf_close(file);
}

// The sine runs over the interleaved samples, so the two channels of a stereo frame differ
// slightly. The peak of 8000 stays well inside 16 bits.
std::vector<int16_t> tone(int frames, int channels) {
	std::vector<int16_t> samples(frames * channels);
	for(int i = 0; i < frames * channels; i++)
		samples[i] = (int16_t)(8000 * sinf(i * 0.05f));
	return samples;
}

// Tells a real channel from the stand-alone one that sound_create returns when nothing is played;
// that pointer is not null, so a null check would not do.
bool in_table(const SoundSource* s) {
	return s >= sound_sources && s < sound_sources + SOUND_SOURCES_MAX;
}

int channels_in_use() {
	int n = 0;
	for(const SoundSource& s : sound_sources)
		n += s.active;
	return n;
}

// The starting 0 is none of OpenAL's source states, so a deleted source never passes for a playing
// one.
ALint source_state(const SoundSource* s) {
	ALint state = 0;
	alGetSourcei(s->openal_handle, AL_SOURCE_STATE, &state);
	return state;
}

// Runs the engine on OpenAL's null backend in a private directory holding a
// short mono WAV for every table entry, plus a long one that outlasts a test.
class SoundEngine : public testing::Test {
  protected:
	TempDir dir;
	// Copied while the fixture is being built, before SetUp or a test changes the globals, so that
	// TearDown can restore them.
	Settings saved_settings = settings;
	Sound long_sound = {};
	float saved_camera[8] = {camera_pos_x, camera_pos_y, camera_pos_z, camera_vel_x,
	                         camera_vel_y, camera_vel_z, camera_yaw,   camera_pitch};

	void SetUp() override {
		// Has to be set before OpenAL is first used, since it picks its backends once per process.
		setenv("ALSOFT_DRIVERS", "null", 1);
		camera_pos_x = 256;
		camera_pos_y = 40;
		camera_pos_z = 256;
		std::filesystem::create_directory("wav");
		// A different length for each file tells which global got which file.
		for(int i = 0; i < (int)std::size(table); i++)
			write_wav(std::string("wav/") + table[i].file + ".wav", 1, 8000, tone(800 + i, 1));
		// 8000 * 30 frames at 8000 Hz last 30 seconds, so a channel playing this ends in a test
		// only because something stopped it.
		write_wav("long.wav", 1, 8000, tone(8000 * 30, 1));
	}

	// Kept apart from SetUp so that a test can write and load a config before the engine starts.
	// long_sound is loaded last because its buffer needs a running OpenAL.
	void start() {
		sound_init();
		ASSERT_TRUE(sound_enabled);
		sound_load(&long_sound, "long.wav", 0.1f, 96.0f);
		ASSERT_NE(long_sound.openal_buffer, 0u);
	}

	// The order matters. Sources go first, because OpenAL refuses to delete a buffer that a source
	// still uses, and the buffer goes before sound_close, while OpenAL is still there to delete
	// it.
	void TearDown() override {
		sound_test_stop_all();
		EXPECT_EQ(channels_in_use(), 0);
		if(long_sound.openal_buffer)
			alDeleteBuffers(1, &long_sound.openal_buffer);
		// A test may call TearDown itself and start again; clearing the handle keeps an old number
		// from being deleted in the next engine.
		long_sound = {};
		sound_close();
		for(Player& p : players)
			p.is_connected = 0;
		settings = saved_settings;
		camera_pos_x = saved_camera[0];
		camera_pos_y = saved_camera[1];
		camera_pos_z = saved_camera[2];
		camera_vel_x = saved_camera[3];
		camera_vel_y = saved_camera[4];
		camera_vel_z = saved_camera[5];
		camera_yaw = saved_camera[6];
		camera_pitch = saved_camera[7];
	}
};

TEST(SoundMixdown, AveragesChannelsRoundingTowardZero) {
	struct Case {
		std::vector<int16_t> frame;
		int16_t expected;
	} cases[] = {
	    {{3, 5}, 4},
	    {{3, 0}, 1},
	    {{-3, 0}, -1}, // a shift would give -2
	    {{-32768, 32767}, 0},
	    {{32767, 32767}, 32767}, // the sum must not wrap
	    {{-32768, -32768}, -32768},
	    {{30000, 30000, -3}, 19999},
	};
	for(const Case& c : cases) {
		int16_t mono = 0;
		// Mixes one frame per case. The sum is wider than 16 bits and the division drops the
		// fraction: 30000 + 30000 - 3 = 59997, and 59997 / 3 = 19999.
		sound_mix_to_mono(c.frame.data(), (int)c.frame.size(), 1, &mono);
		EXPECT_EQ(mono, c.expected) << "frame of " << c.frame.size() << " starting " << c.frame[0];
	}
}

// OpenAL places only mono buffers in space, so a stereo file left as it is would ignore its
// position.
TEST_F(SoundEngine, LoadsMonoAndStereoAsMonoOfTheSameLength) {
	start();
	for(int channels : {1, 2}) {
		write_wav("fixture.wav", channels, 22050, tone(1234, channels));
		Sound s = {};
		sound_load(&s, "fixture.wav", 0.1f, 48.0f);
		ASSERT_NE(s.openal_buffer, 0u) << channels;
		ALint got_channels = 0, bits = 0, size = 0, rate = 0;
		alGetBufferi(s.openal_buffer, AL_CHANNELS, &got_channels);
		alGetBufferi(s.openal_buffer, AL_BITS, &bits);
		alGetBufferi(s.openal_buffer, AL_SIZE, &size);
		alGetBufferi(s.openal_buffer, AL_FREQUENCY, &rate);
		EXPECT_EQ(got_channels, 1) << channels;
		EXPECT_EQ(bits, 16) << channels;
		// 1234 frames of 2 bytes each, for both files: mixing halves the stereo samples but keeps
		// the frame count and the rate.
		EXPECT_EQ(size, 1234 * 2) << channels;
		EXPECT_EQ(rate, 22050) << channels;
		EXPECT_FLOAT_EQ(s.min, 0.1f);
		EXPECT_FLOAT_EQ(s.max, 48.0f);
		alDeleteBuffers(1, &s.openal_buffer);
	}
}

TEST_F(SoundEngine, StartUpLoadsTheWholeTable) {
	start();
	for(int i = 0; i < (int)std::size(table); i++) {
		const TableEntry& e = table[i];
		ASSERT_NE(e.sound->openal_buffer, 0u) << e.file;
		// Two bytes per frame, so wade1 at index 4 must hold 1608 bytes; two globals with swapped
		// files would both fail here.
		EXPECT_EQ(buffer_size(e.sound), (800 + i) * 2) << e.file;
		EXPECT_FLOAT_EQ(e.sound->min, 0.1f) << e.file;
		EXPECT_FLOAT_EQ(e.sound->max, e.max) << e.file;
	}
}

// In a child process: a file the generator got wrong is fatal and would
// otherwise end the whole test run.
void load_generated_table() {
	setenv("ALSOFT_DRIVERS", "null", 1);
	int failures = 0;
	{
		// The inner block ends before exit(), which does not run the destructors of local objects;
		// without it the directory object would not be destroyed.
		TempDir dir(true);
		sound_init();
		failures += !sound_enabled;
		for(const TableEntry& e : table) {
			ALint channels = 0, bits = 0;
			alGetBufferi(e.sound->openal_buffer, AL_CHANNELS, &channels);
			alGetBufferi(e.sound->openal_buffer, AL_BITS, &bits);
			if(!e.sound->openal_buffer || channels != 1 || bits != 16 || buffer_size(e.sound) <= 0) {
				fprintf(stderr, "bad sound %s\n", e.file);
				failures++;
			}
		}
		sound_close();
	}
	// 2 sets a failed check apart from the exit code 1 that sound_load gives for a file it cannot
	// decode.
	exit(failures == 0 ? 0 : 2);
}

TEST(SoundAssetsDeathTest, GeneratedFilesLoad) {
	std::filesystem::path wav = std::filesystem::path(TELLURIN_BUILD_DIR) / "wav";
	// The existence test comes first because is_empty throws on a path that is not there.
	if(!std::filesystem::exists(wav) || std::filesystem::is_empty(wav))
		GTEST_SKIP() << "no generated sounds in the build folder";
	for(const TableEntry& e : table)
		ASSERT_TRUE(std::filesystem::exists(wav / (std::string(e.file) + ".wav"))) << e.file;
	// This style runs the test program anew for the child, so a backend already picked by earlier
	// tests in this process does not carry over.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(load_generated_table(), testing::ExitedWithCode(0), "");
}

TEST(SoundLoadDeathTest, UndecodableWavIsFatal) {
	// This style only forks, so the child starts right at the EXPECT_EXIT with the files written
	// below in place.
	GTEST_FLAG_SET(death_test_style, "fast");
	TempDir dir;
	std::filesystem::create_directory("wav");
	std::ofstream("wav/garbage.wav") << "RIFF this is not a wave file at all";
	std::ofstream("wav/empty.wav");
	for(const char* file : {"wav/missing.wav", "wav/garbage.wav", "wav/empty.wav"}) {
		Sound s = {};
		EXPECT_EXIT(sound_load(&s, file, 0.1f, 32.0f), testing::ExitedWithCode(1),
		            std::string("Could not load sound ") + file)
		    << file;
	}
}

TEST_F(SoundEngine, PositionalSoundsFartherThan128HorizontallyAreDropped) {
	start();
	// Offsets from the camera; the sound's own range (96) plays no part.
	struct Case {
		float dx, dy, dz;
		bool plays;
	} cases[] = {
	    {100, 0, 0, true}, {0, -30, -100, true}, {-130, 0, 0, false}, {0, 0, 130, false},
	    {90, 0, 90, true}, {100, 0, 100, false}, {0, 200, 0, true}, // height does not count
	};
	for(const Case& c : cases) {
		SoundSource copy = {};
		SoundSource* s = sound_create(&copy, SOUND_WORLD, &sound_pickup, camera_pos_x + c.dx, camera_pos_y + c.dy,
		                              camera_pos_z + c.dz);
		// Distance is measured in x and z together: (90, 90) is about 127.3 away and plays, (100,
		// 100) is about 141.4 and does not.
		EXPECT_EQ(in_table(s), c.plays) << c.dx << " " << c.dy << " " << c.dz;
		EXPECT_EQ(copy.active, c.plays ? 1 : 0);
		if(c.plays) {
			EXPECT_EQ(copy.openal_handle, s->openal_handle);
			// Stopping the source lets the sound_update below free its channel, so a later dropped
			// case can expect none in use.
			alSourceStop(s->openal_handle);
		} else {
			EXPECT_EQ(channels_in_use(), 0);
		}
		sound_update();
	}
	// Heard wherever the listener is.
	SoundSource* s = sound_create(nullptr, SOUND_LOCAL, &long_sound, 5000, 0, 5000);
	EXPECT_TRUE(in_table(s));
	EXPECT_EQ(source_state(s), AL_PLAYING);
}

TEST_F(SoundEngine, ListenerFollowsTheCamera) {
	start();
	struct Case {
		float yaw, pitch;
		float at[3];
	} cases[] = {
	    {0.0f, 1.5707964f, {0, 0, 1}},
	    {1.5707964f, 1.5707964f, {1, 0, 0}},
	    {0.0f, 0.005f, {0, 1, 0.005f}}, // nearly straight up
	    {3.1415927f, 3.14f, {0, -1, -0.0016f}},
	};
	camera_vel_x = 1;
	camera_vel_y = -2;
	camera_vel_z = 0.5f;
	for(const Case& c : cases) {
		// The direction works out as x = sin(yaw) * sin(pitch), y = cos(pitch), z = cos(yaw) *
		// sin(pitch), so a pitch of 0 is straight up and half pi is level.
		camera_yaw = c.yaw;
		camera_pitch = c.pitch;
		sound_update();
		float pos[3], vel[3], orientation[6];
		alGetListener3f(AL_POSITION, &pos[0], &pos[1], &pos[2]);
		alGetListener3f(AL_VELOCITY, &vel[0], &vel[1], &vel[2]);
		alGetListenerfv(AL_ORIENTATION, orientation);
		// The camera set in SetUp, scaled by 0.6: 256 becomes 153.6 and 40 becomes 24. The
		// velocity is scaled alike, so -2 becomes -1.2.
		EXPECT_NEAR(pos[0], 153.6, 1e-3);
		EXPECT_NEAR(pos[1], 24, 1e-3);
		EXPECT_NEAR(pos[2], 153.6, 1e-3);
		EXPECT_NEAR(vel[0], 0.6, 1e-5);
		EXPECT_NEAR(vel[1], -1.2, 1e-5);
		EXPECT_NEAR(vel[2], 0.3, 1e-5);
		for(int i = 0; i < 3; i++)
			EXPECT_NEAR(orientation[i], c.at[i], 1e-3) << c.yaw << " " << c.pitch << " " << i;
		// The up vector stays (0, 1, 0) at every pitch tried. The steep cases check that the view
		// direction keeps a small z part and so is not parallel to it.
		EXPECT_EQ(orientation[3], 0.0f);
		EXPECT_EQ(orientation[4], 1.0f);
		EXPECT_EQ(orientation[5], 0.0f);
	}
}

TEST_F(SoundEngine, SourcesAreScaledPositionalOrRelative) {
	start();
	// Both get a position and a velocity, but only the world sound may use them; the local one is
	// pinned to the listener with zeros. The world range scales too: 96 * 0.6 = 57.6.
	SoundSource* world = sound_create_with_velocity(nullptr, SOUND_WORLD, &long_sound, 250, 20, 260, 1, -2, 3);
	SoundSource* local = sound_create_with_velocity(nullptr, SOUND_LOCAL, &long_sound, 10, 20, 30, 1, -2, 3);
	ASSERT_TRUE(in_table(world));
	ASSERT_TRUE(in_table(local));
	EXPECT_EQ(world->local, 0);
	EXPECT_EQ(local->local, 1);

	struct Expect {
		SoundSource* s;
		ALint relative;
		float reference, max;
		float position[3], velocity[3];
	} expects[] = {
	    {world, AL_FALSE, 0.06f, 57.6f, {150, 12, 156}, {0.6f, -1.2f, 1.8f}},
	    {local, AL_TRUE, 0.0f, 2048.0f, {0, 0, 0}, {0, 0, 0}},
	};
	for(const Expect& e : expects) {
		ALuint h = e.s->openal_handle;
		// Values start at ones no case expects, so a query that fails cannot pass unnoticed.
		ALint relative = -1, looping = -1, buffer = 0;
		float reference = -1, max = -1, gain = -1, pitch = -1, pos[3], vel[3];
		alGetSourcei(h, AL_SOURCE_RELATIVE, &relative);
		alGetSourcei(h, AL_LOOPING, &looping);
		alGetSourcei(h, AL_BUFFER, &buffer);
		alGetSourcef(h, AL_REFERENCE_DISTANCE, &reference);
		alGetSourcef(h, AL_MAX_DISTANCE, &max);
		alGetSourcef(h, AL_GAIN, &gain);
		alGetSourcef(h, AL_PITCH, &pitch);
		alGetSource3f(h, AL_POSITION, &pos[0], &pos[1], &pos[2]);
		alGetSource3f(h, AL_VELOCITY, &vel[0], &vel[1], &vel[2]);
		EXPECT_EQ(relative, e.relative);
		EXPECT_EQ(looping, AL_FALSE);
		EXPECT_EQ((ALuint)buffer, long_sound.openal_buffer);
		EXPECT_NEAR(reference, e.reference, 1e-5);
		EXPECT_NEAR(max, e.max, 1e-3);
		EXPECT_FLOAT_EQ(gain, 1.0f);
		EXPECT_FLOAT_EQ(pitch, 1.0f);
		for(int i = 0; i < 3; i++) {
			EXPECT_NEAR(pos[i], e.position[i], 1e-4) << i;
			EXPECT_NEAR(vel[i], e.velocity[i], 1e-4) << i;
		}
	}

	ALint model = 0;
	model = alGetInteger(AL_DISTANCE_MODEL);
	// This model fades sound in a straight line between a source's reference and maximum distance,
	// which is why both are checked above.
	EXPECT_EQ(model, AL_LINEAR_DISTANCE_CLAMPED);
}

TEST_F(SoundEngine, FinishedChannelsAreFreedLowestFirst) {
	start();
	SoundSource* a = sound_create(nullptr, SOUND_LOCAL, &long_sound, 0, 0, 0);
	SoundSource* b = sound_create(nullptr, SOUND_LOCAL, &long_sound, 0, 0, 0);
	ASSERT_EQ(a, &sound_sources[0]);
	ASSERT_EQ(b, &sound_sources[1]);
	// Kept in a local because the test still needs the number after sound_update has released the
	// channel.
	ALuint old = a->openal_handle;
	alSourceStop(old);
	sound_update();
	EXPECT_EQ(a->active, 0);
	EXPECT_FALSE(alIsSource(old));
	EXPECT_EQ(b->active, 1);
	EXPECT_EQ(source_state(b), AL_PLAYING);
	// Channel 2 is free as well, but the search starts from the bottom and finds 0 first.
	EXPECT_EQ(sound_create(nullptr, SOUND_LOCAL, &long_sound, 0, 0, 0), &sound_sources[0]);
}

TEST_F(SoundEngine, AttachedSoundFollowsItsPlayerAndIsCutWhenHeLeaves) {
	start();
	Player* p = &players[7];
	p->is_connected = 1;
	p->position = {250, 20, 260};
	SoundSource* reload = sound_create(nullptr, SOUND_WORLD, &long_sound, 250, 20, 260);
	SoundSource* own = sound_create(nullptr, SOUND_LOCAL, &long_sound, 250, 20, 260);
	SoundSource* loose = sound_create(nullptr, SOUND_WORLD, &long_sound, 250, 20, 260);
	ASSERT_TRUE(in_table(reload) && in_table(own) && in_table(loose));
	// Attaching happens after creation, by writing the player's id into the returned channel.
	// loose is left alone, and so must neither move nor stop with him.
	reload->stick_to_player = 7;
	own->stick_to_player = 7;

	// The player moves away from where the sounds began, so the new source position can only come
	// from him: 270 * 0.6 = 162, 10 * 0.6 = 6, 240 * 0.6 = 144.
	p->position = {270, 10, 240};
	p->velocity = {1, 0, -1};
	sound_update();
	float pos[3], vel[3];
	alGetSource3f(reload->openal_handle, AL_POSITION, &pos[0], &pos[1], &pos[2]);
	alGetSource3f(reload->openal_handle, AL_VELOCITY, &vel[0], &vel[1], &vel[2]);
	EXPECT_NEAR(pos[0], 162, 1e-3);
	EXPECT_NEAR(pos[1], 6, 1e-3);
	EXPECT_NEAR(pos[2], 144, 1e-3);
	EXPECT_NEAR(vel[0], 0.6, 1e-4);
	EXPECT_NEAR(vel[2], -0.6, 1e-4);
	// A local sound stays at the listener.
	alGetSource3f(own->openal_handle, AL_POSITION, &pos[0], &pos[1], &pos[2]);
	EXPECT_EQ(pos[0], 0.0f);

	// Saved before the update so that OpenAL can be asked whether the sources themselves are gone,
	// not just the table's flags.
	ALuint reload_handle = reload->openal_handle, own_handle = own->openal_handle;
	p->is_connected = 0;
	sound_update();
	EXPECT_EQ(reload->active, 0);
	EXPECT_EQ(own->active, 0);
	EXPECT_FALSE(alIsSource(reload_handle));
	EXPECT_FALSE(alIsSource(own_handle));
	EXPECT_EQ(loose->active, 1);
	EXPECT_EQ(source_state(loose), AL_PLAYING);
}

TEST_F(SoundEngine, AttachedToAnIdOutsideThePlayerTableIsCut) {
	start();
	SoundSource* s = sound_create(nullptr, SOUND_WORLD, &long_sound, 256, 40, 256);
	ASSERT_TRUE(in_table(s));
	// The first id past the end of the table. It has to count as a player who has left and not be
	// used as an index.
	s->stick_to_player = PLAYER_SLOTS;
	sound_update();
	EXPECT_EQ(s->active, 0);
}

TEST_F(SoundEngine, AllChannelsBusyTakesChannelZero) {
	start();
	for(int i = 0; i < SOUND_SOURCES_MAX; i++)
		ASSERT_EQ(sound_create(nullptr, SOUND_LOCAL, &long_sound, 0, 0, 0), &sound_sources[i]) << i;
	// OpenAL may give the same number to the new source once the old one is deleted, so the check
	// further down accepts either a dead handle or a reused one.
	ALuint old = sound_sources[0].openal_handle;

	LogCapture log;
	SoundSource copy = {};
	SoundSource* s = sound_create(&copy, SOUND_WORLD, &long_sound, 256, 40, 256);
	EXPECT_EQ(log.count("WARN"), 1);
	EXPECT_EQ(log.count("Could not find free sound channel!"), 1);
	ASSERT_EQ(s, &sound_sources[0]);
	EXPECT_EQ(copy.active, 1);
	// Channel 0 held a local sound before, so a 0 here shows that the new world sound replaced it.
	EXPECT_EQ(s->local, 0);
	// The old sound gave way; the device's source limit leaves no room for both.
	EXPECT_FALSE(alIsSource(old) && old != s->openal_handle);
	EXPECT_EQ(source_state(s), AL_PLAYING);
	for(int i = 1; i < SOUND_SOURCES_MAX; i++)
		ASSERT_EQ(source_state(&sound_sources[i]), AL_PLAYING) << i;
	// No source has finished, so the update must leave the whole table in use.
	sound_update();
	EXPECT_EQ(channels_in_use(), SOUND_SOURCES_MAX);
}

TEST_F(SoundEngine, ListenerGainFollowsTheVolume) {
	struct Case {
		const char* vol;
		float gain;
	} cases[] = {{"0", 0.0f}, {"4", 0.4f}, {"10", 1.0f}};
	// The config's volume is in tenths: 4 gives a gain of 0.4. Each round needs a new engine,
	// because the setting is read when it starts.
	for(const Case& c : cases) {
		std::ofstream("config.ini") << "[client]\nvol = " << c.vol << "\n";
		config_set_path("config.ini");
		config_load(); // before the engine starts, as at start-up
		start();
		float gain = -1;
		alGetListenerf(AL_GAIN, &gain);
		EXPECT_FLOAT_EQ(gain, c.gain) << c.vol;
		// Closes the engine and restores the settings for the next round. SetUp is not run again,
		// and need not be, as the WAV files are still there.
		TearDown();
	}
	start();
	sound_set_volume(0.3f);
	float gain = -1;
	alGetListenerf(AL_GAIN, &gain);
	EXPECT_FLOAT_EQ(gain, 0.3f);
}

// Must start in a fresh process: OpenAL picks its backends once per process.
void run_without_device() {
	setenv("ALSOFT_DRIVERS", "no-such-backend", 1);
	int failures = 0;
	{
		LogCapture log;
		sound_init();
		failures += sound_enabled != 0;
		// Filled with non-zero values so that the zero and the -1 checked below can only come from
		// sound_create writing to it.
		SoundSource copy = {1, 1, 1, 5};
		SoundSource* s = sound_create(&copy, SOUND_LOCAL, &sound_intro, 0, 0, 0);
		failures += in_table(s) || s->active || copy.active || copy.stick_to_player != -1;
		// The returned channel must be writable even with no device, and the next call must still
		// hand back an inactive one afterwards.
		s->stick_to_player = 3; // what callers do with the channel they get
		s = sound_create_with_velocity(nullptr, SOUND_WORLD, &sound_explode, 1, 2, 3, 1, 1, 1);
		failures += in_table(s) || s->active;
		Sound missing = {};
		sound_load(&missing, "wav/not-there.wav", 0.1f, 32.0f); // nothing, not fatal
		sound_set_volume(0.5f);
		sound_update();
		failures += channels_in_use() != 0;
		// Exactly one: the calls made after sound_init must add no warnings of their own.
		failures += log.count("WARN") != 1;
		failures += log.count("Could not open sound device!") != 1;
	}
	exit(failures == 0 ? 0 : 2);
}

TEST(SoundNoDeviceDeathTest, GameRunsSilentlyAfterOneWarning) {
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(run_without_device(), testing::ExitedWithCode(0), "Could not open sound device!");
}

} // namespace
