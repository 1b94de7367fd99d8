// Sound engine: the OpenAL device and context, the table of loaded WAV sounds
// and a fixed set of playback channels, positioned in the world, attached to a
// player or heard without position. Started by init, updated once per frame by
// the main loop; everything else calls sound_create. Where the listener is and
// where a followed player is come from sound_hooks, which app fills. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SOUND_SOURCES_MAX = 256;

// Every position, velocity and distance handed to OpenAL is scaled by this.
constexpr float SOUND_SCALE = 0.6f;

// sound_create kinds. The listener's own sounds (own steps, own shots and
// reloads) and interface sounds are local: heard at full strength.
enum {
	SOUND_WORLD = 0,
	SOUND_LOCAL = 1,
};

// One loaded sample; min and max in world units.
struct Sound {
	uint32_t openal_buffer;
	float min; // reference distance
	float max; // maximum distance
};

// The listener: world position, velocity and view angles (radians).
struct SoundListener {
	float x, y, z;
	float vx, vy, vz;
	float yaw, pitch;
};

// Filled by app (main_hook_sound) with the camera and the player table. With
// no listener it stands at the origin; with no player lookup a sound that
// follows a player stops.
struct SoundHooks {
	void (*listener)(SoundListener* out);
	// Position and velocity of the connected player id; false for an id that
	// has no such player (outside the table, or left).
	bool (*player)(int id, float position[3], float velocity[3]);
};
extern SoundHooks sound_hooks;

// One playback channel.
struct SoundSource {
	uint32_t openal_handle;
	uint8_t active;
	uint8_t local;       // 1: not positional
	int stick_to_player; // id of the player the sound follows, -1 for none
};

extern SoundSource sound_sources[SOUND_SOURCES_MAX];
// Cleared when no device or context can be opened; the game then runs silently.
extern uint8_t sound_enabled;

// The sound table, loaded by sound_init from wav/.
extern Sound sound_footstep1, sound_footstep2, sound_footstep3, sound_footstep4;
extern Sound sound_wade1, sound_wade2, sound_wade3, sound_wade4;
extern Sound sound_jump, sound_land, sound_jump_water, sound_land_water;
extern Sound sound_explode, sound_explode_water, sound_grenade_bounce, sound_grenade_pin;
extern Sound sound_hurt_fall, sound_pickup, sound_horn;
extern Sound sound_rifle_shoot, sound_rifle_reload, sound_smg_shoot, sound_smg_reload;
extern Sound sound_shotgun_shoot, sound_shotgun_reload, sound_shotgun_cock;
extern Sound sound_hitground, sound_hitplayer, sound_build, sound_spade_woosh, sound_spade_whack, sound_death;
extern Sound sound_beep1, sound_beep2, sound_switch, sound_empty, sound_intro;
extern Sound sound_debris, sound_bounce, sound_impact;
// Our hit on a player (heard without position).
extern Sound sound_hit_marker;

// Opens the default device and loads the sound table. Without a device one
// WARN line is logged and every later call does nothing. An undecodable WAV
// is fatal.
void sound_init(void);
// Decodes one WAV (mixed down to mono) and uploads it. Nothing when sound is off.
void sound_load(Sound* sound, const char* filename, float min, float max);
// One sample per frame, the average of its channels rounded toward zero.
void sound_mix_to_mono(const int16_t* samples, int channels, size_t frames, int16_t* mono);
// Starts playing sound; kind SOUND_LOCAL or SOUND_WORLD at world position
// (x, y, z). Returns the channel, on which callers may set stick_to_player;
// when nothing plays (sound off, too far away) a dummy channel that is never
// updated. out, when given, receives a copy of the channel record.
SoundSource* sound_create(SoundSource* out, int kind, Sound* sound, float x, float y, float z);
SoundSource* sound_create_with_velocity(SoundSource* out, int kind, Sound* sound, float x, float y, float z, float vx,
                                        float vy, float vz);
// Listener gain, 0 … 1 (the volume setting / 10).
void sound_set_volume(float gain);
// Moves the listener to where sound_hooks says, frees finished channels and
// moves the channels that follow players.
void sound_update(void);
// Deletes every source and buffer and closes the device (exit, tests).
void sound_close(void);
