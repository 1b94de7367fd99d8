// Drawing players: five body models and the held tool posed from a player's
// look, velocity, crouch and stride, the dead model, name tags in the free
// camera, team colours; and the same posing without drawing as the hit test
// against a ray. Called by the frame (the local player's tool in first
// person, every other player) and by the hit detection. Main thread (GL).
#pragma once

#include "simulation/hit.h"
#include "simulation/player.h"

// Poses p by hit_pose (whose id is id; any id outside the table, such as a
// figure drawn for a menu, is simply nobody's) without drawing: writes its screen_box, and
// gun_tip and gun_dir where a case leaves the gun; tests every body part's box
// against ray (origin x, y, z, direction x, y, z) when ray is not null and
// returns the mask of parts hit. model_matrix must be current; it is left as
// it was. No GL.
int player_pose(Player* p, int id, const float* ray);
// Draws p as player_pose poses it; changes nothing but the picture.
void player_render(const Player* p, int id);

// The local player posed from the frame's view height (before its own shot
// reads gun_tip).
void player_pose_local(void);
// The local player after the block outline, unless its tool is lowered
// (tool_guard): drawn from the frame's view height, in first person only the
// tool, in front of the world. shown: the active screen draws the local
// player at all.
void player_render_local(bool shown);
// Every other connected player in the view and within the render distance is
// posed against the camera's line of sight; the nearest one it meets becomes
// the crosshair target (hit_target_reset, then hit_target_consider); the
// player the follow camera follows is never it. Part of the frame's update.
void player_pick_target(void);
// Draws every other connected player in the view and within the render
// distance.
void player_render_others(void);
