/*
 * Runs the local player's gun: ammunition, reloading, firing and recoil. gun_update drives it each
 * time it is called, first advancing a running reload by shell or by magazine, then calling
 * gun_fire if the trigger, ammunition and delays allow. gun_fire traces every bullet, reports the
 * results through the optional gun_sends callbacks and then kicks the view. It takes no ammunition
 * itself; gun_update subtracts the round after the call.
 */
#include "simulation/gun.h"

#include <cmath>

#include "core/file.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/tracer.h"
#include "sound/sound.h"
#include "world/map.h"

// Rows are indexed directly by the gun number in gun_kind, so their order matters.
static const GunKind gun_table[3] = {
    {"Rifle", 49, 100, 10, 50, 0.5f, 1, 0.006f, 50, 0.05f, 0.0001f, 0.3f, 2.5f, false, &sound_rifle_shoot,
     &sound_rifle_reload},
    {"SMG", 29, 75, 30, 120, 0.1f, 1, 0.012f, 34, 0.0125f, 0.00005f, 0.125f, 2.5f, false, &sound_smg_shoot,
     &sound_smg_reload},
    {"Shotgun", 27, 37, 6, 48, 1.0f, 8, 0.024f, 20, 0.1f, 0.0002f, 0.75f, 0.5f, true, &sound_shotgun_shoot,
     &sound_shotgun_reload},
};
// Any other index: no magazine, so it never fires; the rifle's sounds.
static const GunKind gun_unknown = {
    "Unknown", 0, 0, 0, -1, 0.5f, 1, 0.0f, 50, 0.0f, 0.0f, 0.0f, 2.5f, false, &sound_rifle_shoot, &sound_rifle_reload};

// Blood rises to the part that was hit: torso, head, arms, legs.
static const float part_heights[4] = {0.0f, 1.0f, 0.25f, -1.0f};
constexpr uint32_t BLOOD = 0x0000FF;
// Time after the tool was lowered before it fires.
constexpr float RAISE_TIME = 0.5f;
constexpr int BLOCK_DESTROY = 1;

uint8_t gun_reloading = 0;
float gun_reload_time = 0.0f;
float gun_last_shot = 0.0f;
GunSends gun_sends = {};
void (*gun_on_sound)(const Sound* sound, int kind, float x, float y, float z) = nullptr;

// A negative stick leaves the sound unattached; otherwise it is tied to that player's index.
void gun_play(Sound* sound, int kind, float x, float y, float z, int stick) {
	if(gun_on_sound)
		gun_on_sound(sound, kind, x, y, z);
	SoundSource* source = sound_create(nullptr, kind, sound, x, y, z);
	if(stick >= 0)
		source->stick_to_player = stick;
}

// Out-of-range numbers get the fallback record, so the result is never null and the getters below
// need no check.
const GunKind* gun_kind(int gun) {
	return gun >= 0 && gun < 3 ? &gun_table[gun] : &gun_unknown;
}

int gun_magazine_size(int gun) {
	return gun_kind(gun)->magazine;
}

float gun_fire_delay(int gun) {
	return gun_kind(gun)->fire_delay;
}

int gun_block_damage(int gun) {
	return gun_kind(gun)->block_damage;
}

float gun_kick(int gun) {
	return gun_kind(gun)->hand_kick;
}

Sound* gun_shot_sound(int gun) {
	return gun_kind(gun)->shot_sound;
}

Sound* gun_reload_sound(int gun) {
	return gun_kind(gun)->reload_sound;
}

static Player* self(void) {
	return &players[own_id];
}

void gun_reset_stock(void) {
	const GunKind* k = gun_kind(self()->gun);
	own_ammo = (unsigned char)k->magazine;
	gun_reloading = 0;
	// The fallback gun's reserve of -1 would wrap to 255 in an unsigned char, so a negative value
	// leaves the current reserve as it is.
	if(k->reserve >= 0)
		own_ammo_reserve = (unsigned char)k->reserve;
}

// The smallest of magazine size, reserve and free room. With a magazine of 10, 7 rounds loaded and
// 2 in reserve, the result is 2. It is clamped to 0 in case more is loaded than the magazine
// holds.
int gun_reload_amount(void) {
	int size = gun_magazine_size(self()->gun);
	int n = size;
	if(own_ammo_reserve < n)
		n = own_ammo_reserve;
	if(size - own_ammo < n)
		n = size - own_ammo;
	return n > 0 ? n : 0;
}

