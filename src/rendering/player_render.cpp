#include "rendering/player_render.h"

#include <GL/glew.h>
#include <cmath>

#include "core/config.h"
#include "core/matrix.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/tool.h"
#include "world/map.h"

// Seconds per stride, walking and sprinting.
constexpr float STRIDE_WALK = 0.5f;
constexpr float STRIDE_SPRINT = 0.3846154f;

static bool is_local(int id) {
	return id == (int)own_id;
}

static bool first_person(int id) {
	return is_local(id) && camera_mode == CAMERA_FIRST_PERSON;
}

static float frac(float v) {
	return v - floorf(v);
}

// The triangle wave of the walking bob and the remote swing: −1 at 0, 1 at ½.
static float triangle(float a) {
	return a < 0.5f ? 4.0f * a - 1.0f : 3.0f - 4.0f * a;
}

// One pass over a player's parts: either drawing them (nothing written), or
// posing them without GL into `out` (the screen bounds, the gun's tip and
// direction) with the optional hit test against ray.
typedef struct {
	const Player* p;
	Player* out;      // posing: where the pose goes; null when drawing
	const float* ray; // posing: origin x, y, z, direction x, y, z, or null
	bool draw;
	float eye_y; // the height the body hangs from (the local player's view height)
} Pose;

static bool part(const Pose& pose, Kv6Model* model) {
	if(pose.draw) {
		matrix_upload_modelview();
		kv6_render(model, pose.p->team);
		return false;
	}
	kv6_screen_bounds(model, pose.out->screen_box);
	return pose.ray && kv6_ray_hits_box(model, pose.ray);
}

static void team_rgb(int team, float out[3]) {
	const Team& t = network_team(team);
	out[0] = t.red / 255.0f;
	out[1] = t.green / 255.0f;
	out[2] = t.blue / 255.0f;
}

static void name_tag(const Player* p) {
	bool fogged = fog_enabled;
	if(fogged)
		displaylist_fog_disable();
	bool crouch = p->keys & KEY_CROUCH;
	matrix_save();
	matrix_translate(p->eye.x, p->eye.y + (crouch ? 1.05f : 1.1f) + 1.25f, p->eye.z);
	matrix_rotate(camera_yaw / 3.1415f * 180.0f + 180.0f, 0.0f, 1.0f, 0.0f);
	matrix_rotate(camera_pitch / -3.1415f * 180.0f + 90.0f, 1.0f, 0.0f, 0.0f);
	matrix_scale_uniform(0.010869565f);
	matrix_upload_modelview();
	float dx = p->eye.x - camera_pos_x, dz = p->eye.z - camera_pos_z;
	float v = sqrtf(dx * dx + dz * dz) / settings.render_distance;
	v = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
	float rgb[3];
	team_rgb(p->team, rgb);
	glColor3f(rgb[0] * (1.0f - v) + fog_color[0] * v, rgb[1] * (1.0f - v) + fog_color[1] * v,
	          rgb[2] * (1.0f - v) + fog_color[2] * v);
	font_use(FONT_FIXEDSYS);
	glEnable(GL_ALPHA_TEST);
	glAlphaFunc(GL_GREATER, 0.5f);
	glDisable(GL_DEPTH_TEST);
	font_draw_centered(0.0f, 0.0f, 64.0f, p->name);
	glEnable(GL_DEPTH_TEST);
	glDisable(GL_ALPHA_TEST);
	glColor3f(1.0f, 1.0f, 1.0f);
	matrix_restore();
	matrix_upload_modelview();
	if(fogged)
		displaylist_fog_enable();
}

// The unit direction of v, or (1, 0, 0) for a direction without length.
static PlayerVec3 unit(PlayerVec3 v) {
	float n = sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
	if(!(n > 1e-6f) || !std::isfinite(n))
		return {1.0f, 0.0f, 0.0f};
	return {v.x / n, v.y / n, v.z / n};
}

