/*
 * Poses a player as a chain of matrix placements and tests a ray against the box of each placed
 * body part. hit_pose drives both hit testing and drawing through a HitPoser callback, so what is
 * seen and what can be hit share one set of transforms. hit_scan_player picks origin and
 * direction, hit_scan_masked finds the nearest block and then looks for a closer player, and
 * hit_player_parts poses each candidate under an identity model matrix. The crosshair target is
 * separate shared state: it is reset once, then narrowed by hit_target_consider.
 */
#include "simulation/hit.h"

#include <cmath>

#include "core/matrix.h"
#include "platform/window.h"
#include "simulation/box.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/ray.h"
#include "simulation/tool.h"

// Until the models are loaded the boxes have the size of our own models, so
// hit tests and poses without the model files still find a body.
const HitModel hit_models_builtin[HIT_MODEL_COUNT] = {
    {6, 7, 7, 3, 3, 0.5f, 0.1f},          // head
    {8, 5, 12, 4, 2, 12, 0.1f},           // torso
    {8, 13, 10, 4, 10, 10, 0.1f},         // torso, crouching
    {10, 12, 5, 5, 0.5f, 3.5f, 0.1f},     // arms
    {3, 5, 19, 1.5f, 2, 19, 0.1f},        // leg
    {3, 12, 16, 1.5f, 1.5f, 15.5f, 0.1f}, // leg, crouching
    {10, 37, 5, 5, 18.5f, 3, 0.1f},       // dead
    {6, 3, 5, 3, 1.5f, 0, 0.2f},          // intel
    {5, 31, 7, 2.5f, 8, 3, 0.05f},        // spade
    {8, 8, 8, 4, 4, 4, 0.05f},            // block
    {7, 7, 10, 3.5f, 3.5f, 4.5f, 0.05f},  // grenade
    {3, 34, 9, 1.5f, 19, 4.5f, 0.05f},    // rifle
    {3, 27, 9, 1.5f, 18, 4.5f, 0.05f},    // submachine gun
    {3, 36, 8, 1.5f, 20, 4, 0.05f},       // shotgun
};
// Copied element by element because an array cannot be initialised from another array; this is the
// writable table that poses and box tests read.
HitModel hit_models[HIT_MODEL_COUNT] = {hit_models_builtin[0],  hit_models_builtin[1],  hit_models_builtin[2],
                                        hit_models_builtin[3],  hit_models_builtin[4],  hit_models_builtin[5],
                                        hit_models_builtin[6],  hit_models_builtin[7],  hit_models_builtin[8],
                                        hit_models_builtin[9],  hit_models_builtin[10], hit_models_builtin[11],
                                        hit_models_builtin[12], hit_models_builtin[13]};

int target_player = 0;
int target_part = -1;
float target_distance = 1024.0f;
const char* const hit_part_names[4] = {"torso", "head", "arms", "legs"};

// Players are tested only inside this cone around the aim (45 degrees).
constexpr float CONE_ANGLE = 0.785375f;
// Seconds per stride, walking and sprinting.
constexpr float STRIDE_WALK = 0.5f;
constexpr float STRIDE_SPRINT = 0.3846154f;
// Shots never report the two bottom rows of the map (the water bed).
constexpr int LOWEST_HIT_ROW = 1;

// target_player keeps its old id, so it means something only while target_part is not -1. The
// starting distance also acts as a limit: nothing at 1024 or beyond becomes the target.
void hit_target_reset(void) {
	target_part = -1;
	target_distance = 1024.0f;
}

void hit_target_consider(int id, int mask, float distance) {
	// The negated comparison also turns away a NaN distance, and on a tie the player considered
	// first stays.
	if(!mask || !(distance < target_distance))
		return;
	target_distance = distance;
	target_player = id;
	target_part = hit_part_index(mask);
}

// A ray can cross several boxes, so the order of the tests is the priority. A mask of 6 (head and
// arms) gives 1, the head; a mask of 12 (arms and legs) gives 3, the legs.
int hit_part_index(int mask) {
	if(mask & HIT_HEAD)
		return 1;
	if(mask & HIT_TORSO)
		return 0;
	if(mask & HIT_LEGS)
		return 3;
	if(mask & HIT_ARMS)
		return 2;
	return -1;
}

