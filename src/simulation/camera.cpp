#include "simulation/camera.h"

#include <cmath>

#include "core/config.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "simulation/box.h"
#include "simulation/player.h"
#include "world/map.h"

constexpr float FREE_SPEED = 32.0f;   // blocks per second
constexpr float FREE_BOX = 0.8f;      // edge of the free camera's collision box
constexpr float FREE_GLIDE = 0.0025f; // share of a slow drift left after one second
// The follow camera sits behind and above the followed player's head: its
// probe box, walked out in small steps, stops short of the map's blocks.
constexpr float FOLLOW_BOX = 0.4f;
constexpr float FOLLOW_PROBE_STEP = 0.05f;
constexpr float FOLLOW_BACK_OFF = 0.1f;
constexpr float FOLLOW_DISTANCE = 3.5f; // behind, in the open
constexpr float FOLLOW_RISE = 1.0f;     // above the head, in the open
// Nearer than this the camera would be inside his body: a wall closer behind
// raises it instead, in steps, up to the highest rise.
constexpr float FOLLOW_MIN_DISTANCE = 1.5f;
constexpr float FOLLOW_RISE_STEP = 0.5f;
constexpr float FOLLOW_RISE_MAX = 4.0f;
// Looking up, the camera swings no lower than the head at the full distance
// (acos(FOLLOW_RISE / FOLLOW_DISTANCE)); the view itself tilts on.
constexpr float FOLLOW_PITCH_MIN = 1.282f;
constexpr float FOLLOW_WIDEN_SPEED = 8.0f; // blocks per second
constexpr float PITCH_MIN = 0.005f;
constexpr float PITCH_MAX = 3.14f;
constexpr float YAW_TURN = 6.283f;

unsigned char camera_mode = CAMERA_FREE;
float camera_pos_x = 256.0f;
float camera_pos_y = 60.0f;
float camera_pos_z = 256.0f;
float camera_yaw = 2.04f;
float camera_pitch = 1.79f;
float camera_fov = 70.0f;
float camera_vel_x = 0.0f;
float camera_vel_y = 0.0f;
float camera_vel_z = 0.0f;
float camera_free_velocity[3] = {0.0f, 0.0f, 0.0f};
int camera_follow_id = 0;
float camera_follow_distance = 0.0f;

static double mouse_last_x = 0.0;
static double mouse_last_y = 0.0;
static bool mouse_has_reference = false;

void camera_look_direction(float* x, float* y, float* z) {
	*x = sinf(camera_yaw) * sinf(camera_pitch);
	*y = cosf(camera_pitch);
	*z = cosf(camera_yaw) * sinf(camera_pitch);
}

void camera_limit_angles(void) {
	if(camera_pitch < PITCH_MIN)
		camera_pitch = PITCH_MIN;
	if(camera_pitch > PITCH_MAX)
		camera_pitch = PITCH_MAX;
	if(camera_yaw > YAW_TURN)
		camera_yaw -= YAW_TURN;
	if(camera_yaw < 0.0f)
		camera_yaw += YAW_TURN;
}

static bool own_aiming(void) {
	const Player* p = &players[own_id];
	return camera_mode == CAMERA_FIRST_PERSON && p->tool == TOOL_GUN && (p->buttons & BUTTON_SECONDARY);
}

float camera_current_fov(void) {
	if(own_aiming() && !(players[own_id].keys & KEY_SPRINT))
		return camera_fov * 2.0f * atanf(0.5f * tanf(camera_fov * 3.1415f / 360.0f));
	return camera_fov;
}

void camera_mouse_reset(void) {
	mouse_has_reference = false;
}

void camera_on_mouse_move(double x, double y) {
	// Without a reference the whole distance from the last position before the
	// capture would turn the view in one jerk.
	if(!mouse_has_reference) {
		mouse_has_reference = true;
		mouse_last_x = x;
		mouse_last_y = y;
		return;
	}
	int dx = (int)(x - mouse_last_x);
	int dy = (int)(y - mouse_last_y);
	mouse_last_x = x;
	mouse_last_y = y;
	// Aiming halves the turn speed, sprinting or not.
	float s = own_aiming() ? 0.5f : 1.0f;
	float turn = settings.mouse_sensitivity / 5.0f * 0.002f * s;
	camera_yaw -= dx * turn;
	camera_pitch += dy * turn;
	camera_limit_angles();
}

static void look_at_direction(float dx, float dy, float dz) {
	matrix_look_at(camera_pos_x, camera_pos_y, camera_pos_z, camera_pos_x + dx, camera_pos_y + dy, camera_pos_z + dz,
	               0.0, 1.0, 0.0);
}

