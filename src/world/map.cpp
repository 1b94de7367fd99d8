/*
 * Holds the voxel array, its per-column locks and a small fixed table of recent block damage. A
 * single-cell read or write checks the range first, then locks that column and touches the array;
 * a write drops the lock before it queues the chunks to remesh. The sunlight query is built on
 * those reads, while the line walk is plain integer arithmetic that looks at no cell. Array and
 * locks must exist before the first cell access. The damage table has no lock of its own.
 */
#include "world/map.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/mman.h>

#include "core/coords.h"
#include "core/log.h"
#include "platform/window.h"
#include "world/chunk.h"

// Damage entries are dead once this long has passed since their last change.
constexpr float DAMAGE_LIFETIME = 10.0f;

uint32_t* map_voxels = nullptr;
uint8_t* map_overview_image = nullptr;
RwLock* map_column_locks = nullptr;

BlockDamage block_damages[BLOCK_DAMAGES_MAX] = {
    {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD},
    {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD}, {0, 0, 0, 0, DAMAGE_DEAD},
};

// Does no range check: callers test map_inside first. One step up in y moves 512 * 512 = 262144
// entries.
static inline size_t map_index(int x, int y, int z) {
	return (size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z);
}

static inline RwLock& map_lock(int x, int z) {
	return map_column_locks[x + z * map_extent_x];
}

// The test for existing locks is itself unsynchronised, so the first call must finish before other
// threads use the map.
void map_locks_init(void) {
	if(map_column_locks)
		return;
	map_column_locks = new(std::nothrow) RwLock[(size_t)map_extent_x * map_extent_z];
	CHECK_ALLOCATION_ERROR(map_column_locks);
}

uint32_t* map_cells_alloc(void) {
	constexpr size_t HUGE_PAGE = 2 << 20;
	size_t bytes = (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t);
	// aligned_alloc wants a size that is a multiple of the alignment; 512 * 64 * 512 cells of 4
	// bytes are 64 MiB, or 32 huge pages. Changed extents must keep this true.
	uint32_t* cells = (uint32_t*)aligned_alloc(HUGE_PAGE, bytes);
	if(!cells)
		return nullptr;
	// Only a hint: without huge pages the map works the same, a little slower.
	madvise(cells, bytes, MADV_HUGEPAGE);
	// Filling every byte with 0xFF makes each cell AIR. It follows the madvise call because the
	// first write is what brings the pages in.
	memset(cells, 0xFF, bytes);
	return cells;
}

void map_alloc(void) {
	if(!map_voxels) {
		map_voxels = map_cells_alloc();
		CHECK_ALLOCATION_ERROR(map_voxels);
	}
	if(!map_overview_image) {
		size_t pixels = (size_t)map_extent_x * map_extent_z;
		map_overview_image = (uint8_t*)malloc(pixels * 4);
		CHECK_ALLOCATION_ERROR(map_overview_image);
		for(size_t i = 0; i < pixels; i++)
			memcpy(map_overview_image + i * 4, MAP_OVERVIEW_BLANK, 4);
	}
	map_locks_init();
}

bool map_is_empty(int x, int y, int z) {
	return map_get(x, y, z) == AIR;
}

uint32_t map_get(int x, int y, int z) {
	if(!map_inside(x, y, z))
		return AIR;
	std::shared_lock lock(map_lock(x, z));
	return map_voxels[map_index(x, y, z)];
}

void map_set(int x, int y, int z, uint32_t color) {
	if(!map_inside(x, y, z))
		return;
	{
		std::unique_lock lock(map_lock(x, z));
		map_voxels[map_index(x, y, z)] = color;
	}

	// Neighbouring chunks are queued too: their hidden faces and shading at the
	// border depend on this cell.
	int lx = x % 16, lz = z % 16;
	int last_x = map_extent_x - 1, last_z = map_extent_z - 1;
	// Example: a write at x = 0, z = 16 marks its own column, then (0, 15) across the chunk
	// border, and finally (511, 16) across the map edge.
	chunk_mark_column(x, y, z);
	if(x > 0 && lx == 0)
		chunk_mark_column(x - 1, y, z);
	if(z > 0 && lz == 0)
		chunk_mark_column(x, y, z - 1);
	if(x < last_x && lx == 15)
		chunk_mark_column(x + 1, y, z);
	if(z < last_z && lz == 15)
		chunk_mark_column(x, y, z + 1);

	// A corner cell shades the diagonal chunk as well.
	if(lx == 0 && lz == 0 && x > 0 && z > 0)
		chunk_mark_column(x - 1, y, z - 1);
	if(lx == 15 && lz == 15 && x < last_x && z < last_z)
		chunk_mark_column(x + 1, y, z + 1);
	if(lx == 0 && lz == 15 && x > 0 && z < last_z)
		chunk_mark_column(x - 1, y, z + 1);
	if(lx == 15 && lz == 0 && x < last_x && z > 0)
		chunk_mark_column(x + 1, y, z - 1);

	// The world is drawn tiled, so the opposite edge of the map borders this one.
	if(x == 0)
		chunk_mark_column(last_x, y, z);
	if(x == last_x)
		chunk_mark_column(0, y, z);
	if(z == 0)
		chunk_mark_column(x, y, last_z);
	if(z == last_z)
		chunk_mark_column(x, y, 0);
}

