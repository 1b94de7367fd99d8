// The in-game screen's 2D overlay, drawn every frame on top of the world in
// the order of the steps below: network statistics, the map-loading screen,
// the selection prompts, scoreboard, follow view, the first-person counters,
// chat and kill feed or the controls help, the capture bar, the map views,
// the exit question, the centred notice and the frame-rate readout. All its
// text is outlined, in the fixed colours of hud_text_colors where no server
// chooses one; the scoreboard and the chat history being typed into lie on
// dark panels.
#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/action.h"
#include "core/config.h"
#include "core/coords.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/player.h"
#include "sound/sound.h"

int hud_last_countdown = 255;
int hud_fps = 0;

// In the order of the HUD_TEXT_* names. Pure red, the grey of the dead, the
// loading line's dark grey and the graph's blue and green stood at less than
// 3:1 against mid-grey: each is now the least lift of its old colour towards
// white that reaches it, so the hue stays.
const HudTextColor hud_text_colors[HUD_TEXT_COLORS] = {
    {"plain", 255, 255, 255},
    {"highlight", 255, 255, 0},
    {"warning", 255, 215, 215},
    {"dead", 225, 225, 225},
    {"system", NETWORK_SYSTEM_COLOR & 0xFF, NETWORK_SYSTEM_COLOR >> 8 & 0xFF, NETWORK_SYSTEM_COLOR >> 16 & 0xFF},
    {"loading", 225, 225, 225},
    {"graph ping", 255, 215, 215},
    {"graph out", 222, 222, 255},
    {"graph in", 95, 255, 95},
};

void hud_text_color(int which) {
	const HudTextColor& c = hud_text_colors[which];
	layout_color_bytes(c.red, c.green, c.blue);
}

namespace {

const struct {
	const char* action;
	const char* key;
} controls_help[18] = {
    {"Movement", "W S A D"},
    {"Fire", "L. Mouse"},
    {"Gunsight", "R. Mouse"},
    {"Weapons", "1-4/Wheel"},
    {"Reload", "R"},
    {"Jump", "Space"},
    {"Crouch", "CTRL"},
    {"Sneak", "V"},
    {"Sprint", "SHIFT"},
    {"View Score", "TAB"},
    {"Map", "M"},
    {"Change Team", ","},
    {"Change Weapon", "."},
    {"Global Chat", "T"},
    {"Team Chat", "Y"},
    {"Color Select", "Arrow Keys"},
    {"Grab Color", "E"},
    {"Quit", "ESC"},
};

void white(void) {
	glColor3f(1.0f, 1.0f, 1.0f);
}

void team_color(int team) {
	TeamColor t = network_team_color(team);
	layout_color_bytes(t.red, t.green, t.blue);
}

Player& self(void) {
	return players[own_id];
}

// How dark the panels behind the scoreboard and the chat history are.
constexpr float PANEL_ALPHA = 0.5f;

// A translucent dark rectangle, top-left corner at (left, top), y up.
void panel(float left, float top, float right, float bottom) {
	glColor4f(0.0f, 0.0f, 0.0f, PANEL_ALPHA);
	texture_draw(&texture_white, left, top, right - left, top - bottom);
	white();
}

// Step 2: the traffic of the last 40 seconds as stacked bars.
void network_graph(const Layout& l) {
	const float s = l.s, sx = l.sx;
	// A one-unit frame: the inner square goes into the depth buffer only, the
	// outer one is then drawn wherever the depth differs.
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_DEPTH_TEST);
	glClear(GL_DEPTH_BUFFER_BIT);
	glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
	texture_draw_frame(8 * sx, 380 * s, 160 * s, 160 * s);
	glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
	glDepthFunc(GL_NOTEQUAL);
	if(network_downloading_map)
		white();
	else
		glColor3f(0.0f, 0.0f, 0.0f);
	texture_draw_frame(7 * sx, 381 * s, 162 * s, 162 * s);
	glDepthFunc(GL_LEQUAL);
	glDisable(GL_DEPTH_TEST);

