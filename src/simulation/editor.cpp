/*
 * Applies block edits directly to the loaded map and writes the result to a new file. Tool actions
 * pass through editor_block_action and editor_block_line, which add the local player's colour, to
 * the build and remove functions; grenade blasts clear cells on their own path. Removals run the
 * floating check so that cut-off structures can fall. editor_open must come before editor_save,
 * which builds its file name from the stored path.
 */
#include "simulation/editor.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/coords.h"
#include "core/file.h"
#include "core/log.h"
#include "simulation/particle.h"
#include "simulation/player.h"
#include "sound/sound.h"
#include "world/map.h"

bool editor_active = false;
// The map file being edited; the saves go beside it.
static char editor_path[4096];

void editor_open(const char* path) {
	snprintf(editor_path, sizeof(editor_path), "%s", path);
	editor_active = true;
}

void editor_close(void) {
	editor_active = false;
	// An empty path is what makes editor_save refuse once the editor is closed.
	editor_path[0] = 0;
}

void editor_remove_block(int x, int y, int z) {
	// The lowest layer is indestructible, as on a server.
	if(y <= 0 || map_is_empty(x, y, z))
		return;
	// The colour has to be read before the cell becomes air, because the chips need it.
	uint32_t color = map_get(x, y, z);
	map_set(x, y, z, AIR);
	map_check_floating(x, y, z);
	particle_spawn_chips(color, x, y, z, 8);
}

void editor_build_block(int x, int y, int z, uint32_t color) {
	if(x < 0 || y < 0 || z < 0 || x >= map_extent_x || y >= map_extent_y || z >= map_extent_z)
		return;
	// An occupied cell is not refused: it takes the new colour.
	map_set(x, y, z, color);
	sound_create(nullptr, SOUND_WORLD, &sound_build, x + 0.5f, y + 0.5f, z + 0.5f);
}

void editor_build_line(int sx, int sy, int sz, int ex, int ey, int ez, uint32_t color) {
	int cells[MAP_BLOCK_LINE_MAX][3];
	const int start[3] = {sx, sy, sz}, end[3] = {ex, ey, ez};
	for(int i = map_block_line_cells(start, end, cells) - 1; i >= 0; i--)
		map_set(cells[i][0], cells[i][1], cells[i][2], color);
	// Half the sum plus 0.5 is the middle of the line: cells 2 and 5 give 4.0, halfway between
	// their centres at 2.5 and 5.5.
	sound_create(nullptr, SOUND_WORLD, &sound_build, (sx + ex) / 2.0f + 0.5f, (sy + ey) / 2.0f + 0.5f,
	             (sz + ez) / 2.0f + 0.5f);
}

static uint32_t editor_color(void) {
	const PlayerColor& c = players[own_id].color;
	// Red goes in the low byte: red 1, green 2, blue 3 pack to 0x030201.
	return c.red | c.green << 8 | (uint32_t)c.blue << 16;
}

void editor_block_action(int action, int x, int y, int z) {
	switch(action) {
		case 0: editor_build_block(x, y, z, editor_color()); break;
		case 1: editor_remove_block(x, y, z); break;
		// With y = 2 the loop visits 1, 2 and 3 but removes only 2 and 3.
		case 2:
			// A server keeps the two lowest layers when digging.
			for(int h = y - 1; h <= y + 1; h++)
				if(h > 1)
					editor_remove_block(x, h, z);
			break;
		default: break;
	}
}

void editor_block_line(int sx, int sy, int sz, int ex, int ey, int ez) {
	editor_build_line(sx, sy, sz, ex, ey, ez, editor_color());
}

void editor_blast(float x, float y, float z) {
	// Written as a negated range test so that NaN is rejected too, before the integer casts below.
	if(!(x >= 0.0f && x < map_extent_x && y >= 0.0f && y < map_extent_y && z >= 0.0f && z < map_extent_z))
		return;
	// The cell a server would take: the one holding the grenade's point in the
	// server's frame, whose depth is the floor of the point's depth.
	int cx = (int)x, cy = coords_cell_height((int)floorf(coords_depth_of_height(y))), cz = (int)z;
	for(int by = cy - 1; by <= cy + 1; by++) {
		if(by <= 1)
			continue;
		for(int bx = cx - 1; bx <= cx + 1; bx++)
			for(int bz = cz - 1; bz <= cz + 1; bz++) {
				if(map_is_empty(bx, by, bz))
					continue;
				map_set(bx, by, bz, AIR);
				map_check_floating(bx, by, bz);
			}
	}
}

bool editor_save_name(const char* original, char* out, size_t size) {
	size_t length = strlen(original);
	size_t stem = length;
	// The extension is matched in any case, so "a.VXL" yields "a-edited.vxl", then
	// "a-edited-1.vxl" if that exists.
	if(length >= 4 && !strcasecmp(original + length - 4, ".vxl"))
		stem -= 4;
	if(stem > (size_t)INT32_MAX)
		return false;
	for(int n = 0; n < 10000; n++) {
		char suffix[16] = "";
		if(n > 0)
			snprintf(suffix, sizeof(suffix), "-%i", n);
		int written = snprintf(out, size, "%.*s-edited%s.vxl", (int)stem, original, suffix);
		// snprintf returns the full length needed, so a value of size or more means truncation;
		// later suffixes are no shorter, so the search ends.
		if(written < 0 || (size_t)written >= size)
			return false;
		if(!file_exists(out))
			return true;
	}
	return false;
}

bool editor_save(char* out, size_t size) {
	if(!editor_path[0])
		return false;
	size_t length = 0;
	uint8_t* image = vxl_encode(map_voxels, &length);
	bool ok = false;
	// A name taken between the choice and the write is skipped, never replaced.
	for(int attempt = 0; attempt < 8 && !ok; attempt++)
		ok = editor_save_name(editor_path, out, size) && file_create_new(out, image, length);
	free(image);
	if(!ok)
		log_warn("Could not save the edited map beside %s", editor_path);
	return ok;
}
