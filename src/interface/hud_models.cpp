// The in-game screen's 3D pass, drawn after the world with the depth range
// narrowed so that it stays in front: the tool bar while a tool is raised,
// the figures of the team menu, the spinning guns of the weapon menu, and the
// carried intel or the nearby territory in the top-left corner.
#include <GL/glew.h>
#include <cfloat>
#include <cmath>

#include "core/config.h"
#include "core/coords.h"
#include "core/matrix.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "rendering/player_render.h"
#include "simulation/camera.h"
#include "simulation/player.h"

namespace {

Player& self(void) {
	return players[own_id];
}

void begin_model(void) {
	matrix_use(model_matrix);
	matrix_set_identity();
}

// The tool bar: every tool with stock, the held one lower and larger.
void tool_bar(void) {
	const Player& p = self();
	Kv6Model* gun = p.gun == 1 ? &mdl_smg : p.gun == 2 ? &mdl_shotgun : &mdl_rifle;
	const struct {
		int tool;
		Kv6Model* model;
		float offset;
		bool shown;
	} tools[4] = {
	    {TOOL_SPADE, &mdl_spade, 0.0f, true},
	    {TOOL_BLOCK, &mdl_block, 1.5f, own_blocks > 0},
	    {TOOL_GUN, gun, 3.0f, own_ammo + own_ammo_reserve > 0},
	    {TOOL_GRENADE, &mdl_grenade, 4.5f, own_grenades > 0},
	};
	mdl_block.tint_r = p.color.red / 255.0f;
	mdl_block.tint_g = p.color.green / 255.0f;
	mdl_block.tint_b = p.color.blue / 255.0f;
	for(const auto& t : tools) {
		if(!t.shown)
			continue;
		bool held = p.tool == t.tool;
		const Kv6Model* m = t.model;
		begin_model();
		matrix_translate(-2.25f, held ? -2.0f : -1.5f, -6.0f);
		matrix_translate(t.offset, 0.0f, 0.0f);
		matrix_rotate(clock_now() * 57.4f, 0.0f, 1.0f, 0.0f);
		matrix_translate((m->xpiv - m->xsiz / 2) * 0.05f, (m->zpiv - m->zsiz / 2) * 0.05f,
		                 (m->ypiv - m->ysiz / 2) * 0.05f);
		if(held)
			matrix_scale_uniform(1.5f);
		matrix_upload_modelview();
		kv6_render(t.model, p.team);
	}
}

// The menu's figures are drawn by the player drawing from a record of their
// own: alive, on the team, looking along +x, with no spade swing, under an id
// that belongs to nobody.
void team_figures(void) {
	const struct {
		float x, angle;
		uint8_t team;
	} figures[2] = {{-1.4f, -67.5f, 0}, {1.4f, -112.5f, 1}};
	for(const auto& f : figures) {
		Player figure = {};
		figure.is_alive = 1;
		figure.team = f.team;
		figure.look = {1.0f, 0.0f, 0.0f};
		figure.look_smooth = {1.0f, 0.0f, 0.0f};
		figure.tool_time = FLT_MAX;
		begin_model();
		matrix_translate(f.x, -2.0f, -3.0f);
		matrix_rotate(f.angle, 0.0f, 1.0f, 0.0f);
		matrix_upload_modelview();
		player_render(&figure, PLAYER_SLOTS);
	}
}

// The guns spin where the menu's layout puts them, above their names and
// figures.
void weapon_models(void) {
	HudWeaponMenu menu;
	hud_weapon_menu_layout(layout_window(), camera_current_fov(), &menu);
	Kv6Model* const guns[3] = {&mdl_rifle, &mdl_smg, &mdl_shotgun};
	for(int gun = 0; gun < 3; gun++) {
		const Kv6Model* m = guns[gun];
		begin_model();
		matrix_translate(menu.gun_x[gun], menu.gun_y, -menu.gun_depth);
		matrix_rotate(clock_now() * 90.0f, 0.0f, 1.0f, 0.0f);
		matrix_translate((m->xpiv - m->xsiz * 0.5f) * m->scale, (m->zpiv - m->zsiz * 0.5f) * m->scale,
		                 (m->ypiv - m->ysiz * 0.5f) * m->scale);
		matrix_upload_modelview();
		kv6_render(guns[gun], 255);
	}
}

// The model of the objective the local player holds or stands by, or null.
Kv6Model* objective(uint8_t* team) {
	const Player& p = self();
	if(gamestate.gamemode == GAMEMODE_TC) {
		const ModeTc& tc = gamestate.gamemode_data.tc;
		int count = network_territory_count();
		for(int i = 0; i < count; i++) {
			const Territory& t = tc.territory[i];
			CoordsVec3 w = coords_position_to_world(t.x, t.y, t.z);
			float dy = w.y - p.position.y, dx = w.x - p.position.x, dz = w.z - p.position.z;
			if(dx * dx + dy * dy + dz * dz <= 400.0f) {
				*team = t.team;
				return &mdl_base;
			}
		}
	} else if(gamestate.gamemode == GAMEMODE_CTF) {
		const ModeCtf& ctf = gamestate.gamemode_data.ctf;
		if(p.team == 0 && (ctf.intels & 2) && ctf.team_2_intel_location.player_id == own_id) {
			*team = 1;
			return &mdl_intel;
		}
		if(p.team == 1 && (ctf.intels & 1) && ctf.team_1_intel_location.player_id == own_id) {
			*team = 0;
			return &mdl_intel;
		}
	}
	return nullptr;
}

void objective_model(void) {
	uint8_t team = 0;
	Kv6Model* m = objective(&team);
	if(!m)
		return;
	int w = settings.window_width, h = settings.window_height;
	begin_model();
	matrix_translate(0.0f, -(m->zsiz * 0.5f + m->zpiv) * m->scale, -10.0f);
	matrix_rotate(clock_now() * 90.0f, 0.0f, 1.0f, 0.0f);
	matrix_upload_modelview();
	glViewport((int)(-0.4f * w), (int)(0.2f * h), w, h);
	kv6_render(m, team);
	glViewport(0, 0, w, h);
}

} // namespace

void hud_play_render_3D(void) {
	glDepthRange(0.0, 0.05);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_current_fov(), (float)settings.window_width / (float)settings.window_height, 0.1f,
	                   settings.render_distance + 64.0f + 128.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_use(model_matrix);

	if(!network_downloading_map) {
		if(camera_mode == CAMERA_FIRST_PERSON && self().raising)
			tool_bar();
		if(hud_select_screen == 1)
			team_figures();
		else if(hud_select_screen == 2)
			weapon_models();
		objective_model();
	}
	glDepthRange(0.0, 1.0);
}