	font_use(FONT_TERMINAL);
	char text[64];
	for(int i = 0; i < 40 && i < NETWORK_STATS_COUNT; i++) {
		const NetworkStat& k = network_stats[39 - i];
		float g = fminf(k.incoming / 90.0f, 160.0f);
		float b = fminf(k.outgoing / 90.0f + g, 160.0f);
		float r = fminf(k.ping / 25.0f + b, 160.0f);
		float x = 8 * sx + 4 * i * s;
		const NetworkStat& last = network_stats[1];
		glColor3f(1.0f, 0.0f, 0.0f);
		texture_draw(&texture_white, x, (r + 220) * s, 4 * s, r * s);
		if(i == 0) {
			hud_text_color(HUD_TEXT_GRAPH_PING);
			snprintf(text, sizeof(text), "ping: %i", last.ping);
			font_draw(8 * sx, 202 * s, 8 * s, text);
		}
		glColor3f(0.0f, 0.0f, 1.0f);
		texture_draw(&texture_white, x, (b + 220) * s, 4 * s, b * s);
		if(i == 0) {
			hud_text_color(HUD_TEXT_GRAPH_OUT);
			snprintf(text, sizeof(text), "out: %i b/s", last.outgoing);
			font_draw(8 * sx + 80 * s, 212 * s, 8 * s, text);
		}
		glColor3f(0.0f, 1.0f, 0.0f);
		texture_draw(&texture_white, x, (g + 220) * s, 4 * s, g * s);
		if(i == 0) {
			hud_text_color(HUD_TEXT_GRAPH_IN);
			snprintf(text, sizeof(text), "in: %i b/s", last.incoming);
			font_draw(8 * sx, 212 * s, 8 * s, text);
		}
	}
	font_use(FONT_FIXEDSYS);
	white();
}

// Step 3: the splash picture and the transfer's progress.
void loading_screen(const Layout& l) {
	const float s = l.s;
	white();
	float width = 0.7f * l.h * 4.0f / 3.0f;
	texture_draw(&texture_splash, (l.w - width) / 2.0f, 560 * s, width, 0.7f * l.h);

	float p = hud_loading_progress(map_download_received, map_download_expected);
	float left = (l.w - 440 * s) / 2.0f;
	layout_color_bytes(68, 68, 68);
	texture_draw(&texture_white, left + p * 440 * s, 0.25f * l.h, (1.0f - p) * 440 * s, 20 * s);
	layout_color_bytes(255, 255, 50);
	texture_draw(&texture_white, left, 0.25f * l.h, p * 440 * s, 20 * s);

	char text[64];
	snprintf(text, sizeof(text), "Loading Map %iKB/%iKB", map_download_received / 1024, map_download_expected / 1024);
	hud_text_color(HUD_TEXT_LOADING);
	font_draw_centered(l.w / 2.0f, 130 * s, 27 * s, text);

	font_use(FONT_TERMINAL);
	hud_text_color(HUD_TEXT_HIGHLIGHT);
	layout_text(0, 8 * s, 8 * s, "Tellurin - build, dig and hold the line with your team", LAYOUT_LEFT, l.w);
	font_use(FONT_FIXEDSYS);
	white();
}

// Step 5: which key picks what in the team and weapon menus, over the
// menu's figures (the outline keeps them readable on the team colours).
void selection_prompts(const Layout& l) {
	const float s = l.s;
	char left[64], right[64];
	const char* middle;
	if(hud_select_screen == 1) {
		snprintf(left, sizeof(left), "Press 1 to join %s", gamestate.team_1.name);
		snprintf(right, sizeof(right), "Press 2 to join %s", gamestate.team_2.name);
		middle = "Press 3 to spectate";
	} else if(hud_select_screen == 2) {
		snprintf(left, sizeof(left), "Press 1 to select");
		snprintf(right, sizeof(right), "Press 3 to select");
		middle = "Press 2 to select";
	} else {
		return;
	}
	const struct {
		float x;
		const char* text;
	} prompts[3] = {{l.w / 4.0f, left}, {l.w / 2.0f, middle}, {3.0f * l.w / 4.0f, right}};
	hud_text_color(HUD_TEXT_WARNING);
	for(const auto& p : prompts)
		font_draw_centered(p.x, 61 * s, 18 * s, p.text);
	white();
}

// The scoreboard's columns: 1 team 0, 2 the spectators, 3 team 1, at
// column / 4 of the width.
int score_column(const Player& p) {
	return p.team == 0 ? 1 : p.team == 1 ? 3 : 2;
}

