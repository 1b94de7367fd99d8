// The in-game screen's 2D overlay, drawn every frame on top of the world in
// the order of the steps below: network statistics, the map-loading screen,
// the selection prompts, scoreboard, follow view, the first-person counters,
// chat and kill feed or the controls help, the capture bar, the map views,
// the exit question, the centred notice and the frame-rate readout.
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
	const Team& t = network_team(team);
	layout_color_bytes(t.red, t.green, t.blue);
}

Player& self(void) {
	return players[own_id];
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
			snprintf(text, sizeof(text), "ping: %i", last.ping);
			font_draw(8 * sx, 202 * s, 8 * s, text);
		}
		glColor3f(0.0f, 0.0f, 1.0f);
		texture_draw(&texture_white, x, (b + 220) * s, 4 * s, b * s);
		if(i == 0) {
			snprintf(text, sizeof(text), "out: %i b/s", last.outgoing);
			font_draw(8 * sx + 80 * s, 212 * s, 8 * s, text);
		}
		glColor3f(0.0f, 1.0f, 0.0f);
		texture_draw(&texture_white, x, (g + 220) * s, 4 * s, g * s);
		if(i == 0) {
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
	layout_color_bytes(69, 69, 69);
	font_draw_centered(l.w / 2.0f, 130 * s, 27 * s, text);

	font_use(FONT_TERMINAL);
	glColor3f(1.0f, 1.0f, 0.0f);
	layout_text(0, 8 * s, 8 * s, "Tellurin - build, dig and hold the line with your team", LAYOUT_LEFT, l.w);
	font_use(FONT_FIXEDSYS);
	white();
}

// Step 5: which key picks what in the team and weapon menus. The prompts
// sit over the menu's figures, so each has a dark copy one unit behind it
// to stay readable on the team colours.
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
	for(const auto& p : prompts) {
		glColor3f(0.0f, 0.0f, 0.0f);
		font_draw_centered(p.x + 1 * s, 61 * s - 1 * s, 18 * s, p.text);
		glColor3f(1.0f, 0.0f, 0.0f);
		font_draw_centered(p.x, 61 * s, 18 * s, p.text);
	}
	white();
}

// Step 6: both teams' scores and every connected player by score.
void scoreboard(const Layout& l) {
	const float s = l.s;
	char text[64];
	if(network_connected && network_in_game) {
		font_use(FONT_TERMINAL);
		glColor3f(1.0f, 0.0f, 0.0f);
		snprintf(text, sizeof(text), "PING: %ims", network_ping());
		font_draw_centered(l.w / 2.0f, 0.92f * l.h, 8 * s, text);
		font_use(FONT_FIXEDSYS);
	}

	for(int team = 0; team < 2; team++) {
		hud_score_line(team, text, sizeof(text));
		team_color(team);
		font_draw_centered((team == 0 ? 1.0f : 3.0f) * l.w / 4.0f, 487 * s, 53 * s, text);
	}

	int order[PLAYER_SLOTS];
	int count = 0;
	for(int i = 0; i < PLAYER_SLOTS; i++)
		if(players[i].is_connected)
			order[count++] = i;
	std::stable_sort(order, order + count, [](int a, int b) { return players[a].score > players[b].score; });

	int rows[4] = {0, 0, 0, 0};
	for(int n = 0; n < count; n++) {
		const Player& p = players[order[n]];
		int column = p.team == 0 ? 1 : p.team == 1 ? 3 : 2;
		float x = column * l.w / 4.0f;
		float y = (427 - 18 * rows[column]) * s;
		if(order[n] == own_id)
			glColor3f(1.0f, 1.0f, 0.0f);
		else if(p.is_alive)
			white();
		else
			glColor3f(0.6f, 0.6f, 0.6f);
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
	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw_centered(l.w / 2.0f, l.h, 18 * s, "Click to switch players");

	float since = clock_now() - own_death_time;
	if(since <= own_respawn_time) {
		glColor3f(1.0f, 0.0f, 0.0f);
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

	char text[32];
	if(own_health > 30)
		white();
	else
		glColor3f(1.0f, 0.0f, 0.0f);
	snprintf(text, sizeof(text), "%i", own_health);
	layout_text(l.w / 2.0f, 53 * s, 53 * s, text, LAYOUT_RIGHT, l.w);
	texture_draw(&texture_health, l.w / 2.0f, 44 * s, 32 * s, 32 * s);

	glColor3f(1.0f, 1.0f, 0.0f);
	const Texture* icon = &texture_block;
	float d = 0.0f;
	switch(p.tool) {
		case TOOL_GUN:
			icon = p.gun == 0 ? &texture_ammo_semi : p.gun == 2 ? &texture_ammo_shotgun : &texture_ammo_smg;
			snprintf(text, sizeof(text), "%i-%i", own_ammo, own_ammo_reserve);
			if(own_ammo == 0)
				glColor3f(1.0f, 0.0f, 0.0f);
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
	texture_draw(icon, l.w - 44 * s - d, 44 * s, 32 * s, 32 * s);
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

	if(chat_typing) {
		white();
		font_draw(x, 0.15f * l.h + 20 * s, 8 * s, chat_typing == 1 ? "Global:" : "Team:");
		char line[sizeof(chat[0][0]) + 1];
		snprintf(line, sizeof(line), "%s_", chat[0][0]);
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
void controls(const Layout& l) {
	const float s = l.s;
	white();
	texture_draw(&texture_splash, (l.w - 240 * s) / 2.0f, 599 * s, 240 * s, 180 * s);
	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw_centered(l.w / 2.0f, 420 * s, 27 * s, "CONTROLS");
	float space = font_text_width(18 * s, " ") - 18 * s * 0.125f;
	for(int j = 0; j < 18; j++) {
		float y = (393 - 18 * j) * s;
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
	glColor3f(1.0f, 0.0f, 0.0f);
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
		glColor3f(1.0f, 0.0f, 0.0f);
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

void hud_play_render_2D(float scale_x, float scale_y) {
	Layout l = layout_window();
	l.sx = scale_x;
	l.s = scale_y;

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