void hit_eye_origin(const Player* p, float out[3]) {
	out[0] = p->eye.x;
	// These heights match the ones hit_pose uses for the local player, so his shots start at the
	// point his own pose hangs from. Change both together.
	out[1] = p->eye.y + ((p->keys & KEY_CROUCH) ? 1.05f : 1.1f);
	out[2] = p->eye.z;
}

static bool is_local(int id) {
	return id == (int)own_id;
}

static bool first_person(int id) {
	return is_local(id) && camera_mode == CAMERA_FIRST_PERSON;
}

static float frac(float v) {
	return v - floorf(v);
}

// The triangle wave of the walking bob and the remote swing: -1 at 0, 1 at 1/2.
static float triangle(float a) {
	return a < 0.5f ? 4.0f * a - 1.0f : 3.0f - 4.0f * a;
}

// The unit direction of v, or (1, 0, 0) for a direction without length.
static PlayerVec3 unit(PlayerVec3 v) {
	float n = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
	// Written so that NaN fails the first test; an overflowed, infinite length is caught by the
	// second.
	if(!(n > 1e-6f) || !std::isfinite(n))
		return {1.0f, 0.0f, 0.0f};
	return {v.x / n, v.y / n, v.z / n};
}

static bool visit(const HitPoser* poser, int model) {
	return poser->part(poser->context, model);
}

// The intel a player carries sits on his back, turned across his look.
static void pose_carried_intel(const HitPoser* poser, PlayerVec3 B, PlayerVec3 d, bool crouch) {
	const HitModel& t = hit_models[crouch ? HIT_MODEL_TORSO_CROUCH : HIT_MODEL_TORSO];
	const HitModel& i = hit_models[HIT_MODEL_INTEL];
	float k = crouch ? 0.125f : 0.25f;
	float s = t.scale;
	matrix_save();
	matrix_translate(B.x, B.y, B.z);
	// This direction is the horizontal look turned by 90 degrees: its dot product with (d.x, 0,
	// d.z) is zero.
	matrix_orient_along(-d.z, 0.0f, d.x);
	matrix_translate(s * ((t.xsiz - i.xsiz) * 0.5f), s * -(t.zpiv - t.zsiz * 0.5f + i.zsiz * k), s * (t.ypiv + i.ypiv));
	// Brings the intel to the torso's voxel size: with the built-in models 0.1 / 0.2 = 0.5. The
	// offsets above are in torso voxels for the same reason.
	matrix_scale_uniform(t.scale / i.scale);
	if(crouch)
		matrix_rotate(-45.0f, 1.0f, 0.0f, 0.0f);
	// The result is dropped, so the intel never adds to the hit mask.
	visit(poser, HIT_MODEL_INTEL);
	matrix_restore();
}

