/*
 * Plays decoded WAV samples through OpenAL on a fixed set of channels. sound_init opens the
 * device, makes the context current and only then loads the table, since uploads need that
 * context. sound_create claims a channel, generates a source for it and starts it; sound_update
 * later moves the listener, follows players and releases channels whose source has stopped. A
 * channel's record and its free flag share one index. sound_close undoes all this and leaves the
 * module ready for another sound_init.
 */
#include "sound/sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sndfile.h>

#include "core/config.h"
#include "core/log.h"

// --- Module state ---

SoundSource sound_sources[SOUND_SOURCES_MAX];
uint8_t sound_enabled = 1;

Sound sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
Sound sound_wade1, sound_wade2, sound_wade3, sound_wade4;
Sound sound_jump, sound_land, sound_jump_water, sound_land_water;
Sound sound_explode, sound_explode_water, sound_grenade_bounce, sound_grenade_pin;
Sound sound_hurt_fall, sound_pickup, sound_horn;
Sound sound_rifle_shoot, sound_rifle_reload, sound_smg_shoot, sound_smg_reload;
Sound sound_shotgun_shoot, sound_shotgun_reload, sound_shotgun_cock;
Sound sound_hitground, sound_hitplayer, sound_build, sound_spade_woosh, sound_spade_whack, sound_death;
Sound sound_beep1, sound_beep2, sound_switch, sound_empty, sound_intro;
Sound sound_debris, sound_bounce, sound_impact, sound_hit_marker;

// 1 = free. All zero (nothing to update) until the device is open.
static uint8_t sound_source_free[SOUND_SOURCES_MAX];
// Handed out whenever nothing plays, so that callers can always write
// stick_to_player on what they get back.
static SoundSource sound_dummy;
static ALCdevice* sound_device = nullptr;
static ALCcontext* sound_context = nullptr;

// Positional sounds farther than this horizontally are dropped before any
// OpenAL work: they would be inaudible, and channels are scarce.
static constexpr float SOUND_CULL_DISTANCE_SQUARED = 128.0f * 128.0f;

struct SoundTableEntry {
	Sound* sound;
	const char* file;
	float max;
};

// max is the distance in world units at which a world sound has faded out. sound_init and
// sound_close both walk this table, so a new Sound needs a row here to get its buffer and to have
// it deleted.
static const SoundTableEntry sound_table[] = {
    {&sound_footstep1, "wav/footstep1.wav", 32},
    {&sound_footstep2, "wav/footstep2.wav", 32},
    {&sound_footstep3, "wav/footstep3.wav", 32},
    {&sound_footstep4, "wav/footstep4.wav", 32},
    {&sound_wade1, "wav/wade1.wav", 32},
    {&sound_wade2, "wav/wade2.wav", 32},
    {&sound_wade3, "wav/wade3.wav", 32},
    {&sound_wade4, "wav/wade4.wav", 32},
    {&sound_jump, "wav/jump.wav", 32},
    {&sound_land, "wav/land.wav", 32},
    {&sound_jump_water, "wav/waterjump.wav", 32},
    {&sound_land_water, "wav/waterland.wav", 32},
    {&sound_explode, "wav/explode.wav", 53},
    {&sound_explode_water, "wav/waterexplode.wav", 53},
    {&sound_grenade_bounce, "wav/grenadebounce.wav", 48},
    {&sound_grenade_pin, "wav/pin.wav", 48},
    {&sound_hurt_fall, "wav/fallhurt.wav", 32},
    {&sound_pickup, "wav/pickup.wav", 1024},
    {&sound_horn, "wav/horn.wav", 1024},
    {&sound_rifle_shoot, "wav/semishoot.wav", 96},
    {&sound_rifle_reload, "wav/semireload.wav", 16},
    {&sound_smg_shoot, "wav/smgshoot.wav", 96},
    {&sound_smg_reload, "wav/smgreload.wav", 16},
    {&sound_shotgun_shoot, "wav/shotgunshoot.wav", 96},
    {&sound_shotgun_reload, "wav/shotgunreload.wav", 16},
    {&sound_shotgun_cock, "wav/cock.wav", 16},
    {&sound_hitground, "wav/hitground.wav", 32},
    {&sound_hitplayer, "wav/hitplayer.wav", 32},
    {&sound_build, "wav/build.wav", 32},
    {&sound_spade_woosh, "wav/woosh.wav", 32},
    {&sound_spade_whack, "wav/whack.wav", 32},
    {&sound_death, "wav/death.wav", 24},
    {&sound_beep1, "wav/beep1.wav", 1024},
    {&sound_beep2, "wav/beep2.wav", 1024},
    {&sound_switch, "wav/switch.wav", 1024},
    {&sound_empty, "wav/empty.wav", 1024},
    {&sound_intro, "wav/intro.wav", 1024},
    {&sound_debris, "wav/debris.wav", 53},
    {&sound_bounce, "wav/bounce.wav", 32},
    {&sound_impact, "wav/impact.wav", 53},
    {&sound_hit_marker, "wav/hitmarker.wav", 1024},
};