static bool camera_box_hits(float size, float x, float y, float z) {
	Aabb box = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	box_resize(&box, size, size, size);
	box_center_on(&box, x, y, z);
	return box_hits_map(&box, 0);
}

static void camera_overview(void) {
	camera_pos_x = 256.0f;
	camera_pos_y = 79.0f;
	camera_pos_z = 256.0f;
	camera_vel_x = camera_vel_y = camera_vel_z = 0.0f;
	matrix_rotate(90.0f, 1.0f, 0.0f, 0.0f);
	matrix_translate(-camera_pos_x, -camera_pos_y, -camera_pos_z);
}

// A tool without stock gives way to the next one down the chain grenade → gun
// → block → spade.
static void camera_drop_empty_tool(Player* p, float now) {
	bool changed = false;
	if(p->tool == TOOL_GRENADE && own_grenades == 0) {
		own_previous_tool = TOOL_GRENADE;
		p->tool = TOOL_GUN;
		changed = true;
	}
	if(p->tool == TOOL_GUN && own_ammo + own_ammo_reserve == 0) {
		own_previous_tool = TOOL_GUN;
		p->tool = TOOL_BLOCK;
		changed = true;
	}
	if(p->tool == TOOL_BLOCK && own_blocks == 0) {
		own_previous_tool = TOOL_BLOCK;
		p->tool = TOOL_SPADE;
		changed = true;
	}
	if(changed) {
		p->sprint_time = now;
		p->raise_time = now;
		p->raising = 1;
	}
}

static void set_key(Player* p, unsigned char bit, bool on) {
	if(on)
		p->keys |= bit;
	else
		p->keys &= (unsigned char)~bit;
}

static void camera_first_person(float dt, bool typing) {
	Player* p = &players[own_id];
	float now = clock_now();
	p->is_alive = 1;
	p->is_connected = 1;

	camera_drop_empty_tool(p, now);

	if(!typing) {
		set_key(p, KEY_FORWARD, action_down(ACTION_MOVE_FORWARD));
		set_key(p, KEY_BACKWARD, action_down(ACTION_MOVE_BACKWARD));
		set_key(p, KEY_LEFT, action_down(ACTION_MOVE_LEFT));
		set_key(p, KEY_RIGHT, action_down(ACTION_MOVE_RIGHT));
		// A crouch stays in force after the key is released until there is
		// room to stand.
		if((p->keys & KEY_CROUCH) && !action_down(ACTION_CROUCH) && player_try_uncrouch(p))
			p->keys &= (unsigned char)~KEY_CROUCH;
		if(action_down(ACTION_CROUCH))
			p->keys |= KEY_CROUCH;
		set_key(p, KEY_SPRINT, action_down(ACTION_SPRINT));
		set_key(p, KEY_JUMP, action_down(ACTION_JUMP));
		set_key(p, KEY_SNEAK, action_down(ACTION_SNEAK));
		if(action_down(ACTION_JUMP) && !p->airborne)
			p->jump_request = 1;
	}

	camera_pos_x = p->eye.x;
	camera_pos_y = p->eye.y + ((p->keys & KEY_CROUCH) ? 1.05f : 1.1f);
	camera_pos_z = p->eye.z;

	if(action_down(ACTION_SPRINT)) {
		p->sprint_time = now;
	} else if(now - p->sprint_time < 0.4f && !p->raising) {
		p->raise_time = now;
		p->raising = 1;
	}

	if(mouse_held[0] || mouse_pressed[0])
		p->buttons |= BUTTON_PRIMARY;
	else
		p->buttons &= (unsigned char)~BUTTON_PRIMARY;
	// With a gun the right button toggles aiming on its clicks instead.
	if(p->tool != TOOL_GUN) {
		if(mouse_held[1] || mouse_pressed[1])
			p->buttons |= BUTTON_SECONDARY;
		else
			p->buttons &= (unsigned char)~BUTTON_SECONDARY;
	}
	mouse_pressed[0] = mouse_pressed[1] = 0;
	if(typing) {
		p->keys = 0;
		p->buttons = 0;
	}

	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	float f = dt * 60.0f;
	float keep = powf(0.7f, f);
	float take = powf(0.3f, f);
	p->look_smooth.x = p->look_smooth.x * keep + dx * take;
	p->look_smooth.y = p->look_smooth.y * keep + dy * take;
	p->look_smooth.z = p->look_smooth.z * keep + dz * take;
	float len = sqrtf(p->look_smooth.x * p->look_smooth.x + p->look_smooth.y * p->look_smooth.y +
	                  p->look_smooth.z * p->look_smooth.z);
	if(len > 0.0f)
		p->look = {p->look_smooth.x / len, p->look_smooth.y / len, p->look_smooth.z / len};

	camera_vel_x = p->velocity.x;
	camera_vel_y = p->velocity.y;
	camera_vel_z = p->velocity.z;

	look_at_direction(dx, dy, dz);
}