static int pose_body(const Player* p, const HitPoser* poser, PlayerVec3 B, PlayerVec3 d) {
	bool crouch = p->keys & KEY_CROUCH;
	int mask = 0;
	float now = clock_now();

	// Head, scaled by the length of the look the server sent. A look far
	// longer than 1 would blow the head (and its hit box) up without bound.
	const HitModel& h = hit_models[HIT_MODEL_HEAD];
	float n = sqrtf(p->look.x * p->look.x + p->look.y * p->look.y + p->look.z * p->look.z);
	// The negated test sends NaN to 1 as well as lengths above 1; shorter looks still shrink the
	// head.
	if(!(n <= 1.0f))
		n = 1.0f;
	matrix_save();
	matrix_translate(B.x, B.y, B.z);
	// Lowers the head by what its pivot height loses in the scaling, so under a level look its
	// underside stays put. With n = 0.5 and the built-in head this is (0.05 - 0.1) * 0.5 = -0.025,
	// and the underside remains 0.05 below B.
	matrix_translate(0.0f, (n * h.scale - h.scale) * h.zpiv, 0.0f);
	matrix_scale_uniform(n);
	matrix_orient_along(d.x, d.y, d.z);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(visit(poser, HIT_MODEL_HEAD))
		mask = HIT_HEAD;
	matrix_restore();

	int torso_model = crouch ? HIT_MODEL_TORSO_CROUCH : HIT_MODEL_TORSO;
	matrix_save();
	matrix_translate(B.x, B.y, B.z - 0.01f);
	matrix_orient_along(d.x, 0.0f, d.z);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(visit(poser, torso_model))
		mask |= HIT_TORSO;
	matrix_restore();

	if(poser->intel >= 0)
		pose_carried_intel(poser, B, d, crouch);

	// Leg swing from the velocity along and across the horizontal look.
	float S, P;
	player_leg_swing(p, &S, &P);
	const HitModel& t = hit_models[torso_model];
	int leg_model = crouch ? HIT_MODEL_LEG_CROUCH : HIT_MODEL_LEG;
	const HitModel& g = hit_models[leg_model];
	float period = (p->keys & KEY_SPRINT) ? STRIDE_SPRINT : STRIDE_WALK;
	float u = (now - p->stride_time) / period;
	// Over one stride w runs from -45 to 45 degrees, or from 45 to -45 for the other phase, so
	// flipping the phase at the end of a stride continues the swing without a jump. Halfway, at u
	// = 0.5, the legs hang straight.
	float w = (p->stride_phase ? 2.0f * u - 1.0f : -(2.0f * u - 1.0f)) * 45.0f;
	float c = crouch ? 0.6f : 1.0f;
	for(int side = 0; side < 2; side++) {
		float sign = side == 0 ? 1.0f : -1.0f;
		matrix_save();
		matrix_translate(B.x, B.y, B.z);
		matrix_orient_along(d.x, 0.0f, d.z);
		matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
		// Moves to the hip: the outer sides of leg and torso line up, and the leg starts at the
		// torso's lower end. Built-in standing sizes give 0.4 - 0.15 = 0.25 to either side and 1.2
		// down. The fixed 0.1 stands for the scale of both models.
		matrix_translate(sign * (t.xsiz * 0.1f * 0.5f - g.xsiz * 0.1f * 0.5f), -t.zsiz * 0.1f * c,
		                 crouch ? -t.zsiz * 0.1f * 0.75f : 0.0f);
		// S and P weigh the swing forwards and sideways; sign makes the two legs move against each
		// other.
		matrix_rotate(S * w * sign, 1.0f, 0.0f, 0.0f);
		matrix_rotate(P * w * sign, 0.0f, 0.0f, 1.0f);
		if(visit(poser, leg_model))
			mask |= HIT_LEGS;
		matrix_restore();
	}
	return mask;
}

static int held_model(const Player* p, int id) {
	switch(p->tool) {
		case TOOL_SPADE: return HIT_MODEL_SPADE;
		case TOOL_BLOCK: return HIT_MODEL_BLOCK;
		case TOOL_GRENADE: return HIT_MODEL_GRENADE;
		case TOOL_GUN:
			// Aiming down the sights in first person shows no gun.
			if(first_person(id) && (p->buttons & BUTTON_SECONDARY))
				return -1;
			switch(p->gun) {
				case 0: return HIT_MODEL_RIFLE;
				case 1: return HIT_MODEL_SMG;
				case 2: return HIT_MODEL_SHOTGUN;
				default: return -1;
			}
		default: return -1;
	}
}