// The panel under the scoreboard: across the team scores and every row of
// the columns, from the left end of the longest name to the right end of
// the scores.
void scoreboard_panel(const Layout& l, const int* order, int count) {
	const float s = l.s;
	float left = l.w, right = 0.0f;
	char text[64];
	for(int team = 0; team < 2; team++) {
		hud_score_line(team, text, sizeof(text));
		float x = (team == 0 ? 1.0f : 3.0f) * l.w / 4.0f, half = font_text_width(53 * s, text) / 2.0f;
		left = fminf(left, x - half);
		right = fmaxf(right, x + half);
	}
	int rows[4] = {0, 0, 0, 0};
	for(int n = 0; n < count; n++) {
		const Player& p = players[order[n]];
		int column = score_column(p);
		float x = column * l.w / 4.0f;
		left = fminf(left, x - font_text_width(18 * s, p.name));
		if(column != 2)
			snprintf(text, sizeof(text), "%i", p.score);
		else
			snprintf(text, sizeof(text), "#%i", order[n]);
		right = fmaxf(right, x + (column != 2 ? 44.1f : 8.82f) * s + font_text_width(18 * s, text));
		rows[column]++;
	}
	int longest = std::max({rows[1], rows[2], rows[3]});
	const float margin = 8 * s;
	panel(fmaxf(left - margin, 0.0f), 491 * s, fminf(right + margin, l.w), (423 - 18 * longest) * s);
}

// Step 6: both teams' scores and every connected player by score, over a
// dark panel.
void scoreboard(const Layout& l) {
	const float s = l.s;
	char text[64];
	if(network_connected && network_in_game) {
		font_use(FONT_TERMINAL);
		hud_text_color(HUD_TEXT_WARNING);
		snprintf(text, sizeof(text), "PING: %ims", network_ping());
		font_draw_centered(l.w / 2.0f, 0.92f * l.h, 8 * s, text);
		font_use(FONT_FIXEDSYS);
	}

	int order[PLAYER_SLOTS];
	int count = 0;
	for(int i = 0; i < PLAYER_SLOTS; i++)
		if(players[i].is_connected)
			order[count++] = i;
	std::stable_sort(order, order + count, [](int a, int b) { return players[a].score > players[b].score; });
	scoreboard_panel(l, order, count);

	for(int team = 0; team < 2; team++) {
		hud_score_line(team, text, sizeof(text));
		team_color(team);
		font_draw_centered((team == 0 ? 1.0f : 3.0f) * l.w / 4.0f, 487 * s, 53 * s, text);
	}

	int rows[4] = {0, 0, 0, 0};
	for(int n = 0; n < count; n++) {
		const Player& p = players[order[n]];
		int column = score_column(p);
		float x = column * l.w / 4.0f;
		float y = (427 - 18 * rows[column]) * s;
		if(order[n] == own_id)
			hud_text_color(HUD_TEXT_HIGHLIGHT);
		else
			hud_text_color(p.is_alive ? HUD_TEXT_PLAIN : HUD_TEXT_DEAD);
		// Ends at the column line; a name whose drawn width the font measures
		// short (bytes it cannot draw) is cut before its own id.
		layout_text(x, y, 18 * s, p.name, LAYOUT_RIGHT, x + 4.4f * s);
		snprintf(text, sizeof(text), "#%i", order[n]);
		font_draw(x + 8.82f * s, y, 18 * s, text);
		if(column != 2) {
			snprintf(text, sizeof(text), "%i", p.score);
			font_draw(x + 44.1f * s, y, 18 * s, text);
		}
		rows[column]++;
	}
	white();
}

// Step 7: whom the camera follows, and the respawn countdown with its beeps.
void follow_view(const Layout& l) {
	const float s = l.s;
	if(camera_follow_id != own_id && camera_follow_id >= 0 && camera_follow_id < PLAYER_SLOTS) {
		const Player& p = players[camera_follow_id];
		font_use(FONT_TERMINAL);
		if(p.team <= 1)
			team_color(p.team);
		font_draw_centered(l.w / 2.0f, l.h / 4.0f, 8 * s, p.name);
		font_use(FONT_FIXEDSYS);
	}
	hud_text_color(HUD_TEXT_HIGHLIGHT);
	font_draw_centered(l.w / 2.0f, l.h, 18 * s, "Click to switch players");

	float since = clock_now() - own_death_time;
	if(since <= own_respawn_time) {
		hud_text_color(HUD_TEXT_WARNING);
		int n = own_respawn_time - (int)since;
		char text[32];
		snprintf(text, sizeof(text), "INSERT COIN:%i", n);
		font_draw_centered(l.w / 2.0f, 53 * s, 53 * s, text);
	}
	white();
}

