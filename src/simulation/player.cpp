#include "simulation/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/coords.h"
#include "platform/window.h"
#include "simulation/box.h"
#include "simulation/camera.h"
#include "simulation/hit.h"
#include "simulation/tool.h"
#include "sound/sound.h"
#include "world/map.h"

// The movement constants were tuned in a frame whose vertical axis points down
// (depth Z, 63 at the water level, growing downwards) and whose horizontal
// axes are the map's x and z; every step converts into that frame and back.
constexpr float STEP_SCALE = 32.0f;
constexpr float HALF_WIDTH = 0.45f;
constexpr float STAND_OFFSET = 0.9f;
constexpr float STAND_REACH = 1.35f;
constexpr float CROUCH_OFFSET = 0.45f;
constexpr float CROUCH_REACH = 0.9f;
constexpr float LEVEL_STEP = 0.9f;
constexpr float CLEAR_LIMIT = -1.36f;
constexpr float CLIMB_START = 0.35f;
constexpr float CLIMB_LIMIT = -2.36f;
constexpr float JUMP_SPEED = 0.36f;
constexpr float AIR_CONTROL = 0.1f;
constexpr float CROUCH_CONTROL = 0.3f;
constexpr float SNEAK_CONTROL = 0.5f;
constexpr float SPRINT_CONTROL = 1.3f;
constexpr float DIAGONAL = 0.70710677f;
constexpr float GROUND_FRICTION = 4.0f;
constexpr float WATER_FRICTION = 6.0f;
constexpr float AIR_FRICTION = 1.0f;
constexpr float LAND_SOFT = 0.24f;
constexpr float LAND_HURT = 0.58f;
constexpr float WATER_DEPTH = 61.0f;
constexpr float CLIMB_VIEW_TIME = 0.25f;
constexpr float STEP_INTERVAL = 0.5f;
constexpr float SPRINT_STEP_INTERVAL = 0.38461539f;
constexpr float STEP_MIN_SPEED = 0.125f;
constexpr float CROUCH_DROP = 0.9f;
// A corpse bounces off the map with this share of its speed.
constexpr float CORPSE_BOUNCE = 0.36f;

Player players[PLAYER_SLOTS];
unsigned char own_id = 0;
float own_view_height = 0.0f;

int own_health = 100;
int own_blocks = 50;
int own_grenades = 3;
unsigned char own_ammo = 0;
unsigned char own_ammo_reserve = 0;
unsigned char own_previous_tool = TOOL_GUN;

void (*player_on_sound)(const Sound* sound, int kind, float x, float y, float z) = nullptr;
int (*player_pose_hook)(Player* p, int id, const float* ray) = nullptr;

typedef CoordsVec3 Vec;

static Vec to_physics_position(PlayerVec3 v) {
	return coords_position_to_server(v.x, v.y, v.z);
}

static Vec to_physics_direction(PlayerVec3 v) {
	return coords_direction_to_server(v.x, v.y, v.z);
}

static PlayerVec3 to_world_position(Vec v) {
	CoordsVec3 w = coords_position_to_world(v.x, v.y, v.z);
	return {w.x, w.y, w.z};
}

static PlayerVec3 to_world_direction(Vec v) {
	CoordsVec3 w = coords_direction_to_world(v.x, v.y, v.z);
	return {w.x, w.y, w.z};
}

// Whether the physics-frame point is solid. Beside the map counts as solid
// (nobody walks off the edge), above it as free. The lowest layer is never
// tested: a depth in it reads the layer above instead, so the water layer
// itself never blocks. The negated comparisons make a NaN coordinate solid.
static bool clip(float x, float y, float z) {
	if(!(x >= 0.0f && x < (float)map_extent_x && y >= 0.0f && y < (float)map_extent_z))
		return true;
	if(z < 0.0f)
		return false;
	if(!(z < (float)map_extent_y))
		return true;
	int depth = (int)z;
	if(depth == COORDS_WATER_DEPTH)
		depth = COORDS_WATER_DEPTH - 1;
	CoordsCell cell = coords_cell_to_world((int)x, (int)y, depth);
	return !map_is_empty(cell.x, cell.y, cell.z);
}