float map_sun_factor(int x, int y, int z) {
	if(y >= map_extent_y)
		return 1.0f;
	// Nine weights from 18 down to 2 sum to 90, so light stays at 37 or more. If only the nearest
	// diagonal cell is solid, the result is 109/127. Cells past the -z edge read as air.
	int light = 127;
	for(int weight = 18; weight > 0 && y < map_extent_y; weight -= 2) {
		y++;
		z--;
		if(!map_is_empty(x, y, z))
			light -= weight;
	}
	return light / 127.0f;
}

int map_block_line(int x1, int y1, int z1, int x2, int y2, int z2, int (*cells)[3]) {
	int pos[3] = {x1, y1, z1};
	const int end[3] = {x2, y2, z2};
	const int delta[3] = {x2 - x1, y2 - y1, z2 - z1};
	// Network frame: x and y horizontal, z vertical.
	const int limit[3] = {map_extent_x, map_extent_z, map_extent_y};

	int dominant = 0;
	if(abs(delta[0]) >= abs(delta[1]) && abs(delta[0]) >= abs(delta[2]))
		dominant = 0;
	else if(abs(delta[1]) >= abs(delta[2]))
		dominant = 1;
	else
		dominant = 2;

	// Fixed-point accumulators: the axis with the smallest accumulator steps next,
	// so every axis advances in proportion to its share of the distance.
	int dir[3], inc[3], acc[3];
	for(int i = 0; i < 3; i++) {
		dir[i] = delta[i] < 0 ? -1 : 1;
		if(i == dominant) {
			inc[i] = 1024;
			acc[i] = 512;
		} else {
			// An axis without distance gets a step so large that its accumulator, about a million,
			// stays above the dominant one, which reaches at most 65024 within 64 cells. It also
			// avoids dividing by zero.
			inc[i] = delta[i] == 0 ? 0x3FFFFFFF / 512 : abs(delta[dominant] * 1024 / delta[i]);
			acc[i] = inc[i] / 2;
		}
		// Matters only for odd increments: 1365 starts at 683 going up but 682 going down, which
		// can decide which axis steps first.
		if(dir[i] > 0)
			acc[i] = inc[i] - acc[i];
	}

	int count = 0;
	for(;;) {
		if(cells) {
			cells[count][0] = pos[0];
			cells[count][1] = pos[1];
			cells[count][2] = pos[2];
		}
		count++;
		if(count == MAP_BLOCK_LINE_MAX)
			return count;
		if(pos[0] == end[0] && pos[1] == end[1] && pos[2] == end[2])
			return count;

		int axis;
		// Ties go to z, then y, then x. For a delta of (4, 2, 0) the accumulators start at 512 and
		// 1024, and the steps are x, y, x, x, y, x: seven cells, each sharing a face with the
		// last.
		if(acc[2] <= acc[0] && acc[2] <= acc[1])
			axis = 2;
		else if(acc[0] < acc[1])
			axis = 0;
		else
			axis = 1;
		pos[axis] += dir[axis];
		// The position is stored only at the top of the loop, so the cell outside the map is not
		// counted.
		if(pos[axis] < 0 || pos[axis] >= limit[axis])
			return count;
		acc[axis] += inc[axis];
	}
}

int map_block_line_cells(const int a[3], const int b[3], int (*cells)[3]) {
	CoordsCell from = coords_cell_to_server(a[0], a[1], a[2]);
	CoordsCell to = coords_cell_to_server(b[0], b[1], b[2]);
	int n = map_block_line(from.x, from.y, from.z, to.x, to.y, to.z, cells);
	if(cells)
		for(int i = 0; i < n; i++) {
			// Converted in place, and only the n entries that the walk wrote.
			CoordsCell c = coords_cell_to_world(cells[i][0], cells[i][1], cells[i][2]);
			cells[i][0] = c.x;
			cells[i][1] = c.y;
			cells[i][2] = c.z;
		}
	return n;
}

bool map_damage_live(const BlockDamage* entry, float now) {
	return now - entry->timer <= DAMAGE_LIFETIME;
}

void map_damage_clear(void) {
	for(BlockDamage& entry : block_damages)
		entry = BlockDamage{0, 0, 0, 0, DAMAGE_DEAD};
}

int map_damage_block(int x, int y, int z, int amount) {
	float now = clock_now();
	for(BlockDamage& entry : block_damages) {
		if(map_damage_live(&entry, now) && entry.x == x && entry.y == y && entry.z == z) {
			// The sum is an int and is capped before narrowing to 8 bits: 60 + 50 is stored as
			// 100. Each hit also restarts the entry's lifetime.
			entry.damage = (int8_t)std::min(entry.damage + amount, 100);
			entry.timer = now;
			return entry.damage;
		}
	}

	// When all entries are live, the first one is overwritten, whatever its age.
	BlockDamage* slot = &block_damages[0];
	for(BlockDamage& entry : block_damages) {
		if(!map_damage_live(&entry, now)) {
			slot = &entry;
			break;
		}
	}
	// The damage is kept in 8 bits; anything beyond 100 is a destroyed block anyway.
	int damage = std::min(amount, 100);
	*slot = BlockDamage{x, y, z, (int8_t)damage, now};
	return damage;
}

int map_block_damage(int x, int y, int z) {
	float now = clock_now();
	for(const BlockDamage& entry : block_damages)
		if(map_damage_live(&entry, now) && entry.x == x && entry.y == y && entry.z == z)
			return entry.damage;
	return 0;
}
