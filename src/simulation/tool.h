// Tools in the hand: the spade's blows and digs (every player), other
// players' shots as seen here, building with the block, block lines, the
// block outline with its line preview, and the guard that keeps a freshly
// lowered tool from acting. Called by players_update, the frame and the
// in-game input. Main thread only.
#pragma once

#include "simulation/player.h"
#include "world/map.h"

// After a block is placed (block_time) every tool rests this long, and the
// held one dips and rises again.
constexpr float TOOL_REST_TIME = 0.5f;

// The spade of any player, once per frame: a blow every 0.2 s while the
// primary button is held, a dig one second after the previous swing began
// while the secondary is held.
void tool_update(Player* p, int id);
// A remote player's shot while it holds the trigger: one bullet per shot,
// at the gun's fire delay, while its magazine lasts. Effects only.
void tool_remote_shot(Player* p, int id);

// The air cell in front of the block under the crosshair where a block can
// go: above the bottom two rows and within reach (squared distance below 25).
bool tool_placement_cell(int cell[3]);
// The frame's block tool: with the primary button held, one block every
// 0.5 s while blocks last, never into the cells the camera occupies.
void tool_build_update(void);

// One outline of the block preview; white when the blocks left cover it.
typedef struct {
	int x, y, z;
	bool white;
} ToolOutline;
// The outlines to draw this frame, in drawing order: one at the placement
// cell, or the dragged line from drag_start to it (drawn from its end back
// to its start). Returns the count (0: nothing to outline).
int tool_outline(bool drag, const int drag_start[3], ToolOutline out[MAP_BLOCK_LINE_MAX]);
// Releasing a block-line drag begun at start: the line is sent and paid for
// when the blocks left cover it. Whenever the crosshair is on a placement
// cell the block tool rests for 0.5 s.
void tool_drag_finish(const int start[3]);

// Within 0.3 s of the tool being lowered (a tool change, a reload,
// sprinting) it is not drawn and does nothing: returns true and keeps the
// tool's timers at now and the secondary button released.
bool tool_guard(void);
// Whether the local tool is still lowered (the frame then skips its model).
bool tool_lowered(void);
