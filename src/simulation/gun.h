// Guns: the table of the three weapons, the local player's magazine, reserve
// and reload cycle, the local shot with its scatter, hits, tracer, cartridge
// case and view kick. Called by the frame (gun_update in first person), the
// in-game input (reload, cancel), the network handlers (restock, magazine
// sizes, reload sounds) and the drawing of the held gun. Main thread only.
#pragma once

#include <cstdint>

#include "simulation/player.h"

struct Sound;

enum {
	GUN_RIFLE = 0,
	GUN_SMG = 1,
	GUN_SHOTGUN = 2,
};

typedef struct {
	const char* name; // as the kill feed and the weapon menu name it
	// What one bullet (one pellet of the shotgun) takes from a player's 100
	// health, as the servers deal it: the client only shows these.
	int torso_damage, head_damage;
	int magazine;      // rounds per magazine
	int reserve;       // reserve after a restock
	float fire_delay;  // seconds between shots
	int bullets;       // per shot
	float scatter;     // spread added per direction component
	int block_damage;  // per bullet, of 100
	float kick_up;     // view kick, radians
	float jitter;      // sideways view kick factor
	float hand_kick;   // how far the gun jumps back in the hand
	float reload_time; // the whole reload, or one shell
	bool shell_by_shell;
	Sound* shot_sound;
	Sound* reload_sound;
} GunKind;

// --- Local weapon state: gun_reset_stock resets it (start-up, a new game
// state, a spawn, a restock). ---
extern uint8_t gun_reloading;
extern float gun_reload_time; // start of the reload or of the current shell
extern float gun_last_shot;

// The row of a gun; another index has no magazine, never fires and sounds
// like the rifle.
const GunKind* gun_kind(int gun);
int gun_magazine_size(int gun);
float gun_fire_delay(int gun);
int gun_block_damage(int gun);
// The hand kick back of the drawn gun.
float gun_kick(int gun);
Sound* gun_shot_sound(int gun);
Sound* gun_reload_sound(int gun);

// A full magazine and reserve for the local player's gun; ends any reload.
void gun_reset_stock(void);
// Rounds a reload would move: min(magazine size, reserve, room), at least 0.
int gun_reload_amount(void);
bool gun_is_reloading(void);
// The reload key: starts a reload when there is something to load.
void gun_reload_start(void);
// The primary button during a shotgun reload stops it, ready to fire at once.
void gun_reload_cancel(void);
// Once per frame in first person: reload progress, and shots while the
// primary button is held. No shot while a team or weapon menu is open.
void gun_update(bool menu_open);
// One local shot (every bullet of it).
void gun_fire(void);
// Adds p's gun's scatter to dir: halved while aiming, and while crouching
// with anything but the shotgun.
void gun_scatter(const Player* p, float dir[3]);

// What the weapons and tools send to the server; app fills the table with
// the network senders (tests record). A missing entry sends nothing.
typedef struct {
	void (*shot)(void); // weapon buttons when changed, then the look
	void (*hit)(int player_id, int hit_type);
	void (*block_action)(int action, int x, int y, int z); // map coordinates
	void (*block_line)(int sx, int sy, int sz, int ex, int ey, int ez);
	void (*reload)(void);
} GunSends;
extern GunSends gun_sends;

// How far a shot reaches, in blocks.
constexpr float GUN_SHOT_RANGE = 128.0f;
// Blood from the victim's body part (hit_part_index; -1 as the torso).
void gun_blood(const Player* victim, int part);
// A bullet in a player: the hit sound (a whack for the head) and blood.
void gun_bullet_hit(int victim, int part);

// Plays a sound for the weapons and tools: kind SOUND_LOCAL or SOUND_WORLD,
// following player stick (or -1).
void gun_play(Sound* sound, int kind, float x, float y, float z, int stick = -1);
// Test hook: every sound gun_play plays.
extern void (*gun_on_sound)(const Sound* sound, int kind, float x, float y, float z);
