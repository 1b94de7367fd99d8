#include "simulation/hit.h"

#include <cmath>

#include "core/matrix.h"
#include "platform/window.h"
#include "simulation/box.h"
#include "simulation/camera.h"
#include "simulation/ray.h"

// Until the models are loaded the boxes have the size of our own models, so
// hit tests without the model files still find a body.
const HitModel hit_models_builtin[HIT_MODEL_COUNT] = {
    {6, 7, 7, 3, 3, 0.5f, 0.1f},          // head
    {8, 5, 12, 4, 2, 12, 0.1f},           // torso
    {8, 13, 10, 4, 10, 10, 0.1f},         // torso, crouching
    {10, 12, 5, 5, 0.5f, 3.5f, 0.1f},     // arms
    {3, 5, 19, 1.5f, 2, 19, 0.1f},        // leg
    {3, 12, 16, 1.5f, 1.5f, 15.5f, 0.1f}, // leg, crouching
};
HitModel hit_models[HIT_MODEL_COUNT] = {hit_models_builtin[0], hit_models_builtin[1], hit_models_builtin[2],
                                        hit_models_builtin[3], hit_models_builtin[4], hit_models_builtin[5]};

int target_player = 0;
int target_part = -1;
float target_distance = 1024.0f;
const char* const hit_part_names[4] = {"torso", "head", "arms", "legs"};

// Players are tested only inside this cone around the aim (45 degrees).
constexpr float CONE_ANGLE = 0.785375f;
// Shots never report the two bottom rows of the map (the water bed).
constexpr int LOWEST_HIT_ROW = 1;

void hit_target_reset(void) {
	target_part = -1;
	target_distance = 1024.0f;
}

void hit_target_consider(int id, int mask, float distance) {
	if(!mask || !(distance < target_distance))
		return;
	target_distance = distance;
	target_player = id;
	target_part = hit_part_index(mask);
}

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
	out[1] = p->eye.y + ((p->keys & KEY_CROUCH) ? 1.05f : 1.1f);
	out[2] = p->eye.z;
}

// Whether the ray passes through the model's box placed by the current matrix.
static bool part_hit(int model, const float ray[6]) {
	const HitModel& m = hit_models[model];
	const float lo[3] = {-m.xpiv * m.scale, -m.zpiv * m.scale, -m.ypiv * m.scale};
	const float hi[3] = {(m.xsiz - m.xpiv) * m.scale, (m.zsiz - m.zpiv) * m.scale, (m.ysiz - m.ypiv) * m.scale};
	return box_ray_test_placed(lo, hi, ray);
}

static float fraction(float v) {
	return v - floorf(v);
}

// The spade's swing seen from outside: the arms rock while a blow or a dig
// is under way.
static float spade_swing_pitch(const Player* p, float now) {
	float t = now - p->tool_time;
	if(!((p->tool_action == 1 && t <= 0.2f) || (p->tool_action == 2 && t <= 1.0f)))
		return 0.0f;
	float rate = (p->buttons & BUTTON_PRIMARY) ? 2.5f : (p->buttons & BUTTON_SECONDARY) ? 0.5f : 0.0f;
	if(rate == 0.0f)
		return 0.0f;
	float a = fraction(t * rate);
	float tri = a < 0.5f ? 4.0f * a - 1.0f : 3.0f - 4.0f * a;
	return (tri + 1.0f) * 0.5f * 60.0f;
}