// The palette cell of a colour: row and column, false when it has none.
bool palette_cell(PlayerColor color, int* column, int* row) {
	return palette_find(color.red | (uint32_t)color.green << 8 | (uint32_t)color.blue << 16, column, row);
}

// Step 8: sight or crosshair, hit marker, hit indicator, health, stock and palette.
void first_person(const Layout& l) {
	const float s = l.s;
	const Player& p = self();
	white();
	// The update asked for it: here it is only looked up.
	const Texture* sight = texture_sight(p.gun);
	if(p.tool == TOOL_GUN && (p.buttons & BUTTON_SECONDARY)) {
		// The sight picture grows after a shot and shrinks back over the
		// gun's delay between shots.
		float t = (clock_now() - gun_last_shot) / gun_fire_delay(p.gun);
		float z = 1.0f + 0.25f * (1.0f - t);
		if(!(z > 1.0f) || t < 0.0f)
			z = 1.0f;
		texture_draw(sight, (l.w - z * l.h * 4.0f / 3.0f) / 2.0f, l.h * (0.5f + 0.5f * z), z * l.h * 4.0f / 3.0f,
		             z * l.h);
	} else {
		texture_draw(&texture_target, (l.w - 16.0f) / 2.0f, (l.h + 16.0f) / 2.0f, 16.0f, 16.0f);
	}
	hud_hit_marker_draw(l);

	if(clock_now() - own_damage_time <= 0.5f) {
		float angle =
		    atan2f(p.look.z, p.look.x) - atan2f(camera_pos_z - own_damage_z, camera_pos_x - own_damage_x) + 3.1415f;
		texture_draw_rotated(&texture_indicator, l.w / 2.0f, l.h / 2.0f, 200.0f, 200.0f, angle);
	}

	// The icons keep the pure colours: a shape that big reads without the
	// lift the numbers' text needed.
	char text[32];
	bool low = own_health <= 30;
	hud_text_color(low ? HUD_TEXT_WARNING : HUD_TEXT_PLAIN);
	snprintf(text, sizeof(text), "%i", own_health);
	layout_text(l.w / 2.0f, 53 * s, 53 * s, text, LAYOUT_RIGHT, l.w);
	if(low)
		glColor3f(1.0f, 0.0f, 0.0f);
	texture_draw(&texture_health, l.w / 2.0f, 44 * s, 32 * s, 32 * s);

	const Texture* icon = &texture_block;
	float d = 0.0f;
	bool empty = false;
	switch(p.tool) {
		case TOOL_GUN:
			icon = p.gun == 0 ? &texture_ammo_semi : p.gun == 2 ? &texture_ammo_shotgun : &texture_ammo_smg;
			snprintf(text, sizeof(text), "%i-%i", own_ammo, own_ammo_reserve);
			empty = own_ammo == 0;
			break;
		case TOOL_GRENADE:
			icon = &texture_grenade;
			snprintf(text, sizeof(text), "%i", own_grenades);
			break;
		default:
			snprintf(text, sizeof(text), "%i", own_blocks);
			d = p.tool == TOOL_BLOCK ? floorf(64 * s) : 0.0f;
			break;
	}
	if(empty)
		glColor3f(1.0f, 0.0f, 0.0f);
	else
		glColor3f(1.0f, 1.0f, 0.0f);
	texture_draw(icon, l.w - 44 * s - d, 44 * s, 32 * s, 32 * s);
	hud_text_color(empty ? HUD_TEXT_WARNING : HUD_TEXT_HIGHLIGHT);
	layout_text(l.w - 44 * s - d, 53 * s, 53 * s, text, LAYOUT_RIGHT, l.w);

	if(p.tool == TOOL_BLOCK) {
		white();
		int column, row;
		if(palette_cell(p.color, &column, &row)) {
			float grey = ((int)floorf(clock_now() * 4.0f)) % 2 ? 1.0f : 0.0f;
			glColor3f(grey, grey, grey);
			glDisable(GL_TEXTURE_2D);
			texture_draw_frame(l.w + (8 * column - 65) * s, (65 - 8 * row) * s, 8 * s, 8 * s);
		}
		white();
		texture_draw(&texture_palette, l.w - 64 * s, 64 * s, 64 * s, 64 * s);
	}
	white();
}

