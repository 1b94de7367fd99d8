// The two map views of the in-game overlay: the big map in the middle of the
// window while the view-map toggle is on, and the minimap in the top-right
// corner that follows the camera. Both draw the top-down map texture and put
// markers for game-mode objects and players on top.
#include <GL/glew.h>
#include <cmath>

#include "core/config.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "network/network.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "simulation/tracer.h"
#include "world/map.h"

namespace {

constexpr float MARKER = 12.0f;
constexpr float TRACER_MARKER = 15.0f;
constexpr float QUARTER_TURN = 1.57075f;

// Where a map point (x, z) lands on the screen in one view.
struct MapFrame {
	float left, top; // screen position of map point (origin_x, origin_z)
	float origin_x, origin_z;
	float s;
};

void frame_point(const MapFrame& f, float x, float z, float* sx, float* sy) {
	*sx = f.left + (x - f.origin_x) * f.s;
	*sy = f.top - (z - f.origin_z) * f.s;
}

void team_color_bytes(int team) {
	TeamColor t = network_team_color(team);
	layout_color_bytes(t.red, t.green, t.blue);
}

// Bases and territories: each byte of the server's team colour is scaled by
// 0.94 and handed over as a float channel, so anything above 1 saturates. The
// colour-blind-safe pair is drawn as it is: saturated, its blue would turn
// cyan and its orange yellow.
void team_color_saturated(int team) {
	TeamColor t = network_team_color(team);
	if(settings.team_palette == 1)
		layout_color_bytes(t.red, t.green, t.blue);
	else
		glColor3f(t.red * 0.94f, t.green * 0.94f, t.blue * 0.94f);
}

// Unturned markers hang from their point by the top-left corner, as every
// 2D drawing does; only the turned ones (players, tracers) are centred on it.
void marker(const Texture* texture, float x, float y, float size) {
	texture_draw(texture, x, y, size, size);
}

// A player of a team other than 0 and 1 takes the colour the marker before
// him left.
void marker_player(const MapFrame& f, const Player& p) {
	float x, y;
	frame_point(f, p.position.x, p.position.z, &x, &y);
	if(p.team <= 1)
		team_color_bytes(p.team);
	texture_draw_rotated(&texture_player, x, y, MARKER * f.s, MARKER * f.s, -atan2f(p.look.z, p.look.x) - QUARTER_TURN);
}

void marker_local(const MapFrame& f) {
	float x, y;
	frame_point(f, camera_pos_x, camera_pos_z, &x, &y);
	texture_draw_rotated(&texture_player, x, y, MARKER * f.s, MARKER * f.s, camera_yaw + 3.1415f);
}

void marker_intel(float x, float y, float s, int team) {
	team_color_bytes(team);
	marker(&texture_intel, x, y, MARKER * s);
}

void marker_base(float x, float y, float s, int team) {
	team_color_saturated(team);
	glDisable(GL_TEXTURE_2D);
	texture_draw_frame(x, y, MARKER * s, MARKER * s);
	glColor3f(1.0f, 1.0f, 1.0f);
	marker(&texture_medical, x, y, MARKER * s);
}

void marker_territory(float x, float y, float s, int owner) {
	if(owner <= 1)
		team_color_saturated(owner);
	else
		layout_color_bytes(0, 0, 0);
	marker(&texture_command, x, y, MARKER * s);
}

bool is_local(int id) {
	return id == own_id;
}

// Game-mode objects; clamp limits a point to the window it is drawn in
// (the minimap keeps objects outside on its border), null draws it as is.
// The colour of the last one stays current.
typedef void (*ClampPoint)(float* x, float* z);

void mode_objects(const MapFrame& f, ClampPoint clamp, bool base_first) {
	auto place = [&](float x, float z, float* sx, float* sy) {
		if(clamp)
			clamp(&x, &z);
		frame_point(f, x, z, sx, sy);
	};
	float x, y;
	if(gamestate.gamemode == GAMEMODE_CTF) {
		const ModeCtf& ctf = gamestate.gamemode_data.ctf;
		const IntelLocation* intel[2] = {&ctf.team_1_intel_location, &ctf.team_2_intel_location};
		const float base[2][2] = {{ctf.team_1_base.x, ctf.team_1_base.y}, {ctf.team_2_base.x, ctf.team_2_base.y}};
		for(int team = 0; team < 2; team++) {
			for(int k = 0; k < 2; k++) {
				bool draw_base = (k == 0) == base_first;
				if(draw_base) {
					place(base[team][0], base[team][1], &x, &y);
					marker_base(x, y, f.s, team);
				} else if(!(ctf.intels & (1 << team))) {
					place(intel[team]->pos.x, intel[team]->pos.y, &x, &y);
					marker_intel(x, y, f.s, team);
				}
			}
		}
	} else if(gamestate.gamemode == GAMEMODE_TC) {
		const ModeTc& tc = gamestate.gamemode_data.tc;
		int count = network_territory_count();
		for(int i = 0; i < count; i++) {
			place(tc.territory[i].x, tc.territory[i].y, &x, &y);
			marker_territory(x, y, f.s, tc.territory[i].team);
		}
	}
}

// The minimap's window of 128 x 128 cells around the camera.
float mini_ox, mini_oz;

void clamp_to_minimap(float* x, float* z) {
	*x = fminf(fmaxf(*x, mini_ox), mini_ox + 128.0f);
	*z = fminf(fmaxf(*z, mini_oz), mini_oz + 128.0f);
}

bool inside_minimap(float x, float z) {
	return x - mini_ox > 0.0f && x - mini_ox < 128.0f && z - mini_oz > 0.0f && z - mini_oz < 128.0f;
}

// Tracers in flight, turned along their direction; on the minimap only
// those strictly inside its window.
void tracer_markers(const MapFrame& f, bool minimap) {
	for(const Tracer& t : tracers) {
		if(!t.active || (minimap && !inside_minimap(t.x, t.z)))
			continue;
		float x, y;
		frame_point(f, t.x, t.z, &x, &y);
		texture_draw_rotated(&texture_tracer, x, y, TRACER_MARKER * f.s, TRACER_MARKER * f.s,
		                     -atan2f(t.dz, t.dx) - QUARTER_TURN);
	}
}

} // namespace

