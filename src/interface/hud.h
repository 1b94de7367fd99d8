// Screens: each is a Hud record of optional callbacks. Exactly one is active
// (hud_current); the frame updates it, then draws it, and the window layer
// forwards input to it. Switching always goes through hud_switch. Main thread
// only.
#pragma once

#include <cstddef>

#include "interface/layout.h"

// A screen changes its state in init, update, close and its input callbacks;
// its render callbacks only draw what that state says.
typedef struct {
	void (*init)(void);
	void (*render_3D)(void);
	void (*render_2D)(float scale_x, float scale_y);
	// key: action id of the key's binding, 0 when unbound; action: the window
	// system's code (0 release, 1 press, 2 repeat); raw_key: its key code.
	void (*input_keyboard)(int key, int action, int mods, int raw_key);
	void (*input_mouse_position)(double x, double y);
	// button MOUSE_*, action INPUT_PRESS / INPUT_RELEASE, mods 0 or 1.
	void (*input_mouse_click)(int button, int action, int mods);
	void (*input_mouse_scroll)(double y_offset);
	unsigned char render_world;
	unsigned char render_local_player; // written by the screen's update
	// Once a frame before anything is drawn, with the frame's time.
	void (*update)(float dt);
	// The screen is left (hud_switch, before the next one's init).
	void (*close)(void);
	// A typed character (the window's text input), for the screen's own text
	// field.
	void (*input_text)(unsigned int codepoint);
} Hud;

extern Hud* hud_current;
extern Hud hud_play;
extern Hud hud_browser;

// 0 no text entry, 1 global chat entry, 2 team chat entry.
extern int chat_typing;
// The in-game "EXIT GAME? Y/N" question is showing.
extern int hud_exit_prompt;
// 0 no menu, 1 team choice, 2 weapon choice.
extern int hud_select_screen;
// Team picked in the team menu before the player has joined: 0, 1 or 255.
extern unsigned char hud_chosen_team;
// The respawn countdown number shown last (255 after a death: the next number
// is new and may beep).
extern int hud_last_countdown;
// The frame rate the main loop measured last; app writes it every frame.
extern int hud_fps;
// A block line is being dragged with the secondary button, from this map
// block; the frame draws its preview.
extern unsigned char hud_block_drag;
extern int hud_block_drag_start[3];

// The in-game screen's input (hud_input.cpp).
void hud_play_keyboard(int key, int action, int mods, int raw_key);
void hud_play_mouse_click(int button, int action, int mods);
void hud_play_mouse_position(double x, double y);
void hud_play_mouse_scroll(double y_offset);
// The best completion of a chat word among player names, "#id", the team
// names and the chat commands; null when nothing fits.
const char* hud_complete(const char* word);

// The in-game screen's update, 3D pass (hud_models.cpp) and 2D overlay
// (hud_overlay.cpp).
void hud_play_update(float dt);
void hud_play_render_3D(void);
void hud_play_render_2D(float scale_x, float scale_y);
// The fixed colours of the game screen's text, those no server chooses. Each
// stands at least 3:1 against a mid-grey ground (the ratio of relative
// luminances, (L1 + 0.05) / (L2 + 0.05)); the outline every overlay text has
// keeps it readable on bright ground.
struct HudTextColor {
	const char* name;
	unsigned char red, green, blue;
};
enum {
	HUD_TEXT_PLAIN,      // white: most of the text
	HUD_TEXT_HIGHLIGHT,  // yellow: our own name, the stocks, titles
	HUD_TEXT_WARNING,    // light red: low health, an empty magazine, prompts, notices
	HUD_TEXT_DEAD,       // light grey: dead players on the scoreboard
	HUD_TEXT_SYSTEM,     // the client's own chat lines (NETWORK_SYSTEM_COLOR)
	HUD_TEXT_LOADING,    // the map transfer's line
	HUD_TEXT_GRAPH_PING, // the network graph's labels, in the colours of their bars
	HUD_TEXT_GRAPH_OUT,
	HUD_TEXT_GRAPH_IN,
	HUD_TEXT_COLORS
};
extern const HudTextColor hud_text_colors[HUD_TEXT_COLORS];
// Makes one of them the current GL colour.
void hud_text_color(int which);
// Team 0's or team 1's line on the scoreboard, "%i-%i": in intel mode its
// captures and the capture limit, in territory mode the territories it owns
// and how many there are.
void hud_score_line(int team, char* out, size_t size);
// The share of the map received, 0 … 1; 0 while the size is unknown.
float hud_loading_progress(int received, int expected);

