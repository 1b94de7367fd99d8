// The voxel map: one dense array of coloured cells with a read-write lock per
// column, single-cell reads and edits (edits queue chunks for remeshing), the
// sunlight query, block lines, the damaged-block table and the VXL image format.
// Cells are written by the main thread and read by it and the chunk workers;
// everything else here is main-thread only. map_locks_init must have run (chunk_init
// calls it; tools and tests call map_alloc) before any cell function is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <shared_mutex>

#include "core/rwlock.h"

inline constexpr int map_extent_x = 512;
inline constexpr int map_extent_y = 64;
inline constexpr int map_extent_z = 512;

// Whether (x, y, z) is a cell of the map.
inline bool map_inside(int x, int y, int z) {
	return x >= 0 && y >= 0 && z >= 0 && x < map_extent_x && y < map_extent_y && z < map_extent_z;
}
// The index of the cell holding coordinate v along an axis of that extent,
// or -1 when none does (NaN too): a position from a server is range-checked
// before it is truncated.
inline int map_cell_of(float v, int extent) {
	return v >= 0.0f && v < (float)extent ? (int)v : -1;
}

// An empty cell; any other value is a block coloured 0x00BBGGRR.
inline constexpr uint32_t AIR = 0xFFFFFFFF;

// Cell (x, y, z) is at x + map_extent_x * (z + y * map_extent_z): one horizontal
// layer is contiguous. Allocated once by init (all bytes 0xFF) and never replaced.
extern uint32_t* map_voxels;
// Top view of the map, map_extent_x * map_extent_z pixels of R, G, B, A bytes,
// pixel (x, z) at x + z * map_extent_x; written by the chunk workers.
extern uint8_t* map_overview_image;
// The overview pixel before any column is drawn into it; it stays on the grid lines.
inline constexpr uint8_t MAP_OVERVIEW_BLANK[4] = {0xD8, 0xD8, 0xD0, 0xFF};
// Overview columns on these multiples of x or z keep the blank pixel: the grid.
inline constexpr int MAP_OVERVIEW_GRID = 64;
// One lock per column (x, z) at x + z * map_extent_x: shared for reads, exclusive
// for writes, held for a single cell access (the VXL decoder holds them all).
extern RwLock* map_column_locks;

// A cell array, every cell air, or null when there is no memory for it. Asks
// for huge pages: the meshers read one row of a chunk in each of the 64 layers,
// a mebibyte apart, so with small pages nearly every read misses the TLB.
uint32_t* map_cells_alloc(void);
// Creates the column locks; does nothing when they exist already.
void map_locks_init(void);
// Allocates the cells (all air) and the overview image if they do not exist yet
// and creates the locks: what init and chunk_init do, for tools and tests.
void map_alloc(void);

// True for air and for every position outside the map.
bool map_is_empty(int x, int y, int z);
// The cell's colour, AIR for empty cells and positions outside the map.
uint32_t map_get(int x, int y, int z);
// Writes one cell (AIR removes a block) and queues the chunks whose meshes depend
// on it; positions outside the map are ignored. Callers that remove blocks run
// map_check_floating afterwards.
void map_set(int x, int y, int z, uint32_t color);

// Shading factor in (0, 1] from the solid cells on the diagonal toward the sun
// (up and toward -z); 37/127 when all nine are solid.
float map_sun_factor(int x, int y, int z);

inline constexpr int MAP_BLOCK_LINE_MAX = 64;
// The straight line of cells from (x1, y1, z1) to (x2, y2, z2) in network
// coordinates (z down), at most MAP_BLOCK_LINE_MAX cells, starting with the first
// cell; stops early where it would leave the map. cells may be null (count only).
int map_block_line(int x1, int y1, int z1, int x2, int y2, int z2, int (*cells)[3]);
// The same line between two map cells (y up), walked in the network frame as a
// server walks it; the cells come back in map coordinates.
int map_block_line_cells(const int a[3], const int b[3], int (*cells)[3]);