static SoundSource* play(Sound* sound, bool own, PlayerVec3 at) {
	int kind = own ? SOUND_LOCAL : SOUND_WORLD;
	if(player_on_sound)
		player_on_sound(sound, kind, at.x, at.y, at.z);
	return sound_create(nullptr, kind, sound, at.x, at.y, at.z);
}

void player_reset(Player* p) {
	p->velocity = {0.0f, 0.0f, 0.0f};
	p->is_connected = 0;
	p->is_alive = 0;
	p->tool = TOOL_GUN;
	p->color = {111, 111, 111};
	p->jump_request = 0;
	p->airborne = 0;
	p->wading = 0;
	p->keys = 0;
	p->buttons = 0;
}

void players_clear(void) {
	// Nothing of a record outlives its map: no name, stroke or shot time.
	for(Player& p : players) {
		p = Player{};
		player_reset(&p);
	}
}

bool player_can_follow(const Player* p) {
	if(!p->is_connected)
		return false;
	if(players[own_id].team == TEAM_SPECTATOR)
		return p->team != TEAM_SPECTATOR;
	return p->team == players[own_id].team;
}

void player_spawn_offline(void) {
	Player* p = &players[own_id];
	player_reset(p);
	p->is_connected = 1;
	p->is_alive = 1;
	p->team = 0;
	p->position = {map_extent_x / 2.0f, map_extent_y - 1.0f, map_extent_z / 2.0f};
	p->eye = p->position;
	camera_look_direction(&p->look.x, &p->look.y, &p->look.z);
	p->look_smooth = p->look;
	camera_mode = CAMERA_FIRST_PERSON;
}

static void corpse_slide(Player* p, float dt) {
	p->velocity.y -= dt;
	float s = dt * STEP_SCALE;
	Aabb box = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	box_resize(&box, 1.0f, 0.15f, 1.0f);
	box_center_on(&box, p->position.x + p->velocity.x * s, p->position.y + p->velocity.y * s,
	              p->position.z + p->velocity.z * s);
	if(box_hits_map(&box, 0)) {
		p->velocity.x *= CORPSE_BOUNCE;
		p->velocity.y *= -CORPSE_BOUNCE;
		p->velocity.z *= CORPSE_BOUNCE;
	} else {
		p->position.x += p->velocity.x * s;
		p->position.y += p->velocity.y * s;
		p->position.z += p->velocity.z * s;
	}
}

// Lowers z by a level at a time from start while the two side points at every
// level are free; ends below limit exactly when the whole column fits.
static float free_levels(float ax, float ay, float bx, float by, float nz, float start, float limit) {
	float z = start;
	while(z >= limit && !clip(ax, ay, nz + z) && !clip(bx, by, nz + z))
		z -= LEVEL_STEP;
	return z;
}