// Step 9: the entry line, the chat and the kill feed.
void chat_lines(const Layout& l) {
	const float s = l.s;
	const float x = 11 * s;
	font_use(FONT_TERMINAL);
	// The counters along the bottom: chat lines low enough to meet them end
	// before the health number, the others at the window's edge.
	const float counters_top = 53 * s;
	const float counters_left = l.w / 2.0f - font_text_width(53 * s, "100") - 4 * s;
	auto right_edge = [&](float y) {
		bool low = y - 8 * 1.5f * s < counters_top && camera_mode == CAMERA_FIRST_PERSON;
		return low ? counters_left : l.w - x;
	};

	// While a line is typed the history shows in full, over a dark panel
	// from the entry's label down to the oldest line, as wide as the widest.
	if(chat_typing) {
		char line[sizeof(chat[0][0]) + 1];
		snprintf(line, sizeof(line), "%s_", chat[0][0]);
		float right = x + fmaxf(font_text_width(8 * s, line), 240 * s);
		float bottom = 0.15f * l.h;
		for(int k = 1; k <= 6; k++) {
			if(!chat[0][k][0])
				continue;
			float y = 0.15f * l.h - 10 * (k - 1) * s;
			right = fmaxf(right, fminf(x + font_text_width(8 * s, chat[0][k]), right_edge(y)));
			bottom = y - 10 * s;
		}
		panel(x - 4 * s, 0.15f * l.h + 22 * s, fminf(right + 4 * s, l.w), bottom - 4 * s);
		white();
		font_draw(x, 0.15f * l.h + 20 * s, 8 * s, chat_typing == 1 ? "Global:" : "Team:");
		layout_text(x, 0.15f * l.h + 10 * s, 8 * s, line, LAYOUT_LEFT, l.w - x);
	}
	float now = clock_now();
	for(int k = 1; k <= 6; k++) {
		if(!chat[0][k][0] || !(now - chat_line_time[0][k] < 10.0f || chat_typing))
			continue;
		float y = 0.15f * l.h - 10 * (k - 1) * s;
		layout_color_packed((uint32_t)chat_line_color[0][k]);
		layout_text(x, y, 8 * s, chat[0][k], LAYOUT_LEFT, right_edge(y));
	}
	// The kill feed runs down from the top left and stops short of the
	// minimap in the top-right corner.
	for(int k = 1; k <= 6; k++) {
		if(!chat[1][k][0] || !(now - chat_line_time[1][k] < 10.0f))
			continue;
		layout_color_packed((uint32_t)chat_line_color[1][k]);
		layout_text(x, l.h - 22 * s - 10 * (k - 1) * s, 8 * s, chat[1][k], LAYOUT_LEFT, l.w - 150 * s);
	}
	font_use(FONT_FIXEDSYS);
	white();
}

// Step 10: the fixed table of keys in the overview camera.
constexpr float CONTROLS_TITLE_TOP = 420.0f;
constexpr float CONTROLS_FIRST_ROW = 393.0f;
constexpr float CONTROLS_ROW = 18.0f;

float controls_space(float s) {
	return font_text_width(18 * s, " ") - 18 * s * 0.125f;
}

void controls(const Layout& l) {
	const float s = l.s;
	white();
	texture_draw(&texture_splash, (l.w - 240 * s) / 2.0f, 599 * s, 240 * s, 180 * s);
	if(!hud_controls_shown())
		return;
	hud_text_color(HUD_TEXT_HIGHLIGHT);
	font_draw_centered(l.w / 2.0f, CONTROLS_TITLE_TOP * s, 27 * s, "CONTROLS");
	float space = controls_space(s);
	for(int j = 0; j < 18; j++) {
		float y = (CONTROLS_FIRST_ROW - CONTROLS_ROW * j) * s;
		layout_text(l.w / 2.0f, y, 18 * s, controls_help[j].action, LAYOUT_RIGHT, l.w / 2.0f + space);
		font_draw(l.w / 2.0f + space, y, 18 * s, controls_help[j].key);
	}
}