bool gun_is_reloading(void) {
	return gun_reloading != 0;
}

void gun_reload_start(void) {
	if(own_ammo_reserve == 0 || gun_reloading || gun_reload_amount() < 1)
		return;
	Player* p = self();
	// The step functions measure the reload time from this stamp.
	gun_reload_time = clock_now();
	gun_reloading = 1;
	gun_play(gun_reload_sound(p->gun), SOUND_LOCAL, p->position.x, p->position.y, p->position.z);
	if(gun_sends.reload)
		gun_sends.reload();
}

// Only the shotgun can break off a reload. Shells already inserted stay, since shell_step adds
// each one to own_ammo as it goes in.
void gun_reload_cancel(void) {
	Player* p = self();
	if(!gun_reloading || p->gun != GUN_SHOTGUN)
		return;
	gun_reloading = 0;
	p->raising = 0;
	p->block_time = 0.0f;
	// Zeroing this time lets the RAISE_TIME test in gun_update pass without the wait that follows
	// a completed reload.
	p->sprint_time = 0.0f;
}

// One shell per step. The server may empty the reserve mid-reload: the
// reload then ends instead of taking a shell that is not there.
static void shell_step(Player* p, float now) {
	if(now - gun_reload_time < gun_kind(p->gun)->reload_time)
		return;
	if(own_ammo_reserve > 0) {
		own_ammo++;
		own_ammo_reserve--;
	}
	// Ends on a full magazine or an empty reserve; otherwise the timer restarts for the next
	// shell. With 4 of 6 loaded and enough reserve, that takes two steps.
	if(own_ammo >= gun_magazine_size(p->gun) || own_ammo_reserve == 0) {
		gun_reloading = 0;
		gun_play(&sound_shotgun_cock, SOUND_LOCAL, p->position.x, p->position.y, p->position.z);
	} else {
		gun_reload_time = now;
		gun_play(&sound_shotgun_reload, SOUND_LOCAL, p->position.x, p->position.y, p->position.z);
	}
}

static void magazine_step(Player* p, float now) {
	if(now - gun_reload_time < gun_kind(p->gun)->reload_time)
		return;
	gun_reloading = 0;
	// The amount is worked out now and not at the start, so a change to the ammunition during the
	// reload is respected and the reserve cannot go below zero.
	int n = gun_reload_amount();
	own_ammo = (unsigned char)(own_ammo + n);
	own_ammo_reserve = (unsigned char)(own_ammo_reserve - n);
}

void gun_update(bool menu_open) {
	Player* p = self();
	float now = clock_now();
	// Remembered before the step, which may end the reload. The finishing frame therefore still
	// stamps the times below, and RAISE_TIME counts from the end of the reload.
	bool was_reloading = gun_reloading;
	if(gun_reloading) {
		if(gun_kind(p->gun)->shell_by_shell)
			shell_step(p, now);
		else
			magazine_step(p, now);
	}
	// The gun is lowered while reloading and raised again afterwards.
	if(was_reloading && p->tool == TOOL_GUN) {
		p->sprint_time = now;
		p->raise_time = now;
		p->raising = 1;
	}
	if(gun_reloading || menu_open)
		return;
	// A held trigger fires at most once per call, since the delay is measured from the last shot
	// and missed shots are not made up.
	if(now - p->sprint_time >= RAISE_TIME && (p->buttons & BUTTON_PRIMARY) && p->tool == TOOL_GUN && own_ammo > 0 &&
	   now - gun_last_shot >= gun_fire_delay(p->gun)) {
		gun_fire();
		own_ammo--;
		gun_last_shot = now;
	}
}

void gun_scatter(const Player* p, float dir[3]) {
	float s = gun_kind(p->gun)->scatter;
	float aim = (p->buttons & BUTTON_SECONDARY) ? 0.5f : 1.0f;
	float crouch = ((p->keys & KEY_CROUCH) && p->gun != GUN_SHOTGUN) ? 0.5f : 1.0f;
	for(int i = 0; i < 3; i++) {
		int r1 = random_next();
		int r2 = random_next();
		// The difference of two random numbers centres the spread on zero and favours small
		// offsets. A difference of 16383 with scatter 0.024 moves the component by 0.024, or 0.012
		// while aiming. Crouching halves it again, except for the shotgun.
		dir[i] += (float)(r1 - r2) / 16383.0f * s * aim * crouch;
	}
}