// A recently damaged block, live while clock_now() - timer <= 10 s.
typedef struct {
	int x, y, z;   // map coordinates
	int8_t damage; // 0 ... 100
	float timer;   // clock_now of the last change
} BlockDamage;

inline constexpr int BLOCK_DAMAGES_MAX = 8;
// Timer of an entry that must count as dead whatever the clock says (the clock
// starts at 0, so a timer of 0 would look fresh for the first seconds).
inline constexpr float DAMAGE_DEAD = -1.0e30f;
extern BlockDamage block_damages[BLOCK_DAMAGES_MAX];

// Forgets every damaged block.
void map_damage_clear(void);
// Adds damage to a block (capped at 100); returns its damage after the call.
int map_damage_block(int x, int y, int z, int amount);
// The damage of the block's live entry, else 0.
int map_block_damage(int x, int y, int z);
// Whether the entry still counts at time now (clock_now()).
bool map_damage_live(const BlockDamage* entry, float now);

// --- Floating blocks (map_physics.cpp) ---
// After a block removal the blocks around it may have lost their hold on the
// ground: such a structure leaves the map in one piece and is handed to the
// falling bodies. Main thread only.

// One block of a structure, in the order the search found it.
typedef struct {
	int x, y, z;
	uint8_t visited;
} PhysicsNode;

// Offered every floating structure before its cells are removed (the cells
// still hold their colours). Returns false when it cannot take it: the
// structure then stays in the map. Filled by the top layer with the falling
// bodies; when unset the structure is simply removed.
extern bool (*map_on_floating)(const PhysicsNode* nodes, int count);
// Cells the last map_check_floating examined: its work, for tests and benchmarks.
extern long map_physics_cells_examined;

// Runs after the block at (x, y, z) was removed: each solid face neighbour
// (+x, −x, +z, −z, below, above) is searched from in turn, and a structure
// that reaches no ground is released. Ground is any block at height 0 and any
// solid cell met straight below a block under height 3.
void map_check_floating(int x, int y, int z);
// The search from one solid block; true when it released a structure.
bool map_update_physics_sub(int x, int y, int z);

// Interior ground colours (0xRRGGBB), one per 8 depths from the top; the last is
// only the end of the gradient.
inline constexpr uint32_t VXL_EARTH_COLORS[9] = {0x506050, 0x605848, 0x705040, 0x804838, 0x704030,
                                                 0x603828, 0x503020, 0x402818, 0x302010};

// Decodes an uncompressed VXL image of length bytes into cells (map_voxels)
// while holding every column lock. Solid voxels the image gives no colour get a
// generated earth colour (advancing random_next once per cell). A truncated image
// is decoded as far as it goes; the columns it does not reach are left as earth.
void vxl_decode(const uint8_t* data, size_t length, uint32_t* cells);
// Threads vxl_decode spreads the work over: 0 chooses from the processor count, 1
// decodes on the calling thread alone. The result is the same either way.
extern int vxl_decode_threads;
// The top view of a VXL image as the minimap shows the map once decoded:
// map_extent_x * map_extent_z pixels of R, G, B, A bytes, pixel (x, z) at
// x + z * map_extent_x, each the colour of its column's top voxel (earth
// where the image gives none), MAP_OVERVIEW_BLANK on the grid. Reads the
// image only, not the map. False (pixels left as they were) when the image
// ends before its last column.
bool vxl_top_view(const uint8_t* data, size_t length, uint8_t* pixels);
// Steps pos from the start of a column's spans in a VXL image to the start of
// the next column's. False when the column runs past the image's end.
bool vxl_skip_column(const uint8_t* data, size_t length, size_t* pos);
// Encodes cells as a VXL image: every solid voxel next to air carries its colour,
// the rest is left to the decoder's earth. Returns a malloc'd buffer the caller
// frees and stores its size in length. Reads cells without locks (main thread).
uint8_t* vxl_encode(const uint32_t* cells, size_t* length);
