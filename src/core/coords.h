// The two frames of the game's coordinates and the conversions between them.
// The world frame (map store, renderer, sound) has y up, y = 0 the bottom layer.
// The server's frame (the wire, VXL columns, the player and grenade physics) has
// x and y horizontal and z pointing down, the bottom layer, the water, at depth
// 63. Pure constexpr arithmetic: any thread, no state.
#pragma once

struct CoordsVec3 {
	float x, y, z;
};

struct CoordsCell {
	int x, y, z;
};

// The server-frame depth of the bottom layer, the water.
inline constexpr int COORDS_WATER_DEPTH = 63;

// --- Positions: world (x, y, z) is server (x, z, 63 − y). ---

constexpr float coords_depth_of_height(float y) {
	return (float)COORDS_WATER_DEPTH - y;
}
constexpr float coords_height_of_depth(float z) {
	return (float)COORDS_WATER_DEPTH - z;
}
constexpr CoordsVec3 coords_position_to_server(float x, float y, float z) {
	return {x, z, coords_depth_of_height(y)};
}
constexpr CoordsVec3 coords_position_to_world(float x, float y, float z) {
	return {x, coords_height_of_depth(z), y};
}

// --- Directions and velocities: world (x, y, z) is server (x, z, −y). ---

constexpr CoordsVec3 coords_direction_to_server(float x, float y, float z) {
	return {x, z, -y};
}
constexpr CoordsVec3 coords_direction_to_world(float x, float y, float z) {
	return {x, -z, y};
}

// --- Map cells: world cell (x, y, z) is server cell (x, z, 63 − y). ---

constexpr int coords_cell_depth(int y) {
	return COORDS_WATER_DEPTH - y;
}
constexpr int coords_cell_height(int z) {
	return COORDS_WATER_DEPTH - z;
}
constexpr CoordsCell coords_cell_to_server(int x, int y, int z) {
	return {x, z, coords_cell_depth(y)};
}
constexpr CoordsCell coords_cell_to_world(int x, int y, int z) {
	return {x, coords_cell_height(z), y};
}

// --- Game-mode objects (intel, bases, territories) ---

// An object's z is the top face of the cell it stands on, the cell of depth z;
// it is drawn on that face, at world height 64 − z, one above where a plain
// position of the same z lies.
constexpr CoordsVec3 coords_object_to_world(float x, float y, float z) {
	return {x, (float)(COORDS_WATER_DEPTH + 1) - z, y};
}
