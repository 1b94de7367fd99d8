// The floating-block search: a depth-first walk from a block next to a removed
// one that prefers going down, so that on grounded terrain it ends after a few
// steps. A structure it walks entirely without meeting the ground is removed
// from the map and offered to the falling bodies.
#include <cstdint>
#include <vector>

#include "world/map.h"

bool (*map_on_floating)(const PhysicsNode* nodes, int count) = nullptr;
long map_physics_cells_examined = 0;

// --- Search state, kept between searches (only its capacity survives: every
// search starts empty and leaves it empty). ---

// The structure found so far, in the order found.
static std::vector<PhysicsNode> physics_nodes;

// Membership: an open-addressing table from cell number to node index + 1
// (0 is an empty slot), at most half full. A search removes its own entries
// when it ends, so the table never needs a full clear.
static std::vector<uint32_t> member_keys;
static std::vector<int> member_nodes;

// Per height, the indices of the nodes at that height in list order; the
// first unvisited one at a height is found from head[] on, skipping visited
// ones for good (a node never becomes unvisited again).
static std::vector<int> pending[map_extent_y];
static size_t pending_head[map_extent_y];

static inline uint32_t cell_key(int x, int y, int z) {
	return (uint32_t)x + (uint32_t)map_extent_x * ((uint32_t)z + (uint32_t)map_extent_z * (uint32_t)y);
}

static inline size_t slot_of(uint32_t key) {
	// Fibonacci hashing spreads neighbouring cells over the table.
	return (size_t)((key * 2654435769u) >> 7) & (member_keys.size() - 1);
}

static void member_insert(uint32_t key, int node) {
	size_t i = slot_of(key);
	while(member_keys[i])
		i = (i + 1) & (member_keys.size() - 1);
	member_keys[i] = key + 1;
	member_nodes[i] = node;
}

static void member_grow(void) {
	size_t size = member_keys.empty() ? 8192 : member_keys.size() * 2;
	member_keys.assign(size, 0);
	member_nodes.assign(size, 0);
	for(size_t n = 0; n < physics_nodes.size(); n++) {
		const PhysicsNode& p = physics_nodes[n];
		member_insert(cell_key(p.x, p.y, p.z), (int)n);
	}
}

// The node index of a cell, −1 when the cell is not in the structure.
static int member_find(uint32_t key) {
	size_t i = slot_of(key);
	while(member_keys[i]) {
		if(member_keys[i] == key + 1)
			return member_nodes[i];
		i = (i + 1) & (member_keys.size() - 1);
	}
	return -1;
}

static void append(int x, int y, int z, uint8_t visited) {
	if((physics_nodes.size() + 1) * 2 > member_keys.size())
		member_grow();
	int index = (int)physics_nodes.size();
	physics_nodes.push_back({x, y, z, visited});
	member_insert(cell_key(x, y, z), index);
	pending[y].push_back(index);
}

static void search_reset(void) {
	// Emptying the slots one by one keeps the table's cost to the structure's size.
	for(const PhysicsNode& p : physics_nodes) {
		size_t i = slot_of(cell_key(p.x, p.y, p.z));
		while(member_keys[i] != cell_key(p.x, p.y, p.z) + 1)
			i = (i + 1) & (member_keys.size() - 1);
		member_keys[i] = 0;
	}
	// The probe for an entry runs until it meets the entry itself, so the
	// holes left by entries already removed do not hide it.
	physics_nodes.clear();
	for(int y = 0; y < map_extent_y; y++) {
		pending[y].clear();
		pending_head[y] = 0;
	}
}

static inline bool solid_inside(int x, int y, int z) {
	map_physics_cells_examined++;
	return map_inside(x, y, z) && !map_is_empty(x, y, z);
}

// The first unvisited node at height y in list order, or −1.
static int pending_front(int y) {
	std::vector<int>& list = pending[y];
	size_t& head = pending_head[y];
	while(head < list.size() && physics_nodes[list[head]].visited)
		head++;
	return head < list.size() ? list[head] : -1;
}

// The first unvisited node in list order among heights from .. to − 1.
static int first_between(int from, int to) {
	int best = -1;
	for(int y = from; y < to; y++) {
		int n = pending_front(y);
		if(n >= 0 && (best < 0 || n < best))
			best = n;
	}
	return best;
}

// The next block to walk to: straight down if possible, else the first
// unvisited node lower than the current one, else at the same height, else
// higher; −1 when the structure is exhausted.
static int choose_next(const PhysicsNode& current) {
	if(current.y > 0) {
		int below = member_find(cell_key(current.x, current.y - 1, current.z));
		if(below >= 0 && !physics_nodes[below].visited)
			return below;
	}
	int next = first_between(0, current.y);
	if(next < 0)
		next = pending_front(current.y);
	if(next < 0)
		next = first_between(current.y + 1, map_extent_y);
	return next;
}

// Walks the structure from (x, y, z); true when it touches the ground.
static bool search_grounded(int x, int y, int z) {
	// The bottom layer is ground itself. Without this a search starting there
	// (a block removed at height 1) would walk the whole layer, and release it
	// where nothing stands on it.
	if(y == 0)
		return true;
	if(member_keys.empty())
		member_grow();
	append(x, y, z, 1);
	PhysicsNode current = physics_nodes[0];
	static const int steps[6][3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
	for(;;) {
		for(int i = 0; i < 6; i++) {
			int nx = current.x + steps[i][0], ny = current.y + steps[i][1], nz = current.z + steps[i][2];
			if(!solid_inside(nx, ny, nz) || member_find(cell_key(nx, ny, nz)) >= 0)
				continue;
			// Anything solid straight below a block under height 3 counts as
			// the ground, and so does any block of the bottom layer.
			if((i == 0 && current.y < 3) || ny == 0)
				return true;
			append(nx, ny, nz, 0);
		}
		int next = choose_next(current);
		if(next < 0)
			return false;
		physics_nodes[next].visited = 1;
		current = physics_nodes[next];
	}
}

bool map_update_physics_sub(int x, int y, int z) {
	bool grounded = search_grounded(x, y, z);
	bool released = false;
	if(!grounded && (!map_on_floating || map_on_floating(physics_nodes.data(), (int)physics_nodes.size()))) {
		for(const PhysicsNode& p : physics_nodes)
			map_set(p.x, p.y, p.z, AIR);
		released = true;
	}
	search_reset();
	return released;
}

void map_check_floating(int x, int y, int z) {
	map_physics_cells_examined = 0;
	// A structure released from one neighbour is air when a later neighbour
	// of the same structure is tested, so it is released once.
	static const int around[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
	for(const auto& d : around) {
		int nx = x + d[0], ny = y + d[1], nz = z + d[2];
		if(solid_inside(nx, ny, nz))
			map_update_physics_sub(nx, ny, nz);
	}
}