static void camera_free(float dt) {
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	float d[3] = {0.0f, 0.0f, 0.0f};
	if(action_down(ACTION_MOVE_FORWARD)) {
		d[0] = dx, d[1] = dy, d[2] = dz;
	} else if(action_down(ACTION_MOVE_BACKWARD)) {
		d[0] = -dx, d[1] = -dy, d[2] = -dz;
	}
	if(action_down(ACTION_MOVE_LEFT)) {
		d[0] += sinf(camera_yaw + 1.57f);
		d[2] += cosf(camera_yaw + 1.57f);
	} else if(action_down(ACTION_MOVE_RIGHT)) {
		d[0] += sinf(camera_yaw - 1.57f);
		d[2] += cosf(camera_yaw - 1.57f);
	}
	if(action_down(ACTION_JUMP))
		d[1] += 1.0f;
	else if(action_down(ACTION_CROUCH))
		d[1] -= 1.0f;

	float* t = camera_free_velocity;
	float len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
	if(len > 0.0f)
		for(int i = 0; i < 3; i++)
			t[i] = d[i] / len * FREE_SPEED * dt;

	// Slow drifts fade out; a displacement of a block per frame or more is
	// left alone.
	float glide = powf(FREE_GLIDE, dt);
	for(int i = 0; i < 3; i++)
		if(fabsf(t[i]) < 1.0f)
			t[i] *= glide;

	float x = camera_pos_x, y = camera_pos_y, z = camera_pos_z;
	if(x + t[0] < 0.0f || x + t[0] > map_extent_x || camera_box_hits(FREE_BOX, x + t[0], y, z))
		t[0] = 0.0f;
	// Nothing stops the camera from rising above the map.
	if(y + t[1] < 0.0f || camera_box_hits(FREE_BOX, x + t[0], y + t[1], z))
		t[1] = 0.0f;
	if(z + t[2] < 0.0f || z + t[2] > map_extent_z || camera_box_hits(FREE_BOX, x + t[0], y + t[1], z + t[2]))
		t[2] = 0.0f;

	camera_pos_x += t[0];
	camera_pos_y += t[1];
	camera_pos_z += t[2];
	camera_vel_x = t[0];
	camera_vel_y = t[1];
	camera_vel_z = t[2];

	look_at_direction(dx, dy, dz);
}

// How far the probe box moves from (x, y, z) along the unit (dx, dy, dz), up to
// limit, before it would meet the map (less the back-off); 0 when it starts
// in a block.
static float camera_free_run(float x, float y, float z, float dx, float dy, float dz, float limit) {
	for(float s = 0.0f; s < limit; s += FOLLOW_PROBE_STEP)
		if(camera_box_hits(FOLLOW_BOX, x + s * dx, y + s * dy, z + s * dz))
			return fmaxf(s - FOLLOW_BACK_OFF, 0.0f);
	return limit;
}

// Where the follow camera goes relative to the head: rise above it, then back
// along the swing direction; back < 0 puts it in front of him, looking back.
typedef struct {
	float rise, back;
} FollowPlace;

// The lowest rise from which the camera gets at least the minimum distance
// behind; with a wall too near at every rise, the place furthest from the
// head; only when that is inside him too (a ceiling on his head and a wall at
// his back), in front of him.
static FollowPlace camera_follow_place(float cx, float cy, float cz, const float o[3]) {
	float room = camera_free_run(cx, cy, cz, 0.0f, 1.0f, 0.0f, FOLLOW_RISE_MAX);
	FollowPlace best = {0.0f, 0.0f};
	float best_distance = -1.0f;
	for(float rise = fminf(FOLLOW_RISE, room);; rise = fminf(rise + FOLLOW_RISE_STEP, room)) {
		float back = camera_free_run(cx, cy + rise, cz, -o[0], -o[1], -o[2], FOLLOW_DISTANCE);
		if(back >= FOLLOW_MIN_DISTANCE)
			return {rise, back};
		float ox = -back * o[0], oy = rise - back * o[1], oz = -back * o[2];
		float distance = sqrtf(ox * ox + oy * oy + oz * oz);
		if(distance > best_distance) {
			best = {rise, back};
			best_distance = distance;
		}
		if(rise >= room)
			break;
	}
	if(best_distance < FOLLOW_MIN_DISTANCE) {
		float front = camera_free_run(cx, cy, cz, o[0], o[1], o[2], FOLLOW_DISTANCE);
		if(front > best_distance)
			return {0.0f, -front};
	}
	return best;
}