static void draw_carried_intel(const Pose& pose, PlayerVec3 B, PlayerVec3 d, bool crouch) {
	if(gamestate.gamemode != GAMEMODE_CTF)
		return;
	const ModeCtf& ctf = gamestate.gamemode_data.ctf;
	const Player* p = pose.p;
	int variant = 255;
	// The record is compared rather than its id: figures have no id.
	if((ctf.intels & 1) && &players[ctf.team_1_intel_location.player_id] == p)
		variant = 0;
	else if((ctf.intels & 2) && &players[ctf.team_2_intel_location.player_id] == p)
		variant = 1;
	if(variant == 255)
		return;
	const Kv6Model& t = crouch ? mdl_torso_crouch : mdl_torso;
	const Kv6Model& i = mdl_intel;
	float k = crouch ? 0.125f : 0.25f;
	float s = t.scale;
	matrix_save();
	matrix_translate(B.x, B.y, B.z);
	matrix_orient_along(-d.z, 0.0f, d.x);
	matrix_translate(s * ((t.xsiz - i.xsiz) * 0.5f), s * -(t.zpiv - t.zsiz * 0.5f + i.zsiz * k), s * (t.ypiv + i.ypiv));
	matrix_scale_uniform(t.scale / i.scale);
	if(crouch)
		matrix_rotate(-45.0f, 1.0f, 0.0f, 0.0f);
	matrix_upload_modelview();
	kv6_render(&mdl_intel, (uint8_t)variant);
	matrix_restore();
}

static int draw_body(const Pose& pose, int id, PlayerVec3 B, PlayerVec3 d) {
	const Player* p = pose.p;
	bool crouch = p->keys & KEY_CROUCH;
	int mask = 0;
	float now = clock_now();

	// Head, scaled by the length of the look the server sent. A look far
	// longer than 1 would blow the head (and its hit box) up without bound.
	const Kv6Model& h = mdl_head;
	float n = sqrtf(p->look.x * p->look.x + p->look.y * p->look.y + p->look.z * p->look.z);
	if(!(n <= 1.0f))
		n = 1.0f;
	matrix_save();
	matrix_translate(B.x, B.y, B.z);
	matrix_translate(0.0f, (n * h.scale - h.scale) * h.zpiv, 0.0f);
	matrix_scale_uniform(n);
	matrix_orient_along(d.x, d.y, d.z);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(part(pose, &mdl_head))
		mask = HIT_HEAD;
	matrix_restore();

	Kv6Model* torso = crouch ? &mdl_torso_crouch : &mdl_torso;
	matrix_save();
	matrix_translate(B.x, B.y, B.z - 0.01f);
	matrix_orient_along(d.x, 0.0f, d.z);
	matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
	if(part(pose, torso))
		mask |= HIT_TORSO;
	matrix_restore();

	if(pose.draw)
		draw_carried_intel(pose, B, d, crouch);

	float S, P;
	player_leg_swing(p, &S, &P);
	Kv6Model* leg = crouch ? &mdl_leg_crouch : &mdl_leg;
	float period = (p->keys & KEY_SPRINT) ? STRIDE_SPRINT : STRIDE_WALK;
	float u = (now - p->stride_time) / period;
	float w = (p->stride_phase ? 2.0f * u - 1.0f : -(2.0f * u - 1.0f)) * 45.0f;
	float c = crouch ? 0.6f : 1.0f;
	for(int side = 0; side < 2; side++) {
		float sign = side == 0 ? 1.0f : -1.0f;
		matrix_save();
		matrix_translate(B.x, B.y, B.z);
		matrix_orient_along(d.x, 0.0f, d.z);
		matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
		matrix_translate(sign * (torso->xsiz * 0.1f * 0.5f - leg->xsiz * 0.1f * 0.5f), -torso->zsiz * 0.1f * c,
		                 crouch ? -torso->zsiz * 0.1f * 0.75f : 0.0f);
		matrix_rotate(S * w * sign, 1.0f, 0.0f, 0.0f);
		matrix_rotate(P * w * sign, 0.0f, 0.0f, 1.0f);
		if(part(pose, leg))
			mask |= HIT_LEGS;
		matrix_restore();
	}
	(void)id;
	return mask;
}

static Kv6Model* held_model(const Player* p, int id) {
	switch(p->tool) {
		case TOOL_SPADE: return &mdl_spade;
		case TOOL_BLOCK: return &mdl_block;
		case TOOL_GRENADE: return &mdl_grenade;
		case TOOL_GUN:
			// Aiming down the sights in first person shows no gun.
			if(first_person(id) && (p->buttons & BUTTON_SECONDARY))
				return nullptr;
			switch(p->gun) {
				case 0: return &mdl_rifle;
				case 1: return &mdl_smg;
				case 2: return &mdl_shotgun;
				default: return nullptr;
			}
		default: return nullptr;
	}
}

