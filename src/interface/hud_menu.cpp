// The team and weapon menus' places and texts: where the three guns spin and
// what they cover on the screen, each gun's name and figures from the gun
// table under it, and the teams' player counts under their prompts. The 3D
// pass (hud_models.cpp) and the 2D overlay read the same layout.
#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "interface/hud.h"
#include "interface/layout.h"
#include "network/network.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/player.h"

namespace {

// The guns spin in a row across the middle of the view, a little below the
// centre, so that the band above the selection prompts is free for their
// names and figures. Units of the 800 × 600 design.
constexpr float GUN_ROW = 262.0f;
constexpr float GUN_DEPTH = 3.25f;
constexpr float NAME_TOP = 200.0f;
constexpr float NAME_SIZE = 18.0f;
constexpr float FIGURES_TOP = 180.0f;
constexpr float FIGURE_SIZE = 14.0f;
constexpr float FIGURE_LINE = 15.0f;
constexpr float CARD_HALF_WIDTH = 64.0f;
// The teams' player counts sit under the team prompts.
constexpr float TEAM_LINE_TOP = 39.0f;
constexpr float TEAM_LINE_SIZE = 18.0f;

Kv6Model* const menu_guns[3] = {&mdl_rifle, &mdl_smg, &mdl_shotgun};

// The pixel a point in view space lands on.
void project(const Layout& l, float t, float x, float y, float z, float* px, float* py) {
	float aspect = l.w / l.h;
	*px = l.w / 2.0f * (1.0f + x / (-z * t * aspect));
	*py = l.h / 2.0f * (1.0f + y / (-z * t));
}

// A spinning model sweeps a cylinder around its centre: its screen bounds lie
// within those of the cylinder's box, whose corners are checked.
LayoutRect spin_bounds(const Layout& l, float t, const Kv6Model* m, float x, float y, float depth) {
	float r = 0.5f * m->scale * hypotf((float)m->xsiz, (float)m->ysiz);
	float half_height = 0.5f * m->scale * m->zsiz;
	LayoutRect box = {l.w, l.h, 0.0f, 0.0f};
	for(int i = 0; i < 8; i++) {
		float px, py;
		project(l, t, x + (i & 1 ? r : -r), y + (i & 2 ? half_height : -half_height), -depth + (i & 4 ? r : -r), &px,
		        &py);
		box.left = fminf(box.left, px);
		box.right = fmaxf(box.right, px);
		box.bottom = fminf(box.bottom, py);
		box.top = fmaxf(box.top, py);
	}
	box.left = fmaxf(box.left, 0.0f);
	box.bottom = fmaxf(box.bottom, 0.0f);
	box.right = fminf(box.right, l.w);
	box.top = fminf(box.top, l.h);
	return box;
}

// White text; the overlay's outline keeps it readable on the world.
void card_text(float x, float y, float size, const char* text, int align) {
	glColor3f(1.0f, 1.0f, 1.0f);
	layout_text(x, y, size, text, align, 1e9f);
}

void weapon_cards(const Layout& l) {
	HudWeaponMenu menu;
	hud_weapon_menu_layout(l, camera_current_fov(), &menu);
	const float s = l.s;
	for(int gun = 0; gun < 3; gun++) {
		float x = menu.column[gun];
		card_text(x, menu.name_top, NAME_SIZE * s, gun_kind(gun)->name, LAYOUT_CENTRE);
		HudGunFigure figures[HUD_GUN_FIGURES];
		hud_gun_figures(gun, figures);
		for(int i = 0; i < HUD_GUN_FIGURES; i++) {
			float y = menu.figures_top - i * menu.line_height;
			card_text(x - menu.card_half_width, y, FIGURE_SIZE * s, figures[i].label, LAYOUT_LEFT);
			card_text(x + menu.card_half_width, y, FIGURE_SIZE * s, figures[i].value, LAYOUT_RIGHT);
		}
	}
}

void team_counts(const Layout& l) {
	const float s = l.s;
	char text[64];
	for(int team = 0; team < 2; team++) {
		hud_team_line(team, text, sizeof(text));
		card_text((team == 0 ? 1.0f : 3.0f) * l.w / 4.0f, TEAM_LINE_TOP * s, TEAM_LINE_SIZE * s, text, LAYOUT_CENTRE);
	}
}

} // namespace