float territory_distance2(const Territory& t) {
	const Player& p = self();
	CoordsVec3 w = coords_position_to_world(t.x, t.y, t.z);
	float dy = w.y - p.position.y, dx = w.x - p.position.x, dz = w.z - p.position.z;
	return dx * dx + dy * dy + dz * dz;
}

void owner_color(int owner) {
	if(owner <= 1)
		team_color(owner);
	else
		glColor3f(0.0f, 0.0f, 0.0f);
}

// Step 11: the capture of a nearby territory.
void capture_bar(const Layout& l) {
	if(gamestate.gamemode != GAMEMODE_TC)
		return;
	const ModeTc& tc = gamestate.gamemode_data.tc;
	const ProgressBar& bar = gamestate.progressbar;
	if(bar.territory >= network_territory_count())
		return;
	const Territory& t = tc.territory[bar.territory];
	if(bar.team == t.team)
		return;
	float q = bar.progress + (clock_now() - bar.update) * bar.rate * 0.05f;
	if(!(q < 1.0f))
		return;
	q = fmaxf(q, 0.0f);
	if(territory_distance2(t) >= 400.0f)
		return;
	const float s = l.s;
	float left = (l.w - 440 * s) / 2.0f;
	owner_color(t.team);
	texture_draw(&texture_white, left + q * 440 * s, 0.25f * l.h, (1.0f - q) * 440 * s, 20 * s);
	owner_color(bar.team);
	texture_draw(&texture_white, left, 0.25f * l.h, q * 440 * s, 20 * s);
	white();
}

// Step 13: whom the crosshair rests on, for team mates and spectators.
void target_name(const Layout& l) {
	if(target_player < 0 || target_player >= PLAYER_SLOTS || target_part < 0 || target_part > 3)
		return;
	const Player& t = players[target_player];
	if(self().team != TEAM_SPECTATOR && self().team != t.team)
		return;
	font_use(FONT_TERMINAL);
	if(t.team <= 1)
		team_color(t.team);
	else
		white();
	char text[64];
	snprintf(text, sizeof(text), "%s's %s", t.name, hit_part_names[target_part]);
	font_draw_centered(l.w / 2.0f, 0.2f * l.h, 8 * l.s, text);
	font_use(FONT_FIXEDSYS);
	white();
}

// Step 14: the question, and how long this run has lasted.
void exit_prompt(const Layout& l) {
	const float s = l.s;
	hud_text_color(HUD_TEXT_WARNING);
	const char* question = "EXIT GAME? Y/N";
	font_draw((l.w - font_text_width(53 * s, question)) / 2.0f, l.h / 2.0f + 53 * s, 53 * s, question);
	int t = (int)clock_now();
	char text[64];
	snprintf(text, sizeof(text), "Playing for %im%is", t / 60, t - 60 * (t / 60));
	// The top-right corner belongs to the minimap when it shows: the play
	// time then goes just below its frame instead of across it.
	bool minimap = camera_mode != CAMERA_OVERVIEW && !action_down(ACTION_VIEW_MAP);
	float y = minimap ? (586 - 130 - 4) * s : l.h;
	font_draw(l.w - font_text_width(27 * s, text), y, 27 * s, text);
	white();
}

void notice(const Layout& l) {
	if(clock_now() - chat_notice_time < chat_notice_duration) {
		hud_text_color(HUD_TEXT_WARNING);
		font_draw_centered(l.w / 2.0f, l.h / 2.0f, 53 * l.s, chat_notice_text);
		white();
	}
}

void frame_rate(const Layout& l) {
	const float s = l.s;
	font_use(FONT_FIXEDSYS);
	white();
	// With the network graph open its labels reach down to 190 units: the
	// readout then starts below them instead of across them.
	float y = 0.33f * l.h;
	if(action_down(ACTION_NETWORK_STATS))
		y = fminf(y, 186 * s);
	char text[32];
	snprintf(text, sizeof(text), "PING: %ims", network_ping());
	font_draw(11 * s, y, 20 * s, text);
	snprintf(text, sizeof(text), "FPS: %i", hud_fps);
	font_draw(11 * s, y - 20 * s, 20 * s, text);
}

