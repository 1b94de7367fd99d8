// The effects the lower layers ask for through their hook tables, filled here
// because only the top layer may reach every module.
#include <arpa/inet.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/main.h"
#include "core/config.h"
#include "core/log.h"
#include "interface/browser.h"
#include "interface/chat.h"
#include "interface/hud.h"
#include "network/network.h"
#include "ping/ping.h"
#include "platform/window.h"
#include "rendering/displaylist.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "rendering/player_render.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/editor.h"
#include "simulation/gun.h"
#include "simulation/player.h"
#include "sound/sound.h"

static void network_fog(uint8_t red, uint8_t green, uint8_t blue) {
	fog_color[0] = red / 255.0f;
	fog_color[1] = green / 255.0f;
	fog_color[2] = blue / 255.0f;
	// The gradient exists once the textures are loaded (which needs the GL
	// context); before that the new colour is simply used when it is built.
	if(texture_fog_ramp.texture_id)
		texture_fog_ramp_update();
}

// A map edited without a server takes the tools' block changes itself.
static void block_action(int action, int x, int y, int z) {
	if(editor_active && !network_connected)
		editor_block_action(action, x, y, z);
	else
		network_send_block_action(action, x, y, z);
}

static void block_line(int sx, int sy, int sz, int ex, int ey, int ez) {
	if(editor_active && !network_connected)
		editor_block_line(sx, sy, sz, ex, ey, ez);
	else
		network_send_block_line(sx, sy, sz, ex, ey, ez);
}

void main_hook_network(void) {
	network_hooks.chat_add = chat_add;
	network_hooks.chat_notice = chat_notice;
	network_hooks.chat_notice_clear = [] { chat_notice_duration = 0.0f; };
	network_hooks.show_browser = [] { hud_switch(&hud_browser); };
	network_hooks.select_screen = [](int screen) { hud_select_screen = screen; };
	network_hooks.fog = network_fog;
	network_hooks.team_meshes = kv6_drop_team_meshes;
	network_hooks.countdown_reset = [] { hud_last_countdown = 255; };
	network_hooks.connect_result = main_connect_finished;
	network_hooks.game_known = [] { browser_remember_game(network_connect_address()); };
	network_hooks.map_reset = main_reset_map;
	network_hooks.connection_reset = main_reset_connection;
	network_hooks.kill = hud_kill_reported;
	// A remote shot's case leaves the gun where the frame draws it.
	player_pose_hook = player_pose;

	gun_sends.shot = network_send_shot;
	// The server hears of the hit, and we see and hear that it landed.
	gun_sends.hit = [](int player_id, int hit_type) {
		network_send_hit(player_id, hit_type);
		hud_hit_sent(player_id, hit_type);
	};
	gun_sends.block_action = block_action;
	gun_sends.block_line = block_line;
	gun_sends.reload = network_send_reload;
}

void main_hook_window(void) {
	window_receiver.key = [](int action, int key_action, int mods, int key) {
		if(hud_current && hud_current->input_keyboard)
			hud_current->input_keyboard(action, key_action, mods, key);
	};
	window_receiver.mouse_click = [](int button, int action, int mods) {
		if(hud_current && hud_current->input_mouse_click)
			hud_current->input_mouse_click(button, action, mods);
	};
	window_receiver.mouse_position = [](double x, double y) {
		if(hud_current && hud_current->input_mouse_position)
			hud_current->input_mouse_position(x, y);
	};
	window_receiver.mouse_scroll = [](double y) {
		if(hud_current && hud_current->input_mouse_scroll)
			hud_current->input_mouse_scroll(y);
	};
	// Typed characters go to the active screen's own text field.
	window_receiver.text = [](unsigned int codepoint) {
		if(hud_current && hud_current->input_text)
			hud_current->input_text(codepoint);
	};
	window_receiver.typing = [] { return chat_typing != 0; };
	window_receiver.resized = [](int, int) { font_clear_cache(); };
	window_receiver.message = [](const char* text) { chat_add(0, NETWORK_SYSTEM_COLOR, text); };
	// Away from the window and back, the captured cursor is put somewhere
	// else: that jump is no turn.
	window_receiver.focus = [](bool) { camera_mouse_reset(); };
}

// The ping thread's answers into the browser's rows (on the ping thread).
static void ping_result(const PingLanServer* entry, float seconds, const char* identifier) {
	if(!entry) {
		browser_on_ping_result(nullptr, seconds, identifier);
		return;
	}
	BrowserRow row = {};
	row.players_current = entry->players_current;
	row.players_max = entry->players_max;
	snprintf(row.name, sizeof(row.name), "%s", entry->name);
	snprintf(row.map, sizeof(row.map), "%s", entry->map);
	snprintf(row.game_mode, sizeof(row.game_mode), "%s", entry->game_mode);
	row.ping = entry->ping;
	snprintf(row.identifier, sizeof(row.identifier), "%s", entry->identifier);
	browser_on_ping_result(&row, seconds, nullptr);
}

// A host name the ping thread looked up (on the ping thread).
static void ping_resolved(const char* identifier, uint32_t host, uint16_t port) {
	(void)port;
	char address[16];
	inet_ntop(AF_INET, &host, address, sizeof(address));
	browser_on_ping_resolved(identifier, address);
}

void main_hook_browser(void) {
	browser_hooks.open_url = main_open_url;
	browser_hooks.ping_clear = ping_end;
	browser_hooks.ping_add = ping_poll;
	browser_hooks.ping_start = [] { ping_begin(browser_on_ping_finished, ping_result, ping_resolved); };
	browser_hooks.new_map = main_reset_map;
}

void main_hook_sound(void) {
	sound_hooks.listener = [](SoundListener* out) {
		*out = {camera_pos_x, camera_pos_y, camera_pos_z, camera_vel_x,
		        camera_vel_y, camera_vel_z, camera_yaw,   camera_pitch};
	};
	sound_hooks.player = [](int id, float position[3], float velocity[3]) {
		if(id < 0 || id >= PLAYER_SLOTS || !players[id].is_connected)
			return false;
		const Player* p = &players[id];
		position[0] = p->position.x;
		position[1] = p->position.y;
		position[2] = p->position.z;
		velocity[0] = p->velocity.x;
		velocity[1] = p->velocity.y;
		velocity[2] = p->velocity.z;
		return true;
	};
}

// Every model's meshes are built again: the drawing style decides them all,
// the team palette the team-coloured ones.
void main_apply_settings(void) {
	kv6_drop_all_meshes();
	sound_set_volume(settings.volume / 10.0f);
}