void hud_weapon_menu_layout(const Layout& l, float fov, HudWeaponMenu* out) {
	const float s = l.s;
	float t = tanf(fov * 3.1415927f / 360.0f);
	float aspect = l.w / l.h;
	out->gun_depth = GUN_DEPTH;
	out->gun_y = (2.0f * GUN_ROW / 600.0f - 1.0f) * t * GUN_DEPTH;
	out->name_top = NAME_TOP * s;
	out->figures_top = FIGURES_TOP * s;
	out->line_height = FIGURE_LINE * s;
	out->card_half_width = CARD_HALF_WIDTH * s;
	font_use(FONT_FIXEDSYS);
	for(int gun = 0; gun < 3; gun++) {
		// Under the selection prompts: a quarter, half and three quarters of
		// the width.
		float column = (gun + 1) * l.w / 4.0f;
		out->column[gun] = column;
		out->gun_x[gun] = (2.0f * column / l.w - 1.0f) * t * aspect * GUN_DEPTH;
		out->picture[gun] = spin_bounds(l, t, menu_guns[gun], out->gun_x[gun], out->gun_y, GUN_DEPTH);
		float half = fmaxf(out->card_half_width, font_text_width(NAME_SIZE * s, gun_kind(gun)->name) / 2.0f);
		float bottom = out->figures_top - (HUD_GUN_FIGURES - 1) * out->line_height - FIGURE_LINE * s;
		// One unit more on each side for the outline.
		out->card[gun] = {column - half, bottom - 1 * s, column + half + 1 * s, out->name_top};
	}
}

void hud_gun_figures(int gun, HudGunFigure out[HUD_GUN_FIGURES]) {
	const GunKind* k = gun_kind(gun);
	auto damage = [&](int amount, char* value, size_t size) {
		if(k->bullets > 1)
			snprintf(value, size, "%i x %i", k->bullets, amount);
		else
			snprintf(value, size, "%i", amount);
	};
	snprintf(out[0].label, sizeof(out[0].label), "Torso");
	damage(k->torso_damage, out[0].value, sizeof(out[0].value));
	snprintf(out[1].label, sizeof(out[1].label), "Head");
	damage(k->head_damage, out[1].value, sizeof(out[1].value));
	snprintf(out[2].label, sizeof(out[2].label), "Magazine");
	snprintf(out[2].value, sizeof(out[2].value), "%i", k->magazine);
	snprintf(out[3].label, sizeof(out[3].label), "Reserve");
	snprintf(out[3].value, sizeof(out[3].value), "%i", k->reserve);
	snprintf(out[4].label, sizeof(out[4].label), "Fire delay");
	snprintf(out[4].value, sizeof(out[4].value), "%g s", k->fire_delay);
}

int hud_team_players(int team) {
	int count = 0;
	for(int i = 0; i < PLAYER_SLOTS; i++)
		count += players[i].is_connected && players[i].team == team;
	return count;
}

void hud_team_line(int team, char* out, size_t size) {
	int n = hud_team_players(team);
	const Team& t = network_team(team);
	snprintf(out, size, "%s: %i %s", t.name, n, n == 1 ? "player" : "players");
}

bool hud_controls_shown(void) {
	return camera_mode == CAMERA_OVERVIEW && hud_select_screen != 2;
}

void hud_menu_render_2D(const Layout& l) {
	if(hud_select_screen == 1)
		team_counts(l);
	else if(hud_select_screen == 2)
		weapon_cards(l);
	glColor3f(1.0f, 1.0f, 1.0f);
}