static int draw_arms_and_tool(const Pose& pose, int id, PlayerVec3 B, PlayerVec3 d) {
	const Player* p = pose.p;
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
	if(!is_local(id) && sprinting)
		matrix_rotate(45.0f, 1.0f, 0.0f, 0.0f);
	if(is_local(id) && p->is_alive) {
		float o[3];
		player_tool_offset(p, id, o);
		float a = frac(now);
		float speed = sqrtf(p->velocity.x * p->velocity.x + p->velocity.z * p->velocity.z);
		matrix_translate(o[0], o[1], o[2] + 4.0f * speed * triangle(a) * 0.1f);
		if(sprinting)
			matrix_rotate(45.0f, 1.0f, 0.0f, 0.0f);
		if(now - p->block_time < TOOL_REST_TIME)
			matrix_rotate(45.0f - (now - p->block_time) * 90.0f, 1.0f, 0.0f, 0.0f);
	}
	float pitch = 0.0f, yaw = 0.0f;
	if(p->tool == TOOL_SPADE && !own_view)
		player_swing(p, id, &pitch, &yaw);
	matrix_rotate(pitch, 1.0f, 0.0f, 0.0f);
	matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
	if(!own_view && part(pose, &mdl_arms))
		mask |= HIT_ARMS;

	matrix_translate(-0.34f, 0.0f, 1.0f);
	if(own_view && p->tool == TOOL_SPADE && now - p->block_time >= TOOL_REST_TIME) {
		const Kv6Model& sp = mdl_spade;
		float lift = (sp.zpiv - sp.zsiz) * 0.05f;
		player_swing(p, id, &pitch, &yaw);
		matrix_translate(0.0f, lift, 0.0f);
		matrix_rotate(pitch, 1.0f, 0.0f, 0.0f);
		matrix_rotate(yaw, 0.0f, 1.0f, 0.0f);
		matrix_translate(0.0f, -lift, 0.0f);
	}
	Kv6Model* tool = held_model(p, id);
	if(pose.draw) {
		matrix_upload_modelview();
		// The block in hand is drawn in the player's colour.
		if(tool == &mdl_block) {
			mdl_block.tint_r = p->color.red / 255.0f;
			mdl_block.tint_g = p->color.green / 255.0f;
			mdl_block.tint_b = p->color.blue / 255.0f;
		}
		if(tool)
			kv6_render(tool, p->team);
	} else {
		if(tool)
			kv6_screen_bounds(tool, pose.out->screen_box);
		float tip[4] = {0.1f, 0.0f, -0.3f, 1.0f};
		float back[4] = {1.1f, 0.0f, -0.3f, 1.0f};
		matrix_transform_vector(tip);
		matrix_transform_vector(back);
		pose.out->gun_tip = {tip[0], tip[1], tip[2]};
		pose.out->gun_dir = {tip[0] - back[0], tip[1] - back[1], tip[2] - back[2]};
	}
	matrix_restore();
	return mask;
}

// Poses or draws p, hung from the eye height pose.eye_y.
static int pose_player(const Pose& pose, int id) {
	const Player* p = pose.p;
	if(pose.draw) {
		kv6_lighting(map_cell_of(p->position.x, map_extent_x), map_cell_of(p->position.y, map_extent_y),
		             map_cell_of(p->position.z, map_extent_z));
		if(camera_mode == CAMERA_FREE && p->team != TEAM_SPECTATOR)
			name_tag(p);
	} else {
		float* box = pose.out->screen_box;
		box[0] = box[1] = 2147483648.0f;
		box[3] = box[4] = -2147483648.0f;
		box[2] = box[5] = 0.0f;
	}

	PlayerVec3 d = unit(p->look_smooth);
	if(!p->is_alive) {
		if(pose.draw) {
			matrix_save();
			matrix_translate(p->position.x, p->position.y + 0.25f, p->position.z);
			matrix_orient_along(d.x, 0.0f, d.z);
			matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
			part(pose, &mdl_dead);
			matrix_restore();
		}
		return 0;
	}

	bool crouch = p->keys & KEY_CROUCH;
	float V = is_local(id) ? (crouch ? 1.05f : 1.1f) : (crouch ? 0.8f : 0.85f);
	PlayerVec3 B = {p->eye.x, pose.eye_y + V, p->eye.z};
	int mask = 0;
	if(!first_person(id))
		mask = draw_body(pose, id, B, d);
	mask |= draw_arms_and_tool(pose, id, B, d);
	return mask;
}