void gun_blood(const Player* victim, int part) {
	// A negative part falls back to the torso height; other values must be 0 to 3 to stay inside
	// the table.
	particle_spawn(BLOOD, victim->eye.x, victim->eye.y + part_heights[part < 0 ? 0 : part], victim->eye.z, 3.5f, 1.0f,
	               8, 0.1f, 0.4f);
}

void gun_bullet_hit(int victim, int part) {
	const Player* v = &players[victim];
	gun_play(part == 1 ? &sound_spade_whack : &sound_hitplayer, SOUND_WORLD, v->position.x, v->position.y,
	         v->position.z, victim);
	gun_blood(v, part);
}

static void bullet(Player* p, const float origin[3]) {
	// A fresh copy of the look direction, so each bullet scatters from the true aim and not from
	// the previous bullet's path.
	float d[3] = {p->look.x, p->look.y, p->look.z};
	gun_scatter(p, d);
	HitResult hit;
	hit_scan(&hit, own_id, origin, d, GUN_SHOT_RANGE);
	if(gun_sends.shot)
		gun_sends.shot();

	if(hit.type == HIT_BLOCK) {
		int x = (int)hit.pos[0], y = (int)hit.pos[1], z = (int)hit.pos[2];
		// Read before the damage is applied, so the chips get the colour the block had when it was
		// hit.
		uint32_t color = map_get(x, y, z);
		// A returned damage of 100 or more means the block is broken, which is reported; below
		// that, only chips fly.
		if(map_damage_block(x, y, z, gun_block_damage(p->gun)) >= 100) {
			if(gun_sends.block_action)
				gun_sends.block_action(BLOCK_DESTROY, x, y, z);
		} else {
			particle_spawn_chips(color, hit.prev[0], hit.prev[1], hit.prev[2], 4);
		}
	} else if(hit.type == HIT_PLAYER) {
		int part = hit_part_index(hit.parts);
		gun_bullet_hit(hit.player, part);
		if(gun_sends.hit)
			gun_sends.hit(hit.player, part);
	}

	// Both tracers get the scattered direction, so they follow the path that was traced for hits.
	tracer_add_for_player(d, p);
	tracer_add(p->gun, origin[0], origin[1], origin[2], d[0], d[1], d[2]);
}

// The view jumps up and a little sideways; more when moving without aiming
// or in the air, less when crouching.
static void view_kick(const Player* p, const GunKind* k, float now) {
	int t = (int)(now * 1000.0f);
	// The sideways jitter is a triangle wave over time. The low nine bits sweep from -255.5 to
	// 255.5, and flipping the sign in alternate 512 ms spans joins the sweeps without a jump: t =
	// 511 and t = 512 both give -255.5.
	float jitter = ((t & 511) - 255.5f) * k->jitter;
	if((t & 512) == 0)
		jitter = -jitter;
	float kick = k->kick_up;
	bool aiming = p->buttons & BUTTON_SECONDARY;
	if((p->keys & (KEY_FORWARD | KEY_BACKWARD | KEY_LEFT | KEY_RIGHT)) && !aiming) {
		jitter *= 2.0f;
		kick *= 2.0f;
	}
	// Being airborne takes precedence over crouching, and the factors multiply: moving unaimed in
	// the air gives 4 times the kick, moving unaimed while crouched gives 1.
	if(p->airborne) {
		jitter *= 2.0f;
		kick *= 2.0f;
	} else if(p->keys & KEY_CROUCH) {
		jitter *= 0.5f;
		kick *= 0.5f;
	}
	float y4 = p->look.y * p->look.y * p->look.y * p->look.y;
	// The sideways part fades as the view turns vertical: the factor is 1 at look.y = 0 and 0 at
	// look.y = 1. The fmaxf keeps rounding just past 1 from producing NaN.
	camera_yaw += sqrtf(fmaxf(0.0f, 1.0f - y4)) * jitter;
	camera_pitch -= kick;
	// The limit comes after both angles have changed, because the kick can push the pitch past its
	// range.
	camera_limit_angles();
}

void gun_fire(void) {
	Player* p = self();
	const GunKind* k = gun_kind(p->gun);
	float origin[3];
	// The origin is taken once, so all bullets of a shot leave from the same point.
	hit_eye_origin(p, origin);
	for(int i = 0; i < k->bullets; i++)
		bullet(p, origin);
	// The kick follows the bullets, so it affects the aim of later shots and not this one.
	view_kick(p, k, clock_now());
	gun_play(k->shot_sound, SOUND_LOCAL, p->position.x, p->position.y, p->position.z);
	particle_spawn_casing(p);
}
