#include "rendering/player_render.h"

#include <GL/glew.h>
#include <cmath>

#include "core/config.h"
#include "core/matrix.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/flash_render.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "world/map.h"

static void team_rgb(int team, float out[3]) {
	TeamColor t = network_team_color(team);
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

// The variant of the intel p carries (0 team 1's, 1 team 2's), or -1.
static int carried_intel(const Player* p) {
	if(gamestate.gamemode != GAMEMODE_CTF)
		return -1;
	const ModeCtf& ctf = gamestate.gamemode_data.ctf;
	// The record is compared rather than its id: figures have no id.
	if((ctf.intels & 1) && &players[ctf.team_1_intel_location.player_id] == p)
		return 0;
	if((ctf.intels & 2) && &players[ctf.team_2_intel_location.player_id] == p)
		return 1;
	return -1;
}

// Posing without GL: the screen bounds of every model, the optional ray
// test, and the muzzle where the tool sits.
typedef struct {
	Player* out;
	const float* ray; // origin x, y, z, direction x, y, z, or null
} Posing;

static bool posing_part(void* context, int model) {
	const Posing* posing = (const Posing*)context;
	kv6_screen_bounds(kv6_posed_model(model), posing->out->screen_box);
	// The very boxes of the hit test.
	return posing->ray && hit_model_ray_test(model, posing->ray);
}

static void posing_tool(void* context, int model) {
	Player* out = ((const Posing*)context)->out;
	if(model >= 0)
		kv6_screen_bounds(kv6_posed_model(model), out->screen_box);
	float tip[4] = {0.1f, 0.0f, -0.3f, 1.0f};
	float back[4] = {1.1f, 0.0f, -0.3f, 1.0f};
	matrix_transform_vector(tip);
	matrix_transform_vector(back);
	out->gun_tip = {tip[0], tip[1], tip[2]};
	out->gun_dir = {tip[0] - back[0], tip[1] - back[1], tip[2] - back[2]};
}

static int pose_from(Player* p, int id, const float* ray, float eye_y) {
	float* box = p->screen_box;
	box[0] = box[1] = 2147483648.0f;
	box[3] = box[4] = -2147483648.0f;
	box[2] = box[5] = 0.0f;
	Posing posing = {p, ray};
	const HitPoser poser = {posing_part, posing_tool, &posing, eye_y, carried_intel(p)};
	return hit_pose(p, id, &poser);
}

// Drawing: every model in the player's team colours, the carried intel in
// its own, the block in hand in the player's colour, the flash of a shot at
// the gun's muzzle.
typedef struct {
	const Player* p;
	int id;
	int intel;
} Drawing;

// When the gun of player id last fired: the local shots are the weapon's own.
static float last_shot(const Player* p, int id) {
	return id == own_id ? gun_last_shot : p->gun_shot_time;
}

// The middle of a gun's front face, a little below the top where the barrel
// runs, in the model's frame (x across, y up, z forward).
static void muzzle_flash(int model) {
	const HitModel& m = hit_models[model];
	flash_render_muzzle((m.xsiz * 0.5f - m.xpiv) * m.scale, (m.zsiz * 0.7f - m.zpiv) * m.scale,
	                    (m.ysiz - m.ypiv) * m.scale);
}

static bool drawing_part(void* context, int model) {
	const Drawing* drawing = (const Drawing*)context;
	matrix_upload_modelview();
	kv6_render(kv6_posed_model(model), model == HIT_MODEL_INTEL ? (uint8_t)drawing->intel : drawing->p->team);
	return false;
}

static void drawing_tool(void* context, int model) {
	const Drawing* drawing = (const Drawing*)context;
	const Player* p = drawing->p;
	if(model < 0)
		return;
	matrix_upload_modelview();
	if(model == HIT_MODEL_BLOCK) {
		mdl_block.tint_r = p->color.red / 255.0f;
		mdl_block.tint_g = p->color.green / 255.0f;
		mdl_block.tint_b = p->color.blue / 255.0f;
	}
	kv6_render(kv6_posed_model(model), p->team);
	bool gun = model == HIT_MODEL_RIFLE || model == HIT_MODEL_SMG || model == HIT_MODEL_SHOTGUN;
	if(gun && drawing->id >= 0 && drawing->id < PLAYER_SLOTS &&
	   flash_muzzle_due(last_shot(p, drawing->id), clock_now()))
		muzzle_flash(model);
}

static void draw_from(const Player* p, int id, float eye_y) {
	kv6_lighting(map_cell_of(p->position.x, map_extent_x), map_cell_of(p->position.y, map_extent_y),
	             map_cell_of(p->position.z, map_extent_z));
	if(camera_mode == CAMERA_FREE && p->team != TEAM_SPECTATOR)
		name_tag(p);
	Drawing drawing = {p, id, carried_intel(p)};
	const HitPoser poser = {drawing_part, drawing_tool, &drawing, eye_y, drawing.intel};
	hit_pose(p, id, &poser);
}

int player_pose(Player* p, int id, const float* ray) {
	return pose_from(p, id, ray, p->eye.y);
}

void player_render(const Player* p, int id) {
	draw_from(p, id, p->eye.y);
}

// The local player hangs from the frame's view height (the physics' eye less
// the fall), in first person with its tool in front of the world.
void player_pose_local(void) {
	pose_from(&players[own_id], own_id, nullptr, own_view_height);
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
	draw_from(p, own_id, own_view_height);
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
		// The followed player is the view's subject, not a target: his name
		// would sit on the screen all the time.
		if(!in_view(p, id) || (camera_mode == CAMERA_FOLLOW && id == camera_follow_id))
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
