// Players: one record per server player id (the local player is
// players[own_id]), the local player's stocks, and the movement physics that
// runs for every player each frame. Written by the network handlers and the
// camera, stepped by the frame and players_update. Main thread only.
#pragma once

constexpr int PLAYER_SLOTS = 256;

enum {
	TOOL_SPADE = 0,
	TOOL_BLOCK = 1,
	TOOL_GUN = 2,
	TOOL_GRENADE = 3,
};

constexpr unsigned char TEAM_SPECTATOR = 255;

// Bits of Player::keys.
enum {
	KEY_FORWARD = 1 << 0,
	KEY_BACKWARD = 1 << 1,
	KEY_LEFT = 1 << 2,
	KEY_RIGHT = 1 << 3,
	KEY_JUMP = 1 << 4,
	KEY_CROUCH = 1 << 5,
	KEY_SNEAK = 1 << 6,
	KEY_SPRINT = 1 << 7,
};

// Bits of Player::buttons.
enum {
	BUTTON_PRIMARY = 1 << 0,
	BUTTON_SECONDARY = 1 << 1,
};

typedef struct {
	float x, y, z;
} PlayerVec3;

typedef struct {
	unsigned char red, green, blue;
} PlayerColor;

// World coordinates (y up, voxel units); velocities in blocks per 1/32 s;
// times are clock_now seconds.
typedef struct {
	char name[20];
	PlayerVec3 position;    // the physics point, about eye level
	PlayerVec3 look;        // unit look direction
	float screen_box[6];    // min x, y, z, max x, y, z on screen as last posed
	PlayerVec3 look_smooth; // drawn look; the unnormalised smoothing sum for the local player
	PlayerVec3 gun_tip;     // muzzle as last posed
	PlayerVec3 gun_dir;
	float gun_shot_time; // last shot drawn for a remote player
	int gun_magazine;    // magazine tracked for a remote player
	float tool_time;     // start of the current spade action
	unsigned char tool_active;
	unsigned char tool_action; // 1 hit, 2 dig
	int score;
	unsigned char team; // 0, 1 or TEAM_SPECTATOR
	unsigned char gun;
	unsigned char tool; // TOOL_*
	unsigned char is_alive;
	unsigned char is_connected; // the id is in use
	float block_time;           // last block placed; refreshed while sprinting
	float sprint_time;          // last time the tool was lowered
	float raise_time;           // the tool began to be raised
	unsigned char raising;      // being raised, cannot be used
	PlayerColor color;          // block colour
	unsigned char keys;         // KEY_* bits
	unsigned char buttons;      // BUTTON_* bits
	float primary_time;
	float secondary_time;
	unsigned char jump_request; // jump in the next step
	unsigned char airborne;
	unsigned char wading; // standing in the bottom water layer
	float climb_time;     // last climb step
	PlayerVec3 velocity;
	PlayerVec3 eye; // position after the last step, lowered briefly after a climb
	float step_time;
	float stride_time;
	unsigned char stride_phase; // which leg leads
} Player;

extern Player players[PLAYER_SLOTS];
extern unsigned char own_id;
// The local player's camera height this frame: eye y − 0.4 × velocity y, set
// by the frame after the local step and lowered with a crouch start; the
// local model is drawn from it.
extern float own_view_height;

// The local player's stocks.
extern int own_health;
extern int own_blocks;
extern int own_grenades;
extern unsigned char own_ammo;         // magazine
extern unsigned char own_ammo_reserve; // reserve
extern unsigned char own_previous_tool;

// Empties every record, scores included, and gives it player_reset's
// defaults (start-up, new map).
void players_clear(void);
// Stops p and marks the id unused, with the default tool and colour; the
// spawn and state handlers fill the record afterwards.
void player_reset(Player* p);
// Whether the follow camera may watch p: a spectator may watch anyone on a
// team, a team member only its own team.
bool player_can_follow(const Player* p);
// One physics step of dt seconds for player p whose id is id.
void player_move(Player* p, float dt, int id);
// The frame's step for the local player: player_move, the view height, and
// in first person the crouch start (a held crouch key drops the standing
// player by 0.9 at once; the physics takes over from the next step). typing:
// the chat entry is open, so the keys move nobody.
void player_move_own(float dt, bool typing);
// Stands p up if there is room; true when it is no longer crouching.
bool player_try_uncrouch(Player* p);
// One step of the remote players (and every player's tool): look smoothing,
// movement, spade and remote shots.
void players_update(float dt);
// The legs' swing amplitudes, forward and sideways, from p's velocity along
// and across its horizontal look (normalised); both 0 when the look has no
// horizontal part, the side one 0 when its x part is 0. The drawn body and
// its hit boxes swing alike.
void player_leg_swing(const Player* p, float* forward, float* side);
// Viewing a map without a server: the local player stands alive on team 0 at
// the top of the map centre and the camera goes to first person.
void player_spawn_offline(void);

struct Sound;
// Test hook: when set, called for every sound the movement plays, with the
// sound_create kind and the world position.
extern void (*player_on_sound)(const Sound* sound, int kind, float x, float y, float z);
// Poses a remote player's model where it stands before its shot (the drawing
// knows the gun's tip); app fills it with the renderer's player_pose.
extern int (*player_pose_hook)(Player* p, int id, const float* ray);