int hit_player_parts(const Player* p, int id, const float ray[6]) {
	if(!p->is_alive)
		return 0;
	bool local = id == own_id;
	bool first_person = local && camera_mode == CAMERA_FIRST_PERSON;
	// Only the held tool exists for the local player in first person.
	if(first_person)
		return 0;
	bool crouch = p->keys & KEY_CROUCH;
	float now = clock_now();

	float d[3] = {p->look_smooth.x, p->look_smooth.y, p->look_smooth.z};
	float dl = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
	if(dl > 0.0f)
		for(float& c : d)
			c /= dl;

	// Leg swing from the velocity along and across the horizontal look; a
	// look straight up or down has no horizontal part and no swing.
	float forward, side;
	player_leg_swing(p, &forward, &side);
	float height = local ? (crouch ? 1.05f : 1.1f) : (crouch ? 0.8f : 0.85f);
	float bx = p->eye.x, by = p->eye.y + height, bz = p->eye.z;

	float* before = active_matrix;
	matrix_use(model_matrix);
	matrix_save();
	matrix_set_identity();
	int mask = 0;

	// A server may send a look far longer than 1: the head grows with it
	// only up to its normal size.
	const HitModel& head = hit_models[HIT_MODEL_HEAD];
	float n = sqrtf(p->look.x * p->look.x + p->look.y * p->look.y + p->look.z * p->look.z);
	if(!(n <= 1.0f))
		n = 1.0f;
	matrix_save();
	matrix_translate(bx, by, bz);
	matrix_translate(0.0f, (n * head.scale - head.scale) * head.zpiv, 0.0f);
	matrix_scale_uniform(n);
	matrix_orient_along(d[0], d[1], d[2]);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(part_hit(HIT_MODEL_HEAD, ray))
		mask |= HIT_HEAD;
	matrix_restore();

	int torso_model = crouch ? HIT_MODEL_TORSO_CROUCH : HIT_MODEL_TORSO;
	matrix_save();
	matrix_translate(bx, by, bz - 0.01f);
	matrix_orient_along(d[0], 0.0f, d[2]);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(part_hit(torso_model, ray))
		mask |= HIT_TORSO;
	matrix_restore();

	const HitModel& t = hit_models[torso_model];
	int leg_model = crouch ? HIT_MODEL_LEG_CROUCH : HIT_MODEL_LEG;
	const HitModel& g = hit_models[leg_model];
	float u = (now - p->stride_time) / ((p->keys & KEY_SPRINT) ? 0.3846154f : 0.5f);
	float w = (p->stride_phase ? 2.0f * u - 1.0f : -(2.0f * u - 1.0f)) * 45.0f;
	for(int leg = 0; leg < 2; leg++) {
		float sign = leg == 0 ? 1.0f : -1.0f;
		matrix_save();
		matrix_translate(bx, by, bz);
		matrix_orient_along(d[0], 0.0f, d[2]);
		matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
		matrix_translate(sign * (t.xsiz * 0.1f * 0.5f - g.xsiz * 0.1f * 0.5f), -t.zsiz * 0.1f * (crouch ? 0.6f : 1.0f),
		                 crouch ? -t.zsiz * 0.1f * 0.75f : 0.0f);
		matrix_rotate(forward * w * sign, 1.0f, 0.0f, 0.0f);
		matrix_rotate(side * w * sign, 0.0f, 0.0f, 1.0f);
		if(part_hit(leg_model, ray))
			mask |= HIT_LEGS;
		matrix_restore();
	}

	matrix_save();
	matrix_translate(bx, by, bz);
	matrix_translate(0.0f, (crouch ? 0.1f : 0.0f) - 0.2f, 0.0f);
	matrix_orient_along(d[0], d[1], d[2]);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if((p->keys & KEY_SPRINT) && !crouch)
		matrix_rotate(45.0f, 1.0f, 0.0f, 0.0f);
	if(p->tool == TOOL_SPADE)
		matrix_rotate(spade_swing_pitch(p, now), 1.0f, 0.0f, 0.0f);
	if(part_hit(HIT_MODEL_ARMS, ray))
		mask |= HIT_ARMS;
	matrix_restore();

	matrix_restore();
	matrix_use(before);
	return mask;
}

void hit_scan_masked(HitResult* result, int exclude, const float o[3], const float d[3], float range, int mask) {
	result->type = HIT_NOTHING;
	result->distance = 3.4028235e38f;
	float d_length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
	if(!(d_length > 0.0f))
		return;
	float r2 = range * range;

	const RayCell* c = ray_voxels(1, o[0], o[1], o[2], d[0], d[1], d[2]);
	if(c && c->y > LOWEST_HIT_ROW) {
		float dx = c->x - o[0], dy = c->y - o[1], dz = c->z - o[2];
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
		if(!(vx * vx + vz * vz < r2))
			continue;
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
		if((m & mask) && v2 < best) {
			best = v2;
			best_id = id;
			best_mask = m;
		}
	}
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
		if(length > 0.0f && std::isfinite(length))
			for(float& c : d)
				c /= length;
		else
			d[0] = d[1] = d[2] = 0.0f;
	}
	hit_scan(result, id, o, d, range);
}
