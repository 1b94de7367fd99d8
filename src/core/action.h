// The input actions: the ids of the key-binding table (core/config), of the
// per-action state the window keeps (action_down) and of the actions handed
// to the screens. Constants only; any thread.
#pragma once

enum {
	ACTION_NONE = 0, // a key bound to no action
	ACTION_MOVE_FORWARD = 1,
	ACTION_MOVE_BACKWARD = 2,
	ACTION_MOVE_LEFT = 3,
	ACTION_MOVE_RIGHT = 4,
	ACTION_SNEAK = 5,
	ACTION_CROUCH = 6,
	ACTION_SPRINT = 7,
	ACTION_JUMP = 8,
	ACTION_CUBE_COLOR_UP = 9,
	ACTION_CUBE_COLOR_DOWN = 10,
	ACTION_CUBE_COLOR_LEFT = 11,
	ACTION_CUBE_COLOR_RIGHT = 12,
	ACTION_VIEW_SCORE = 13,
	ACTION_QUIT = 14,
	ACTION_YES = 15,
	ACTION_NO = 16,
	ACTION_RELOAD = 17,
	ACTION_TOOL_1 = 18, // spade, block, gun, grenade: 18 … 21
	ACTION_TOOL_2 = 19,
	ACTION_TOOL_3 = 20,
	ACTION_TOOL_4 = 21,
	ACTION_CUBE_COLOR_SAMPLE = 22,
	ACTION_CHAT_GLOBAL = 23,
	ACTION_CAMERA_1 = 24, // the four camera modes: 24 … 27
	ACTION_CAMERA_2 = 25,
	ACTION_CAMERA_3 = 26,
	ACTION_CAMERA_4 = 27,
	ACTION_CHANGE_TEAM = 28,
	ACTION_CHANGE_WEAPON = 29,
	ACTION_ENTER = 30,
	ACTION_BACKSPACE = 31,
	ACTION_VIEW_MAP = 32,
	ACTION_VOLUME_UP = 33,
	ACTION_VOLUME_DOWN = 34,
	ACTION_PASTE = 35,
	ACTION_FULLSCREEN = 36,
	ACTION_SCREENSHOT = 37,
	ACTION_CHAT_COMMAND = 38,
	ACTION_HIDE_HUD = 39,
	ACTION_LAST_TOOL = 40,
	ACTION_NETWORK_STATS = 41,
	ACTION_SAVE_MAP = 42, // saves a map edited without a server beside the original
};

// Room for every action id above, with space to grow.
constexpr int ACTION_STATES_MAX = 64;