// --- Internal functions ---

static bool sound_on(void) {
	// sound_enabled starts out as 1, so the context is tested too; before sound_init the flag
	// alone would let OpenAL calls through.
	return sound_enabled && sound_context;
}

static SoundSource* sound_nothing(SoundSource* out) {
	// Reset on each call, so that a stick_to_player written by an earlier caller does not carry
	// over.
	sound_dummy = {0, 0, 0, -1};
	if(out)
		*out = sound_dummy;
	return &sound_dummy;
}

// Ends a channel and marks its slot free. A pointer that sound_create returned for it may stand
// for another sound once the slot is reused.
static void sound_channel_release(int index) {
	SoundSource* s = &sound_sources[index];
	alDeleteSources(1, &s->openal_handle); // stops it if still playing
	s->openal_handle = 0;
	s->active = 0;
	s->stick_to_player = -1;
	sound_source_free[index] = 1;
}

[[noreturn]] static void sound_load_failed(const char* filename) {
	log_fatal("Could not load sound %s", filename);
	exit(1);
}

// --- Public functions ---

void sound_mix_to_mono(const int16_t* samples, int channels, size_t frames, int16_t* mono) {
	// Samples are interleaved, so frame f starts at f * channels. With two channels, -5 and 2 sum
	// to -3 and give -1.
	for(size_t f = 0; f < frames; f++) {
		// Integer division rounds toward zero; the sum is wide enough for any
		// channel count libsndfile accepts.
		int64_t sum = 0;
		for(int c = 0; c < channels; c++)
			sum += samples[f * channels + c];
		mono[f] = (int16_t)(sum / channels);
	}
}

void sound_load(Sound* sound, const char* filename, float min, float max) {
	if(!sound_enabled)
		return;

	SF_INFO info = {};
	SNDFILE* file = sf_open(filename, SFM_READ, &info);
	if(!file)
		sound_load_failed(filename);
	// Rejects headers whose sample data would overflow the malloc size below; dividing SIZE_MAX
	// keeps the test itself from overflowing. The channel count is tested first because the last
	// condition divides by it.
	if(info.channels < 1 || info.samplerate < 1 || info.frames < 0 ||
	   (uint64_t)info.frames > SIZE_MAX / sizeof(int16_t) / (size_t)info.channels) {
		sf_close(file);
		sound_load_failed(filename);
	}

	size_t frames = (size_t)info.frames;
	// An empty file still asks for one frame, as malloc(0) may return null and look like a failed
	// allocation.
	int16_t* samples = (int16_t*)malloc((frames ? frames : 1) * info.channels * sizeof(int16_t));
	CHECK_ALLOCATION_ERROR(samples);
	sf_count_t read = sf_readf_short(file, samples, (sf_count_t)frames);
	sf_close(file);
	// A file cut short keeps what could be decoded.
	frames = read > 0 ? (size_t)read : 0;

	// For a one-channel file mono is the same block as samples, so the single free at the end fits
	// both cases.
	int16_t* mono = samples;
	if(info.channels > 1) {
		mono = (int16_t*)malloc((frames ? frames : 1) * sizeof(int16_t));
		CHECK_ALLOCATION_ERROR(mono);
		sound_mix_to_mono(samples, info.channels, frames, mono);
		free(samples);
	}

	// Without a context the file is still decoded and the distances are set, but nothing is
	// uploaded.
	if(sound_context) {
		alGenBuffers(1, &sound->openal_buffer);
		alBufferData(sound->openal_buffer, AL_FORMAT_MONO16, mono, (ALsizei)(frames * sizeof(int16_t)),
		             info.samplerate);
	}
	free(mono);
	sound->min = min;
	sound->max = max;
}