// Every step of the overlay, in its order.
void overlay(const Layout& l) {
	font_use(FONT_FIXEDSYS);
	white();
	if(action_down(ACTION_NETWORK_STATS))
		network_graph(l);

	if(network_downloading_map) {
		loading_screen(l);
	} else {
		if(action_down(ACTION_HIDE_HUD))
			return;
		selection_prompts(l);
		hud_menu_render_2D(l);
		if(action_down(ACTION_VIEW_SCORE) || camera_mode == CAMERA_OVERVIEW)
			scoreboard(l);
		if(camera_mode == CAMERA_FOLLOW)
			follow_view(l);
		if(camera_mode == CAMERA_FIRST_PERSON)
			first_person(l);
		if(camera_mode != CAMERA_OVERVIEW)
			chat_lines(l);
		else
			controls(l);
		white();
		capture_bar(l);
		if(camera_mode != CAMERA_OVERVIEW) {
			white();
			if(action_down(ACTION_VIEW_MAP))
				hud_map_big(l);
			else
				hud_map_mini(l);
			white();
		}
		target_name(l);
		if(hud_exit_prompt)
			exit_prompt(l);
		notice(l);
	}
	if(settings.show_fps)
		frame_rate(l);
}

} // namespace

void hud_score_line(int team, char* out, size_t size) {
	int own = 0, limit = 0;
	if(gamestate.gamemode == GAMEMODE_CTF) {
		const ModeCtf& ctf = gamestate.gamemode_data.ctf;
		own = team == 0 ? ctf.team_1_score : ctf.team_2_score;
		limit = ctf.capture_limit;
	} else if(gamestate.gamemode == GAMEMODE_TC) {
		const ModeTc& tc = gamestate.gamemode_data.tc;
		limit = network_territory_count();
		for(int i = 0; i < limit; i++)
			own += tc.territory[i].team == team;
	}
	snprintf(out, size, "%i-%i", own, limit);
}

float hud_loading_progress(int received, int expected) {
	if(expected < 1)
		return 0.0f;
	// A server may send more than it announced: the bar stays in its frame.
	return std::clamp((float)received / (float)expected, 0.0f, 1.0f);
}

LayoutRect hud_controls_rect(const Layout& l) {
	const float s = l.s;
	font_use(FONT_FIXEDSYS);
	float space = controls_space(s);
	float title = font_text_width(27 * s, "CONTROLS") / 2.0f;
	LayoutRect r = {l.w / 2.0f - title, (CONTROLS_FIRST_ROW - CONTROLS_ROW * 18) * s, l.w / 2.0f + title,
	                CONTROLS_TITLE_TOP * s};
	for(const auto& row : controls_help) {
		r.left = fminf(r.left, l.w / 2.0f - font_text_width(18 * s, row.action));
		r.right = fmaxf(r.right, l.w / 2.0f + space + font_text_width(18 * s, row.key));
	}
	return r;
}

void hud_play_update(float dt) {
	(void)dt;
	Player& p = players[own_id];
	// The menus cover the first-person view: the player's own model is not
	// drawn behind them.
	hud_play.render_local_player =
	    p.team != TEAM_SPECTATOR && (hud_select_screen == 0 || camera_mode != CAMERA_FIRST_PERSON);
	if(network_downloading_map)
		return;
	// While the tool bar shows a tool being raised, nobody aims.
	if(camera_mode == CAMERA_FIRST_PERSON && p.raising)
		p.buttons &= (unsigned char)~BUTTON_SECONDARY;
	// Asked for every frame, so the picture is there before the first aim.
	if(camera_mode == CAMERA_FIRST_PERSON)
		texture_sight(p.gun);
	// The respawn countdown the follow view shows beeps at 3, 2 and 1, once
	// for each number.
	float since = clock_now() - own_death_time;
	if(camera_mode == CAMERA_FOLLOW && since <= own_respawn_time) {
		int n = own_respawn_time - (int)since;
		if(n != hud_last_countdown) {
			if(n < 4 && n > 0)
				sound_create(nullptr, SOUND_LOCAL, n == 1 ? &sound_beep1 : &sound_beep2, 0.0f, 0.0f, 0.0f);
			hud_last_countdown = n;
		}
	}
}

// The overlay's text lies over the world, whatever its colours: every line
// of it is outlined.
void hud_play_render_2D(float scale_x, float scale_y) {
	Layout l = layout_window();
	l.sx = scale_x;
	l.s = scale_y;
	bool outlined = font_outline(true);
	overlay(l);
	font_outline(outlined);
}