// Moves P by V one axis at a time against the map, climbing one-block steps,
// then vertically; sets airborne, wading and the eye. Physics frame.
static void box_clip_move(Player* p, Vec* P, Vec* V, const Vec* look, float dt, float now) {
	bool crouch = p->keys & KEY_CROUCH;
	float s = dt * STEP_SCALE;
	float h = crouch ? CROUCH_OFFSET : STAND_OFFSET;
	float m = crouch ? CROUCH_REACH : STAND_REACH;
	bool can_climb = !crouch && look->z < 0.5f && !(p->keys & KEY_SPRINT);
	bool climb = false;

	float nx = P->x + s * V->x;
	float ny = P->y + s * V->y;
	float nz = P->z + h;

	float e = V->x < 0.0f ? -HALF_WIDTH : HALF_WIDTH;
	float z = free_levels(nx + e, P->y - HALF_WIDTH, nx + e, P->y + HALF_WIDTH, nz, m, CLEAR_LIMIT);
	if(z < CLEAR_LIMIT) {
		P->x = nx;
	} else if(can_climb && free_levels(nx + e, P->y - HALF_WIDTH, nx + e, P->y + HALF_WIDTH, nz, CLIMB_START,
	                                   CLIMB_LIMIT) < CLIMB_LIMIT) {
		P->x = nx;
		climb = true;
	} else {
		V->x = 0.0f;
	}

	e = V->y < 0.0f ? -HALF_WIDTH : HALF_WIDTH;
	z = free_levels(P->x - HALF_WIDTH, ny + e, P->x + HALF_WIDTH, ny + e, nz, m, CLEAR_LIMIT);
	if(z < CLEAR_LIMIT) {
		P->y = ny;
	} else if(climb) {
		// Already stepping up along x: this axis waits for the next step.
	} else if(can_climb && free_levels(P->x - HALF_WIDTH, ny + e, P->x + HALF_WIDTH, ny + e, nz, CLIMB_START,
	                                   CLIMB_LIMIT) < CLIMB_LIMIT) {
		P->y = ny;
		climb = true;
	} else {
		V->y = 0.0f;
	}

	if(climb) {
		V->x *= 0.5f;
		V->y *= 0.5f;
		p->climb_time = now;
		p->airborne = 1;
		nz -= 1.0f;
		z = -STAND_REACH;
	} else {
		p->airborne = 1;
		nz += s * V->z;
		z = V->z < 0.0f ? -m : m;
	}

	if(!clip(P->x - HALF_WIDTH, P->y - HALF_WIDTH, nz + z) && !clip(P->x - HALF_WIDTH, P->y + HALF_WIDTH, nz + z) &&
	   !clip(P->x + HALF_WIDTH, P->y - HALF_WIDTH, nz + z) && !clip(P->x + HALF_WIDTH, P->y + HALF_WIDTH, nz + z)) {
		P->z = nz - h;
	} else {
		if(V->z >= 0.0f) {
			p->airborne = 0;
			p->wading = P->z > WATER_DEPTH;
		}
		V->z = 0.0f;
	}

	// After a climb the view starts a block lower and catches up, so the step
	// does not jerk the camera.
	Vec eye = *P;
	if(now - p->climb_time < CLIMB_VIEW_TIME && !crouch)
		eye.z += (p->climb_time - now + CLIMB_VIEW_TIME) * 4.0f;
	p->eye = to_world_position(eye);
}