void sound_init(void) {
	sound_device = alcOpenDevice(nullptr);
	if(!sound_device) {
		log_warn("Could not open sound device!");
		sound_enabled = 0;
		return;
	}
	sound_context = alcCreateContext(sound_device, nullptr);
	if(!sound_context || !alcMakeContextCurrent(sound_context)) {
		log_warn("Could not enter sound device context!");
		if(sound_context)
			alcDestroyContext(sound_context);
		sound_context = nullptr;
		alcCloseDevice(sound_device);
		sound_device = nullptr;
		sound_enabled = 0;
		return;
	}

	alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
	// config.ini was read before the device existed, so its volume is applied here.
	sound_set_volume(settings.volume / 10.0f);

	for(const SoundTableEntry& entry : sound_table)
		sound_load(entry.sound, entry.file, 0.1f, entry.max);

	for(int i = 0; i < SOUND_SOURCES_MAX; i++) {
		sound_sources[i] = {0, 0, 0, -1};
		sound_source_free[i] = 1;
	}
}

SoundHooks sound_hooks = {};

static SoundListener sound_listener(void) {
	SoundListener listener = {};
	if(sound_hooks.listener)
		sound_hooks.listener(&listener);
	return listener;
}

// The returned pointer is the live channel, while out gets a copy taken before the caller can set
// stick_to_player; writing to the copy does not make the sound follow anyone. For local sounds the
// position and velocity are ignored.
SoundSource* sound_create_with_velocity(SoundSource* out, int kind, Sound* sound, float x, float y, float z, float vx,
                                        float vy, float vz) {
	if(!sound_on() || !sound)
		return sound_nothing(out);

	bool local = kind == SOUND_LOCAL;
	if(!local) {
		SoundListener listener = sound_listener();
		float dx = x - listener.x;
		float dz = z - listener.z;
		// Offsets of 100 in both x and z give 20000, above 128 * 128 = 16384, so that sound is
		// dropped; height does not count.
		if(dx * dx + dz * dz > SOUND_CULL_DISTANCE_SQUARED)
			return sound_nothing(out);
	}

	int index = -1;
	for(int i = 0; i < SOUND_SOURCES_MAX; i++) {
		if(sound_source_free[i]) {
			index = i;
			break;
		}
	}
	if(index < 0) {
		log_warn("Could not find free sound channel!");
		index = 0;
		// The new sound replaces the old one outright; keeping the old source
		// alive would leak it past the device's source limit.
		sound_channel_release(0);
	}

	SoundSource* s = &sound_sources[index];
	// Clears any earlier error, so that the check below reports on alGenSources alone.
	alGetError();
	alGenSources(1, &s->openal_handle);
	if(alGetError() != AL_NO_ERROR) {
		s->openal_handle = 0;
		return sound_nothing(out);
	}
	// Marked as taken only now, so a failed alGenSources leaves the slot free.
	sound_source_free[index] = 0;
	s->stick_to_player = -1;
	s->active = 1;
	s->local = local ? 1 : 0;

	ALuint h = s->openal_handle;
	alSourcef(h, AL_PITCH, 1.0f);
	alSourcef(h, AL_GAIN, 1.0f);
	if(local) {
		alSourcef(h, AL_REFERENCE_DISTANCE, 0.0f);
		alSourcef(h, AL_MAX_DISTANCE, 2048.0f);
		// Relative position zero keeps the source on the listener wherever it moves: distance 0,
		// hence no fading.
		alSource3f(h, AL_POSITION, 0.0f, 0.0f, 0.0f);
		alSourcei(h, AL_SOURCE_RELATIVE, AL_TRUE);
		alSource3f(h, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
	} else {
		// Distances and positions carry the same scale, so fading still follows world units. A
		// footstep with min 0.1 and max 32, heard from 16 away: (9.6 - 0.06) / (19.2 - 0.06) is
		// about 0.5, so half gain.
		alSourcef(h, AL_REFERENCE_DISTANCE, sound->min * SOUND_SCALE);
		alSourcef(h, AL_MAX_DISTANCE, sound->max * SOUND_SCALE);
		alSource3f(h, AL_POSITION, x * SOUND_SCALE, y * SOUND_SCALE, z * SOUND_SCALE);
		alSourcei(h, AL_SOURCE_RELATIVE, AL_FALSE);
		alSource3f(h, AL_VELOCITY, vx * SOUND_SCALE, vy * SOUND_SCALE, vz * SOUND_SCALE);
	}
	alSourcei(h, AL_LOOPING, AL_FALSE);
	alSourcei(h, AL_BUFFER, (ALint)sound->openal_buffer);
	alSourcePlay(h);

	if(out)
		*out = *s;
	return s;
}

SoundSource* sound_create(SoundSource* out, int kind, Sound* sound, float x, float y, float z) {
	return sound_create_with_velocity(out, kind, sound, x, y, z, 0.0f, 0.0f, 0.0f);
}

void sound_set_volume(float gain) {
	if(sound_on())
		alListenerf(AL_GAIN, gain);
}

void sound_update(void) {
	if(!sound_on())
		return;

	SoundListener listener = sound_listener();
	alListener3f(AL_POSITION, listener.x * SOUND_SCALE, listener.y * SOUND_SCALE, listener.z * SOUND_SCALE);
	alListener3f(AL_VELOCITY, listener.vx * SOUND_SCALE, listener.vy * SOUND_SCALE, listener.vz * SOUND_SCALE);
	float yaw = listener.yaw;
	float pitch = listener.pitch;
	// The first three values are the view direction, the last three the up vector. pitch is
	// measured from straight up: with yaw 0, pitch 0 gives (0, 1, 0) and pitch π/2 gives (0, 0,
	// 1).
	float orientation[6] = {
	    sinf(yaw) * sinf(pitch), cosf(pitch), cosf(yaw) * sinf(pitch), 0.0f, 1.0f, 0.0f,
	};
	alListenerfv(AL_ORIENTATION, orientation);

	for(int i = 0; i < SOUND_SOURCES_MAX; i++) {
		if(sound_source_free[i])
			continue;
		SoundSource* s = &sound_sources[i];
		// Preset so that a query that fails and writes nothing releases the channel.
		ALint state = AL_STOPPED;
		alGetSourcei(s->openal_handle, AL_SOURCE_STATE, &state);
		if(state == AL_STOPPED) {
			sound_channel_release(i);
			continue;
		}
		int id = s->stick_to_player;
		if(id < 0)
			continue;
		// An id outside the table has no player to follow, like one who left.
		float position[3], velocity[3];
		if(!sound_hooks.player || !sound_hooks.player(id, position, velocity)) {
			sound_channel_release(i);
			continue;
		}
		// The player lookup above runs for local sounds as well: they end with their player,
		// though only world sounds are moved.
		if(!s->local) {
			alSource3f(s->openal_handle, AL_POSITION, position[0] * SOUND_SCALE, position[1] * SOUND_SCALE,
			           position[2] * SOUND_SCALE);
			alSource3f(s->openal_handle, AL_VELOCITY, velocity[0] * SOUND_SCALE, velocity[1] * SOUND_SCALE,
			           velocity[2] * SOUND_SCALE);
		}
	}
}

void sound_close(void) {
	if(sound_context) {
		for(int i = 0; i < SOUND_SOURCES_MAX; i++)
			if(!sound_source_free[i])
				sound_channel_release(i);
		// The sources had to go first, because OpenAL refuses to delete a buffer still attached to
		// one.
		for(const SoundTableEntry& entry : sound_table) {
			if(entry.sound->openal_buffer)
				alDeleteBuffers(1, &entry.sound->openal_buffer);
			entry.sound->openal_buffer = 0;
		}
		alcMakeContextCurrent(nullptr);
		alcDestroyContext(sound_context);
		sound_context = nullptr;
	}
	if(sound_device)
		alcCloseDevice(sound_device);
	sound_device = nullptr;
	for(int i = 0; i < SOUND_SOURCES_MAX; i++) {
		sound_sources[i] = {0, 0, 0, -1};
		sound_source_free[i] = 0;
	}
	// A failed sound_init clears this flag; left at 0, it would make sound_load skip every file on
	// the next start.
	sound_enabled = 1;
}
