// The map editor: a map file opened without a server is edited in place by
// the same tools that would ask a server (the spade, the block tool, block
// lines, grenades), with their sounds, particles and falling structures, and
// saved beside the original. Opened by the start-up, used by the tools and
// the grenades, saved from the in-game keys. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// Set while a map file is open without a server: edits apply to the map here.
extern bool editor_active;

// Starts editing the map that was read from path.
void editor_open(const char* path);
void editor_close(void);

// Map coordinates. Removing leaves the bottom layer alone, throws the
// block's debris and lets cut-off structures fall; building plays the build
// sound at the block.
void editor_remove_block(int x, int y, int z);
void editor_build_block(int x, int y, int z, uint32_t color);
// The line of blocks between two map cells (at most MAP_BLOCK_LINE_MAX).
void editor_build_line(int sx, int sy, int sz, int ex, int ey, int ez, uint32_t color);
// What the tools would send a server, applied here (the weapons' send table
// while editing): build (0) in the local player's colour, destroy one block
// (1), dig a column of three (2); a block line from start to end.
void editor_block_action(int action, int x, int y, int z);
void editor_block_line(int sx, int sy, int sz, int ex, int ey, int ez);
// A grenade going off at the world position: the 3 × 3 × 3 cells around its
// cell are removed above height 1.
void editor_blast(float x, float y, float z);

// The file name the next save takes: "<name>-edited.vxl" beside the original,
// with "-1", "-2", … before the extension while that name exists. False when
// no free name fits out.
bool editor_save_name(const char* original, char* out, size_t size);
// Encodes the map and writes it under editor_save_name; the name written is
// left in out. False (nothing written) on failure.
bool editor_save(char* out, size_t size);