static void footsteps(Player* p, bool own, int id, float now) {
	if(!(p->keys & (KEY_FORWARD | KEY_BACKWARD | KEY_LEFT | KEY_RIGHT)))
		return;
	static Sound* const steps[8] = {
	    &sound_footstep1, &sound_footstep2, &sound_footstep3, &sound_footstep4,
	    &sound_wade1,     &sound_wade2,     &sound_wade3,     &sound_wade4,
	};
	float interval = (p->keys & KEY_SPRINT) ? SPRINT_STEP_INTERVAL : STEP_INTERVAL;
	float speed = sqrtf(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
	if(now - p->step_time > interval && speed > STEP_MIN_SPEED && !p->airborne) {
		int index = rand() % 4 + (p->wading ? 4 : 0);
		SoundSource* channel = play(steps[index], own, p->position);
		channel->stick_to_player = id;
		p->step_time = now;
	}
	if(now - p->stride_time > interval) {
		p->stride_time = now;
		p->stride_phase = !p->stride_phase;
	}
}

void player_move(Player* p, float dt, int id) {
	if(!p->is_alive) {
		corpse_slide(p, dt);
		return;
	}

	float now = clock_now();
	bool own = id == own_id && camera_mode == CAMERA_FIRST_PERSON;
	Vec P = to_physics_position(p->position);
	Vec V = to_physics_direction(p->velocity);
	Vec L = to_physics_direction(p->look);

	if(p->jump_request) {
		play(p->wading ? &sound_jump_water : &sound_jump, own, p->position);
		p->jump_request = 0;
		V.z = -JUMP_SPEED;
	}

	float f;
	if(p->airborne)
		f = AIR_CONTROL * dt;
	else if(p->keys & KEY_CROUCH)
		f = CROUCH_CONTROL * dt;
	else if(((p->buttons & BUTTON_SECONDARY) && p->tool == TOOL_GUN) || (p->keys & KEY_SNEAK))
		f = SNEAK_CONTROL * dt;
	else
		f = (p->keys & KEY_SPRINT) ? dt * SPRINT_CONTROL : dt;
	if((p->keys & (KEY_FORWARD | KEY_BACKWARD)) && (p->keys & (KEY_LEFT | KEY_RIGHT)))
		f *= DIAGONAL;

	// Forward uses the unnormalised horizontal look, so looking up or down
	// walks slower; strafing uses the normalised one.
	if(p->keys & KEY_FORWARD) {
		V.x += L.x * f;
		V.y += L.y * f;
	} else if(p->keys & KEY_BACKWARD) {
		V.x -= L.x * f;
		V.y -= L.y * f;
	}
	float n = sqrtf(L.x * L.x + L.y * L.y);
	// Looking straight up or down has no sideways direction (remote look data
	// can be exactly vertical); strafing then adds nothing instead of NaN.
	if(n > 0.0f) {
		if(p->keys & KEY_LEFT) {
			V.x += L.y / n * f;
			V.y -= L.x / n * f;
		} else if(p->keys & KEY_RIGHT) {
			V.x -= L.y / n * f;
			V.y += L.x / n * f;
		}
	}

	V.z = (V.z + dt) / (dt + 1.0f);

	float g;
	if(p->wading)
		g = WATER_FRICTION * dt + 1.0f;
	else if(p->airborne)
		g = AIR_FRICTION * dt + 1.0f;
	else
		g = GROUND_FRICTION * dt + 1.0f;
	V.x /= g;
	V.y /= g;

	float fall = V.z;
	box_clip_move(p, &P, &V, &L, dt, now);

	p->position = to_world_position(P);
	p->velocity = to_world_direction(V);

	if(V.z == 0.0f && fall > LAND_SOFT) {
		p->velocity.x *= 0.5f;
		p->velocity.z *= 0.5f;
		if(fall > LAND_HURT)
			play(&sound_hurt_fall, own, p->position);
		else
			play(p->wading ? &sound_land_water : &sound_land, own, p->position);
	}

	footsteps(p, own, id, now);
}

void player_move_own(float dt, bool typing) {
	Player* p = &players[own_id];
	player_move(p, dt, own_id);
	own_view_height = p->eye.y - 0.4f * p->velocity.y;
	if(camera_mode == CAMERA_FIRST_PERSON && !typing && !(p->keys & KEY_CROUCH) && action_down(ACTION_CROUCH) &&
	   !p->airborne) {
		p->position.y -= CROUCH_DROP;
		p->eye.y -= CROUCH_DROP;
		own_view_height -= CROUCH_DROP;
	}
}

bool player_try_uncrouch(Player* p) {
	Vec P = to_physics_position(p->position);
	auto corners_free = [&](float z) {
		return !clip(P.x - HALF_WIDTH, P.y - HALF_WIDTH, z) && !clip(P.x - HALF_WIDTH, P.y + HALF_WIDTH, z) &&
		       !clip(P.x + HALF_WIDTH, P.y - HALF_WIDTH, z) && !clip(P.x + HALF_WIDTH, P.y + HALF_WIDTH, z);
	};
	// In the air the legs can simply extend downwards.
	if(p->airborne && corners_free(P.z + 2.25f))
		return true;
	if(corners_free(P.z - 1.35f)) {
		p->position.y += LEVEL_STEP;
		p->eye.y += LEVEL_STEP;
		return true;
	}
	return false;
}

void player_leg_swing(const Player* p, float* forward, float* side) {
	*forward = *side = 0.0f;
	float lx = p->look.x, lz = p->look.z;
	float length = sqrtf(lx * lx + lz * lz);
	if(!(length > 1e-3f))
		return;
	lx /= length;
	lz /= length;
	float r = lx * p->velocity.x + lz * p->velocity.z;
	*forward = 4.0f * r;
	if(fabsf(lx) > 1e-6f)
		*side = 4.0f * (p->velocity.z - lz * r) / lx;
}

void players_update(float dt) {
	for(int id = 0; id < PLAYER_SLOTS; id++) {
		Player* p = &players[id];
		if(!p->is_connected)
			continue;
		bool remote = id != own_id;
		if(remote) {
			float keep = powf(0.7f, 60.0f * dt);
			float take = powf(0.3f, 60.0f * dt);
			p->look_smooth.x = p->look_smooth.x * keep + p->look.x * take;
			p->look_smooth.y = p->look_smooth.y * keep + p->look.y * take;
			p->look_smooth.z = p->look_smooth.z * keep + p->look.z * take;
		}
		tool_update(p, id);
		if(remote) {
			player_move(p, dt, id);
			// Posed where it now stands, so that a shot's case leaves the gun
			// where the frame draws it.
			if(player_pose_hook && p->tool == TOOL_GUN && (p->buttons & BUTTON_PRIMARY))
				player_pose_hook(p, id, nullptr);
			tool_remote_shot(p, id);
		}
	}
}