static int pose_arms_and_tool(const Player* p, int id, const HitPoser* poser, PlayerVec3 B, PlayerVec3 d) {
	bool crouch = p->keys & KEY_CROUCH;
	bool sprinting = (p->keys & KEY_SPRINT) && !crouch;
	bool own_view = first_person(id);
	float now = clock_now();
	int mask = 0;

	matrix_save();
	matrix_translate(B.x, B.y, B.z);
	if(!own_view)
		matrix_translate(0.0f, (crouch ? 0.1f : 0.0f) - 0.2f, 0.0f);
	matrix_orient_along(d.x, d.y, d.z);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(own_view)
		matrix_translate(0.0f, -0.2f, -0.2f);
	// The local player gets the same tilt further down, after his bob offset, so that the offset
	// is not tilted with it.
	if(!is_local(id) && sprinting)
		matrix_rotate(45.0f, 1.0f, 0.0f, 0.0f);
	if(is_local(id) && p->is_alive) {
		// The walking bob, and the dip after a block is placed.
		float o[3];
		hit_tool_offset(p, id, o);
		float a = frac(now);
		float speed = sqrtf(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
		// The bob repeats once a second and grows with horizontal speed: at speed 0.5 it moves the
		// hand between -0.2 and 0.2.
		matrix_translate(o[0], o[1], o[2] + 4.0f * speed * triangle(a) * 0.1f);
		if(sprinting)
			matrix_rotate(45.0f, 1.0f, 0.0f, 0.0f);
		// The tilt starts at 45 degrees and unwinds by 90 degrees per second, so 22.5 degrees are
		// left after 0.25 s.
		if(now - p->block_time < TOOL_REST_TIME)
			matrix_rotate(45.0f - (now - p->block_time) * 90.0f, 1.0f, 0.0f, 0.0f);
	}
	float pitch = 0.0f, yaw = 0.0f;
	// Seen from outside, the swing turns arms and spade together. In first person both angles stay
	// zero here, and the tool branch below applies the swing to the spade alone.
	if(p->tool == TOOL_SPADE && !own_view)
		hit_swing(p, id, &pitch, &yaw);
	matrix_rotate(pitch, 1.0f, 0.0f, 0.0f);
	matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
	// Arms are skipped in first person, so the mask stays 0 there.
	if(!own_view && visit(poser, HIT_MODEL_ARMS))
		mask |= HIT_ARMS;

	if(poser->tool) {
		matrix_translate(-0.34f, 0.0f, 1.0f);
		if(own_view && p->tool == TOOL_SPADE && now - p->block_time >= TOOL_REST_TIME) {
			const HitModel& sp = hit_models[HIT_MODEL_SPADE];
			// The swing turns about a point offset from the spade's pivot, hence the pair of
			// translations around the rotations. With the built-in spade, lift is (3 - 7) * 0.05 =
			// -0.2.
			float lift = (sp.zpiv - sp.zsiz) * 0.05f;
			hit_swing(p, id, &pitch, &yaw);
			matrix_translate(0.0f, lift, 0.0f);
			matrix_rotate(pitch, 1.0f, 0.0f, 0.0f);
			matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
			matrix_translate(0.0f, -lift, 0.0f);
		}
		// Called for model -1 too, so the callback still receives the tool's placement when no
		// model is shown.
		poser->tool(poser->context, held_model(p, id));
	}
	matrix_restore();
	return mask;
}

int hit_pose(const Player* p, int id, const HitPoser* poser) {
	PlayerVec3 d = unit(p->look_smooth);
	// A dead player is one flat model placed from his position instead of his eye, and the mask is
	// 0 whatever the callback answers.
	if(!p->is_alive) {
		matrix_save();
		matrix_translate(p->position.x, p->position.y + 0.25f, p->position.z);
		matrix_orient_along(d.x, 0.0f, d.z);
		matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
		visit(poser, HIT_MODEL_DEAD);
		matrix_restore();
		return 0;
	}
	bool crouch = p->keys & KEY_CROUCH;
	float V = is_local(id) ? (crouch ? 1.05f : 1.1f) : (crouch ? 0.8f : 0.85f);
	PlayerVec3 B = {p->eye.x, poser->eye_y + V, p->eye.z};
	int mask = 0;
	// Only the held tool exists for the local player in first person.
	if(!first_person(id))
		mask = pose_body(p, poser, B, d);
	mask |= pose_arms_and_tool(p, id, poser, B, d);
	return mask;
}

void hit_swing(const Player* p, int id, float* pitch, float* yaw) {
	float t = clock_now() - p->tool_time;
	int k = p->tool_action;
	*pitch = *yaw = 0.0f;
	// Action 1 swings for 0.2 s and action 2 for 1 s after tool_time; outside these times both
	// angles stay zero.
	if(!((k == 1 && t <= 0.2f) || (k == 2 && t <= 1.0f)))
		return;
	if(!first_person(id)) {
		// From outside, the held button sets the pace: a full 0 to 60 to 0 degree cycle takes 0.4
		// s for primary and 2 s for secondary. Primary at t = 0.1 gives triangle(0.25) = 0, so 30
		// degrees.
		float rate = (p->buttons & BUTTON_PRIMARY) ? 2.5f : (p->buttons & BUTTON_SECONDARY) ? 0.5f : 0.0f;
		if(rate == 0.0f)
			return;
		*pitch = (triangle(frac(t * rate)) + 1.0f) * 0.5f * 60.0f;
		return;
	}
	// Action 1 starts at 90 degrees and falls, with 45 left at 0.1 s. Action 2 raises the spade
	// for 0.4 s, holds it at 60 degrees until 0.7 s, then lowers it; hit_tool_offset uses the same
	// times for the thrust, so keep them in step.
	if(k == 1) {
		*pitch = (1.0f - frac(5.0f * t)) * 90.0f;
	} else if(t <= 0.4f) {
		*pitch = 60.0f - (1.0f - frac(2.5f * t)) * 60.0f;
		*yaw = -t / 0.4f * 22.5f;
	} else if(t <= 0.7f) {
		*pitch = 60.0f;
		*yaw = -22.5f;
	} else {
		float q = (t - 0.7f) / 0.3f;
		*pitch = (1.0f - frac(q)) * 60.0f;
		*yaw = (t - 0.7f) / 0.4f * 22.5f - 22.5f;
	}
}

void hit_tool_offset(const Player* p, int id, float out[3]) {
	out[0] = out[1] = out[2] = 0.0f;
	float now = clock_now();
	if(!first_person(id) || now - p->block_time < TOOL_REST_TIME)
		return;
	switch(p->tool) {
		case TOOL_GUN: {
			// The gun jumps back at a shot and returns within the fire delay.
			float delay = gun_fire_delay(p->gun), elapsed = now - gun_last_shot;
			// The delay test also guards the division. The kick is full at the shot and fades
			// evenly: half the delay later, half of it is left.
			if(delay > 0.0f && elapsed < delay && own_ammo > 0)
				out[2] = gun_kick(p->gun) * (-(delay - elapsed) / delay);
			break;
		}
		case TOOL_SPADE: {
			float t = now - p->tool_time;
			if(t > 1.0f || p->tool_action != 2)
				break;
			// The thrust grows to 0.8 while hit_swing holds the spade raised, then returns to 0 at
			// 1 s. At 0.55 s it is 0.4.
			if(t > 0.4f && t <= 0.7f)
				out[2] = (t - 0.4f) / 0.3f * 0.8f;
			else if(t > 0.7f)
				out[2] = (0.3f - (t - 0.7f)) / 0.3f * 0.8f;
			break;
		}
		case TOOL_GRENADE:
			if(p->buttons & BUTTON_PRIMARY) {
				float u = (now - p->primary_time) * 1.3f;
				out[0] = -u;
				out[1] = u;
			}
			break;
		default: break;
	}
}

bool hit_model_ray_test(int model, const float ray[6]) {
	// Relies on the enum order: the parts that can be hit come first and end with the crouching
	// leg.
	if(model < 0 || model > HIT_MODEL_LEG_CROUCH)
		return false;
	const HitModel& m = hit_models[model];
	// A model's z is its height, so y and z change places here. The built-in standing torso
	// reaches from -1.2 to 0 in height, hanging down from its pivot.
	const float lo[3] = {-m.xpiv * m.scale, -m.zpiv * m.scale, -m.ypiv * m.scale};
	const float hi[3] = {(m.xsiz - m.xpiv) * m.scale, (m.zsiz - m.zpiv) * m.scale, (m.ysiz - m.ypiv) * m.scale};
	return box_ray_test_placed(lo, hi, ray);
}

static bool part_hit(void* ray, int model) {
	return hit_model_ray_test(model, (const float*)ray);
}

int hit_player_parts(const Player* p, int id, const float ray[6]) {
	if(!p->is_alive)
		return 0;
	// The caller's current matrix is put back at the end, as hit_pose needs model_matrix current.
	float* before = active_matrix;
	matrix_use(model_matrix);
	matrix_save();
	// From identity, the pose yields plain world placements, which the world-space ray needs; a
	// leftover transform would shift every box.
	matrix_set_identity();
	const HitPoser poser = {part_hit, nullptr, (void*)ray, p->eye.y, -1};
	int mask = hit_pose(p, id, &poser);
	matrix_restore();
	matrix_use(before);
	return mask;
}

void hit_scan_masked(HitResult* result, int exclude, const float o[3], const float d[3], float range, int mask) {
	// Type and distance are set in every case, the other fields only for a matching type. When a
	// player replaces a block, prev still holds the block's cell.
	result->type = HIT_NOTHING;
	result->distance = 3.4028235e38f;
	float d_length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
	// Covers a NaN direction too, and keeps the cosine below from dividing by zero. The direction
	// need not have unit length.
	if(!(d_length > 0.0f))
		return;
	float r2 = range * range;

	const RayCell* c = ray_voxels(1, o[0], o[1], o[2], d[0], d[1], d[2]);
	if(c && c->y > LOWEST_HIT_ROW) {
		float dx = c->x - o[0], dy = c->y - o[1], dz = c->z - o[2];
		// Height does not count here: with range 10, a block 6 across and 20 below still
		// qualifies. The stored distance does include height.
		if(dx * dx + dz * dz <= r2) {
			result->type = HIT_BLOCK;
			result->pos[0] = (float)c->x;
			result->pos[1] = (float)c->y;
			result->pos[2] = (float)c->z;
			result->prev[0] = c->prev_x;
			result->prev[1] = c->prev_y;
			result->prev[2] = c->prev_z;
			result->distance = dx * dx + dy * dy + dz * dz;
		}
	}

	const float ray[6] = {o[0], o[1], o[2], d[0], d[1], d[2]};
	float best = 1e10f;
	int best_id = -1, best_mask = 0;
	for(int id = 0; id < PLAYER_SLOTS; id++) {
		const Player* p = &players[id];
		if(!p->is_connected || !p->is_alive || id == exclude)
			continue;
		float vx = p->position.x - o[0], vy = p->position.y - o[1], vz = p->position.z - o[2];
		// The cheap range and cone tests come first, so that only players near the aim are posed.
		if(!(vx * vx + vz * vz < r2))
			continue;
		// Measured to the player's position, not to the point where the ray enters a box; this
		// value ranks the players and competes with the block.
		float v2 = vx * vx + vy * vy + vz * vz;
		// A player standing on the origin has no direction to compare.
		if(!(v2 > 0.0f))
			continue;
		float cosine = (d[0] * vx + d[1] * vy + d[2] * vz) / (d_length * sqrtf(v2));
		// Rounding can carry the cosine of a player exactly on the aim line
		// just past 1.
		cosine = fminf(fmaxf(cosine, -1.0f), 1.0f);
		if(!(acosf(cosine) < CONE_ANGLE))
			continue;
		int m = hit_player_parts(p, id, ray);
		// The mask only decides whether the player qualifies; the result keeps all parts crossed.
		// With mask HIT_HEAD, a ray through head and arms reports 6. On equal distances the lower
		// id wins.
		if((m & mask) && v2 < best) {
			best = v2;
			best_id = id;
			best_mask = m;
		}
	}
	// All of these are squared distances. Unlike the test in the loop, this range check includes
	// height.
	if(best_id >= 0 && best <= r2 && best < result->distance) {
		const Player* p = &players[best_id];
		result->type = HIT_PLAYER;
		result->pos[0] = p->position.x;
		result->pos[1] = p->position.y;
		result->pos[2] = p->position.z;
		result->player = (uint8_t)best_id;
		result->parts = (uint8_t)best_mask;
		result->distance = best;
	}
}

void hit_scan(HitResult* result, int exclude, const float o[3], const float d[3], float range) {
	// 255 includes all four part bits, so any part counts.
	hit_scan_masked(result, exclude, o, d, range, 255);
}

void hit_scan_player(HitResult* result, int id, float range) {
	const Player* p = &players[id];
	float o[3];
	hit_eye_origin(p, o);
	float d[3];
	if(id == own_id) {
		camera_look_direction(&d[0], &d[1], &d[2]);
	} else {
		// The look of another player is the server's, of any length.
		d[0] = p->look.x;
		d[1] = p->look.y;
		d[2] = p->look.z;
		float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
		// A zero, NaN or overflowed length leaves a zero direction, for which hit_scan_masked
		// reports HIT_NOTHING.
		if(length > 0.0f && std::isfinite(length))
			for(float& c : d)
				c /= length;
		else
			d[0] = d[1] = d[2] = 0.0f;
	}
	// Passing id as the excluded player keeps the shooter from hitting his own boxes, which
	// surround the origin.
	hit_scan(result, id, o, d, range);
}