static void camera_follow(float dt) {
	for(int i = 0; i < 2 * PLAYER_SLOTS; i++) {
		if(player_can_follow(&players[camera_follow_id]))
			break;
		camera_follow_id = (camera_follow_id + 1) % PLAYER_SLOTS;
	}
	const Player* q = &players[camera_follow_id];
	// A new target: the view turns to look the way he looks, the camera at
	// his back; the mouse swings it round him from there.
	if(camera_follow_distance == 0.0f) {
		if(q->look.x * q->look.x + q->look.z * q->look.z > 1e-6f)
			camera_yaw = atan2f(q->look.x, q->look.z);
		camera_pitch = acosf(fmaxf(-1.0f, fminf(1.0f, q->look.y)));
		camera_limit_angles();
	}

	float cx = q->position.x;
	float cy = q->position.y + (q->is_alive ? 0.0f : 1.0f);
	float cz = q->position.z;
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	float swing = fmaxf(camera_pitch, FOLLOW_PITCH_MIN);
	const float o[3] = {sinf(camera_yaw) * sinf(swing), cosf(swing), cosf(camera_yaw) * sinf(swing)};

	FollowPlace place = camera_follow_place(cx, cy, cz, o);
	// Close in at once; widen slowly when an obstacle clears, from no nearer
	// than the minimum (a new target starts there, not inside him).
	float back = place.back;
	if(back >= FOLLOW_MIN_DISTANCE && !(camera_follow_distance > back))
		back = fminf(back, fmaxf(camera_follow_distance, FOLLOW_MIN_DISTANCE) + FOLLOW_WIDEN_SPEED * dt);
	camera_follow_distance = back;

	camera_pos_x = cx - back * o[0];
	camera_pos_y = cy + place.rise - back * o[1];
	camera_pos_z = cz - back * o[2];
	camera_vel_x = q->velocity.x;
	camera_vel_y = q->velocity.y;
	camera_vel_z = q->velocity.z;

	if(back < 0.0f)
		matrix_look_at(camera_pos_x, camera_pos_y, camera_pos_z, cx, cy, cz, 0.0, 1.0, 0.0);
	else
		look_at_direction(dx, dy, dz);
}

void camera_view_update(float dt, bool typing) {
	switch(camera_mode) {
		case CAMERA_OVERVIEW: camera_overview(); break;
		case CAMERA_FIRST_PERSON: camera_first_person(dt, typing); break;
		case CAMERA_FREE: camera_free(dt); break;
		case CAMERA_FOLLOW: camera_follow(dt); break;
		default: break;
	}
}

// Steps through the ids in one direction; one full cycle without a followable
// player leaves the id as it was.
static void camera_follow_step(int step) {
	int id = camera_follow_id;
	for(int i = 0; i < PLAYER_SLOTS; i++) {
		id = (id + step + PLAYER_SLOTS) % PLAYER_SLOTS;
		if(player_can_follow(&players[id])) {
			camera_follow_id = id;
			break;
		}
	}
	camera_follow_distance = 0.0f;
}

void camera_follow_previous(void) {
	camera_follow_step(-1);
}

void camera_follow_next(void) {
	camera_follow_step(1);
}

void camera_follow_nearest(void) {
	int best = -1;
	float best_distance = 0.0f;
	for(int id = 0; id < PLAYER_SLOTS; id++) {
		const Player* p = &players[id];
		if(id == camera_follow_id || !p->is_alive || !player_can_follow(p))
			continue;
		float x = p->position.x - camera_pos_x;
		float y = p->position.y - camera_pos_y;
		float z = p->position.z - camera_pos_z;
		float d = x * x + y * y + z * z;
		if(best < 0 || d < best_distance) {
			best = id;
			best_distance = d;
		}
	}
	if(best >= 0)
		camera_follow_id = best;
}

const RayCell* camera_pick_block(int mode) {
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	return ray_voxels(mode, camera_pos_x, camera_pos_y, camera_pos_z, dx, dy, dz);
}
