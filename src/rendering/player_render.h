// Drawing players: five body models and the held tool posed from a player's
// look, velocity, crouch and stride, the dead model, name tags in the free
// camera, team colours; and the same posing without drawing as the hit test
// against a ray. Called by the frame (the local player's tool in first
// person, every other player) and by the hit detection. Main thread (GL).
#pragma once

#include "simulation/hit.h"
#include "simulation/player.h"

// The spade and arm swing of the last player_swing, in degrees.
extern float tool_pitch, tool_yaw;

// Poses p (whose id is id; any id outside the table, such as a figure drawn
// for a menu, is simply nobody's) and draws it when draw is set; tests every
// body part's box against ray (origin x, y, z, direction x, y, z) when ray is
// not null. Returns the mask of parts hit. model_matrix must be current; it
// is left as it was. Writes p's screen_box and, when drawing, gun_tip and gun_dir.
int player_render(Player* p, int id, const float* ray, bool draw);
// Sets tool_pitch and tool_yaw for p's spade action.
void player_swing(const Player* p, int id);
// The hand offset of the local player's tool in first person.
void player_tool_offset(const Player* p, int id, float out[3]);

// The local player after the block outline, unless its tool is lowered
// (tool_guard): drawn from the frame's view height, in first person only the
// tool, in front of the world. shown: the active screen draws the local
// player at all.
void player_render_local(bool shown);
// Every other connected player in the view and within the render distance;
// the nearest one on the camera's line of sight becomes the crosshair target
// (hit_target_consider, after players_update has reset it).
void player_render_others(void);