int player_pose(Player* p, int id, const float* ray) {
	return pose_player({p, p, ray, false, p->eye.y}, id);
}

void player_render(const Player* p, int id) {
	pose_player({p, nullptr, nullptr, true, p->eye.y}, id);
}

void player_swing(const Player* p, int id, float* pitch, float* yaw) {
	float t = clock_now() - p->tool_time;
	int k = p->tool_action;
	*pitch = *yaw = 0.0f;
	if(!((k == 1 && t <= 0.2f) || (k == 2 && t <= 1.0f)))
		return;
	if(!first_person(id)) {
		float rate = (p->buttons & BUTTON_PRIMARY) ? 2.5f : (p->buttons & BUTTON_SECONDARY) ? 0.5f : 0.0f;
		if(rate == 0.0f)
			return;
		*pitch = (triangle(frac(t * rate)) + 1.0f) * 0.5f * 60.0f;
		return;
	}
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

void player_tool_offset(const Player* p, int id, float out[3]) {
	out[0] = out[1] = out[2] = 0.0f;
	float now = clock_now();
	if(!first_person(id) || now - p->block_time < TOOL_REST_TIME)
		return;
	switch(p->tool) {
		case TOOL_GUN: {
			// The gun jumps back at a shot and returns within the fire delay.
			float delay = gun_fire_delay(p->gun), elapsed = now - gun_last_shot;
			if(delay > 0.0f && elapsed < delay && own_ammo > 0)
				out[2] = gun_kick(p->gun) * (-(delay - elapsed) / delay);
			break;
		}
		case TOOL_SPADE: {
			float t = now - p->tool_time;
			if(t > 1.0f || p->tool_action != 2)
				break;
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

// The local player hangs from the frame's view height (the physics' eye less
// the fall), in first person with its tool in front of the world.
void player_pose_local(void) {
	Player* p = &players[own_id];
	pose_player({p, p, nullptr, false, own_view_height}, own_id);
}

void player_render_local(bool shown) {
	const Player* p = &players[own_id];
	if(!shown)
		return;
	if(camera_mode == CAMERA_FIRST_PERSON)
		glDepthRange(0.0, 0.05);
	matrix_use(projection_matrix);
	matrix_save();
	matrix_translate(0.0f, -0.25f, 0.0f);
	matrix_upload_projection();
	matrix_use(model_matrix);
	pose_player({p, nullptr, nullptr, true, own_view_height}, own_id);
	matrix_use(projection_matrix);
	matrix_restore();
	matrix_use(model_matrix);
	glDepthRange(0.0, 1.0);
	matrix_upload_projection();
	matrix_upload_modelview();
}

// Every other connected player the camera sees: within the render distance
// and inside the view.
static bool in_view(const Player* p, int id) {
	if(!p->is_connected || id == own_id)
		return false;
	float dx = p->position.x - camera_pos_x, dz = p->position.z - camera_pos_z;
	float reach = settings.render_distance + 2.0f;
	if(!(dx * dx + dz * dz <= reach * reach))
		return false;
	return camera_frustum_test_box(p->position.x, p->position.y, p->position.z, 1.0f, 2.0f);
}

void player_pick_target(void) {
	hit_target_reset();
	float ray[6] = {camera_pos_x, camera_pos_y, camera_pos_z};
	camera_look_direction(&ray[3], &ray[4], &ray[5]);
	for(int id = 0; id < PLAYER_SLOTS; id++) {
		Player* p = &players[id];
		if(!in_view(p, id))
			continue;
		int mask = player_pose(p, id, ray);
		float dx = p->position.x - camera_pos_x, dy = p->position.y - camera_pos_y, dz = p->position.z - camera_pos_z;
		hit_target_consider(id, mask, sqrtf(dx * dx + dy * dy + dz * dz));
	}
}

void player_render_others(void) {
	for(int id = 0; id < PLAYER_SLOTS; id++)
		if(in_view(&players[id], id))
			player_render(&players[id], id);
	matrix_upload_modelview();
}