void hud_map_big_origin(float w, float s, float* left, float* top) {
	*left = (w - (map_extent_x + 1) * s) / 2.0f;
	*top = (1.0f + (599.0f - map_extent_z) / 2.0f + map_extent_z) * s;
}

void hud_map_big(const Layout& l) {
	MapFrame f = {};
	f.s = l.s;
	hud_map_big_origin(l.w, l.s, &f.left, &f.top);
	glColor3f(1.0f, 1.0f, 1.0f);
	texture_draw(&texture_overview, f.left, f.top, 512.0f * l.s, 512.0f * l.s);

	font_use(FONT_TERMINAL);
	for(int k = 0; k < 8; k++) {
		char letter[2] = {(char)('A' + k), 0};
		char digit[2] = {(char)('1' + k), 0};
		font_draw_centered(f.left + (32 + 64 * k) * l.s, f.top + 8 * l.s, 8 * l.s, letter);
		font_draw_centered(f.left - 8 * l.s, f.top - (28 + 64 * k) * l.s, 8 * l.s, digit);
	}
	font_use(FONT_FIXEDSYS);

	tracer_markers(f, false);
	mode_objects(f, nullptr, false);

	const Player& self = players[own_id];
	for(int i = 0; i < PLAYER_SLOTS; i++) {
		const Player& p = players[i];
		if(!p.is_connected || !p.is_alive || is_local(i) || p.team == TEAM_SPECTATOR)
			continue;
		if(p.team == self.team || camera_mode == CAMERA_FREE)
			marker_player(f, p);
	}
	glColor3f(0.0f, 1.0f, 1.0f);
	marker_local(f);
	glColor3f(1.0f, 1.0f, 1.0f);
}

void hud_map_mini(const Layout& l) {
	const float s = l.s;
	mini_ox = camera_pos_x - 64.0f;
	mini_oz = camera_pos_z - 64.0f;
	MapFrame f = {l.w - 143.0f * s, 585.0f * s, mini_ox, mini_oz, s};

	glColor3f(0.0f, 0.0f, 0.0f);
	glDisable(GL_TEXTURE_2D);
	texture_draw_frame(l.w - 144.0f * s, 586.0f * s, 130.0f * s, 130.0f * s);
	glColor3f(1.0f, 1.0f, 1.0f);
	texture_draw_region(&texture_overview, f.left, f.top, 128.0f * s, 128.0f * s, mini_ox / 512.0f, mini_oz / 512.0f,
	                    0.25f, 0.25f);

	tracer_markers(f, true);
	mode_objects(f, clamp_to_minimap, true);

	const Player& self = players[own_id];
	for(int i = 0; i < PLAYER_SLOTS; i++) {
		const Player& p = players[i];
		if(!p.is_connected || !p.is_alive)
			continue;
		bool same_team = p.team == self.team;
		bool shown = same_team || (camera_mode == CAMERA_FREE && p.team != TEAM_SPECTATOR);
		if(!shown)
			continue;
		if(is_local(i)) {
			layout_color_bytes(0, 255, 255);
			marker_local(f);
		} else if(inside_minimap(p.position.x, p.position.z)) {
			marker_player(f, p);
		}
	}
	glColor3f(1.0f, 1.0f, 1.0f);
}