// The team and weapon menus (hud_menu.cpp). The weapon menu's places on the
// screen are worked out once from the window and the field of view: the 3D
// pass spins each gun at its place, the 2D pass writes its name and figures
// under it, and nothing else of the overlay is drawn over a gun.
constexpr int HUD_GUN_FIGURES = 5;
struct HudWeaponMenu {
	float gun_x[3], gun_y, gun_depth; // each gun's centre in view space
	LayoutRect picture[3];            // all that a spinning gun can cover
	float column[3];                  // the x each gun's text is centred on
	float name_top, figures_top;      // tops of the name and of the first figure
	float line_height;                // between the figure lines
	float card_half_width;            // labels start, values end this far out
	LayoutRect card[3];               // a gun's name and figures
};
void hud_weapon_menu_layout(const Layout& l, float fov, HudWeaponMenu* out);
// A gun's figures from the gun table: damage to the torso and to the head
// (a shotgun's as pellets times a pellet's), rounds per magazine, reserve,
// and the delay between shots.
struct HudGunFigure {
	char label[16];
	char value[24];
};
void hud_gun_figures(int gun, HudGunFigure out[HUD_GUN_FIGURES]);
// Connected players on team 0 or 1, and the team menu's line of it:
// "<team name>: N players".
int hud_team_players(int team);
void hud_team_line(int team, char* out, size_t size);
// The controls help shows in the overview camera, but not under the weapon
// menu, whose middle gun and figures it would cover.
bool hud_controls_shown(void);
// What the controls help covers.
LayoutRect hud_controls_rect(const Layout& l);
// The menus' texts: the names and figures under the guns, the teams' player
// counts under their prompts.
void hud_menu_render_2D(const Layout& l);

// The map views (hud_map.cpp): the big map while the view-map toggle is on,
// else the minimap, in the layout of the window.
struct Layout;
void hud_map_big(const Layout& layout);
void hud_map_mini(const Layout& layout);
// Screen position of the big map's top-left corner.
void hud_map_big_origin(float width, float s, float* left, float* top);

// Closes the active screen, clears the toggles, makes hud the active screen
// and calls its init.
void hud_switch(Hud* hud);
// Appends a typed character to a screen's text field of size bytes, keeping
// it at most HUD_TEXT_MAX characters, as its code page 437 byte; a character
// without one (or a control) is not taken.
constexpr size_t HUD_TEXT_MAX = 128;
void hud_text_append(char* field, size_t size, unsigned int codepoint);

// The in-game screen's state of one map and of one connection (app's resets
// call them): the block drag and the grenade pin; then also the menus, the
// chosen team, the exit question and the countdown.
void hud_play_reset_map(void);
void hud_play_reset_connection(void);

// The hit marker (hud_hit.cpp): shown for HUD_HIT_MARKER_SECONDS from
// hud_hit_marker_time (clock_now seconds; HUD_HIT_MARKER_NEVER before the
// first hit of a connection) while the hit_marker setting is on.
constexpr float HUD_HIT_MARKER_SECONDS = 0.25f;
constexpr float HUD_HIT_MARKER_NEVER = -1.0e9f;
extern float hud_hit_marker_time;
extern bool hud_hit_marker_head; // red strokes: the hit, or the kill, was in the head
// A hit we send (victim id, hit type as sent: 1 the head): on a player of the
// other team the tick plays and the marker starts, whatever the setting.
void hud_hit_sent(int victim, int hit_type);
// A kill the server reports: one of ours of another player starts the marker
// once more (red for a headshot).
void hud_kill_reported(int killer, int victim, int kill_type);
// Whether the marker shows now.
bool hud_hit_marker_shown(void);
// The first-person overlay's marker around the crosshair, at the window's
// centre.
void hud_hit_marker_draw(const Layout& l);

// The grenade in hand (hud_grenade.cpp). A press of the primary button with
// a grenade pulls the pin, its release throws with what is left of the fuse;
// only a pulled pin throws.
extern bool hud_grenade_pin;
// The primary button's press or release in first person; true when it was a
// grenade's throw, which does nothing else.
bool hud_grenade_click(int action);
// The frame's check: a pin held longer than the fuse sets the grenade off in
// the hand, at the player's feet.
void hud_grenade_in_hand(void);
