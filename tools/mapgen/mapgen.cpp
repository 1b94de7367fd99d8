// mapgen: writes a deterministic 512 x 512 map as a VXL image, for tests,
// benchmarks and offline runs. Rolling periodic terrain (the world is drawn
// tiled) with a river, sea in the low valleys, trees, houses with overhanging
// roofs, a bridge over the river and a cave in the highest hill.
// Usage: mapgen <out.vxl> [seed]
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/map.h"

// Builds a height field from periodic noise, fills the voxel map from it, then cuts and builds
// features into that terrain before encoding and writing it. Two sources of chance are used:
// position-keyed hashes for terrain and colours, and one sequential generator for placing
// features, so the order of the feature builders is part of the result for a seed. The builders
// share the height table, which keeps the natural ground level even after they change voxels, and
// a table of claimed columns, which houses and trees consult before they settle.
constexpr uint32_t DEFAULT_SEED = 1;
constexpr int W = map_extent_x;
constexpr int D = map_extent_z;
constexpr int TOP = map_extent_y - 1;
constexpr double TAU = 6.283185307179586;

static uint32_t seed_value;

// Position-keyed hashing keeps every feature independent of generation order.
static uint32_t hash(uint32_t a, uint32_t b, uint32_t c = 0) {
	// Each key has its own multiplier, so swapping a and b gives another value. The seed is mixed
	// in here, so seed_value must be set before the first call.
	uint64_t h = ((uint64_t)a * 0x9E3779B1u) ^ ((uint64_t)b * 0x85EBCA77u) ^ ((uint64_t)c * 0xC2B2AE3Du) ^
	             ((uint64_t)seed_value * 0x27D4EB2Fu);
	h ^= h >> 29;
	h *= 0xBF58476D1CE4E5B9ull;
	h ^= h >> 32;
	h *= 0x94D049BB133111EBull;
	h ^= h >> 29;
	return (uint32_t)h;
}

// Keeps 24 bits of the hash, so the result is at least 0 and stays below 1.
static double unit(uint32_t a, uint32_t b, uint32_t c = 0) {
	return (hash(a, b, c) & 0xFFFFFF) / 16777216.0;
}

// Sequential generator for placing features.
struct Rng {
	// The state advances by a 64-bit multiply and add that wraps on overflow. The result is taken
	// from the high bits, because the low bits of such a generator repeat with short periods.
	uint64_t state;
	uint32_t next() {
		state = state * 6364136223846793005ull + 1442695040888963407ull;
		return (uint32_t)(state >> 33);
	}
	// Needs hi >= lo: with hi one below lo the modulus would be zero. range(5, 8) takes the
	// remainder by 4 and yields 5 to 8.
	int range(int lo, int hi) { // lo ... hi inclusive
		return lo + (int)(next() % (uint32_t)(hi - lo + 1));
	}
};

// Eases 0 ... 1 with zero slope at both ends, so neighbouring lattice cells join without a visible
// crease.
static double smooth(double t) {
	return t * t * (3 - 2 * t);
}

// Value noise on a lattice of `cell` voxels that repeats every map width.
static double noise(double x, double z, int cell, uint32_t octave) {
	// The cell size must divide W for the pattern to meet itself at the border: cells of 128 give
	// a period of 4, and lattice index 4 reads index 0 again.
	int period = W / cell;
	double fx = x / cell, fz = z / cell;
	int ix = (int)floor(fx), iz = (int)floor(fz);
	double tx = smooth(fx - ix), tz = smooth(fz - iz);
	auto at = [&](int i, int k) {
		// The second modulo brings negative indices into range: with a period of 4, -1 becomes 3.
		return unit((uint32_t)(((i % period) + period) % period), (uint32_t)(((k % period) + period) % period), octave);
	};
	double a = at(ix, iz) + (at(ix + 1, iz) - at(ix, iz)) * tx;
	double b = at(ix, iz + 1) + (at(ix + 1, iz + 1) - at(ix, iz + 1)) * tx;
	return a + (b - a) * tz;
}

// Adds six octaves, with cells from 128 down to 4 voxels, each at half the weight of the one
// before. Dividing by the summed weights keeps the result between 0 and 1.
static double fbm(double x, double z) {
	double sum = 0, amplitude = 0.5, total = 0;
	int cell = 128;
	for(uint32_t octave = 1; cell >= 4; octave++, cell /= 2) {
		sum += noise(x, z, cell, octave) * amplitude;
		total += amplitude;
		amplitude *= 0.5;
	}
	return sum / total;
}

// Packs red into the lowest byte. Clamping first keeps an overshooting channel from spilling into
// its neighbour, so callers may pass sums outside 0 ... 255.
static uint32_t rgb(int r, int g, int b) {
	r = std::clamp(r, 0, 255);
	g = std::clamp(g, 0, 255);
	b = std::clamp(b, 0, 255);
	return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}

// Shifts all three channels by the same offset, which changes the brightness and hardly the hue.
// An amount of 6 gives hash % 13 - 6, that is -6 to 6.
static uint32_t jitter(uint32_t color, int amount, uint32_t key1, uint32_t key2, uint32_t key3) {
	int j = (int)(hash(key1, key2, key3) % (uint32_t)(2 * amount + 1)) - amount;
	return rgb((int)(color & 0xFF) + j, (int)((color >> 8) & 0xFF) + j, (int)((color >> 16) & 0xFF) + j);
}

static uint32_t scale(uint32_t color, double f) {
	return rgb((int)((color & 0xFF) * f), (int)(((color >> 8) & 0xFF) * f), (int)(((color >> 16) & 0xFF) * f));
}

// Unchecked access in the order x, then z, then y, so one layer of constant y is contiguous.
// Coordinates must lie inside the map.
static inline uint32_t& cell(int x, int y, int z) {
	return map_voxels[(size_t)x + (size_t)W * ((size_t)z + (size_t)y * D)];
}

static std::vector<int> height;   // terrain top y per column; 0 means sea
static std::vector<uint8_t> used; // columns taken by a structure

// Wraps both coordinates, so that slopes at the border use the ground on the opposite side: x = -1
// reads column W - 1.
static int& h_at(int x, int z) {
	return height[(size_t)((x % W + W) % W) + (size_t)((z % D + D) % D) * W];
}

// Both waves complete whole turns over D rows, so the river leaves one edge where it enters the
// other. Its middle stays within 92 columns of x = 256.
static double river_x(int z) {
	return 256 + 70 * sin(TAU * z / D + 1.3) + 22 * sin(TAU * 3 * z / D + 0.4);
}

constexpr int RIVER_HALF_WIDTH = 7;

static void make_heights(void) {
	height.assign((size_t)W * D, 0);
	for(int z = 0; z < D; z++) {
		double rx = river_x(z);
		for(int x = 0; x < W; x++) {
			double n = fbm(x, z);
			// Noise up to 0.22 becomes 0 and from 0.82 upwards 1; the power then widens the
			// lowlands. For n = 0.52 the shaped value is about 0.31, the height about 13.8, and
			// the column ends at 13. Heights below 1 become sea.
			double shaped = pow(std::clamp((n - 0.22) / 0.6, 0.0, 1.0), 1.7);
			double h = -4 + shaped * 58;
			double dist = fabs(x - rx);
			if(dist < RIVER_HALF_WIDTH)
				h = 0;
			else if(dist < RIVER_HALF_WIDTH + 14) {
				// Over 14 columns the bank climbs from 1 to the natural height. With h = 21 and a
				// distance of 14, t is 0.5 and the ground is 11. Taking the minimum stops the
				// blend from lifting sea next to the river.
				double t = smooth((dist - RIVER_HALF_WIDTH) / 14.0);
				h = std::min(h, 1 + (h - 1) * t);
			}
			// The upper limit leaves ten layers free above the highest ground for what is built on
			// it.
			h_at(x, z) = std::clamp((int)h, 0, TOP - 10);
		}
	}
}

// Ground below the surface: soil, then clay and rock further down, in bands.
static uint32_t ground_color(int x, int y, int z, int top) {
	// Depth is counted from the top passed in, not from the height table, so the bridge can colour
	// raised ground as if the deck were its surface.
	int depth = top - y;
	uint32_t base;
	if(depth < 3)
		base = rgb(112, 84, 52);
	else if(y > 20)
		base = rgb(128, 104, 78);
	else if((y / 3 + (int)(unit(x / 9, z / 9, 7) * 3)) % 4 == 0)
		base = rgb(98, 94, 92);
	else
		base = rgb(118, 96, 70);
	return jitter(base, 6, (uint32_t)x, (uint32_t)y, (uint32_t)z);
}

// Reads the four neighbouring heights, so the whole height table must be ready. A rise of 2 across
// the z neighbours gives a slope of 1 and a shade of 1.05.
static uint32_t surface_color(int x, int z, int top) {
	// Light from -z and -x; a slope facing it is brighter.
	double slope = (h_at(x, z + 1) - h_at(x, z - 1)) * 0.5 + (h_at(x + 1, z) - h_at(x - 1, z)) * 0.25;
	double shade = std::clamp(1.0 + slope * 0.05, 0.75, 1.2);
	// Key 40 lies outside the octaves that shape the terrain, so the colour patches do not follow
	// the hills.
	double variety = noise(x, z, 16, 40);
	uint32_t base;
	if(top <= 3)
		base = rgb(208, 192, 136); // sand
	else if(top > 40)
		base = rgb(140 + (int)(variety * 20), 138 + (int)(variety * 20), 130); // rock
	else if(top > 32)
		base = rgb(96 + (int)(variety * 30), 116, 64); // dry grass
	else
		base = rgb(64 + (int)(variety * 40), 132 + (int)(variety * 30), 48 + (int)(variety * 12));
	return jitter(scale(base, shade), 5, (uint32_t)x, (uint32_t)z, 99);
}

static void fill_terrain(void) {
	for(int z = 0; z < D; z++)
		for(int x = 0; x < W; x++) {
			int top = h_at(x, z);
			// Sea and river columns hold a single water voxel in layer 0 and no ground.
			if(top == 0) {
				double wave = noise(x, z, 8, 50);
				cell(x, 0, z) = rgb(40 + (int)(wave * 20), 90 + (int)(wave * 30), 160 + (int)(wave * 30));
				continue;
			}
			for(int y = 0; y < top; y++)
				cell(x, y, z) = ground_color(x, y, z, top);
			cell(x, top, z) = surface_color(x, z, top);
		}
}

// A rectangle that reaches past the border counts as taken. Unlike h_at, nothing wraps here, so
// whoever asks first stays inside the map.
static bool is_free(int x0, int z0, int w, int l) {
	for(int z = z0; z < z0 + l; z++)
		for(int x = x0; x < x0 + w; x++)
			if(x < 0 || z < 0 || x >= W || z >= D || used[(size_t)x + (size_t)z * W])
				return false;
	return true;
}

static void claim(int x0, int z0, int w, int l) {
	for(int z = std::max(z0, 0); z < std::min(z0 + l, D); z++)
		for(int x = std::max(x0, 0); x < std::min(x0 + w, W); x++)
			used[(size_t)x + (size_t)z * W] = 1;
}

constexpr int BRIDGE_REACH = RIVER_HALF_WIDTH + 10; // from the river's middle to each end

// Highest ground under the two ends, or a large value when either end is in
// water.
static int bridge_bank_height(int z0) {
	// The river's middle at z0 serves all nine rows. The samples lie 21 columns from it, just
	// where the bank has blended back into the natural ground.
	int rx = (int)river_x(z0);
	int h = 0;
	for(int z = z0 - 4; z <= z0 + 4; z++)
		for(int x : {rx - BRIDGE_REACH - 4, rx + BRIDGE_REACH + 4}) {
			if(h_at(x, z) < 2)
				return 99;
			h = std::max(h, h_at(x, z));
		}
	return h;
}

// Crosses the river where both banks are low, with the deck just above them.
static void build_bridge(Rng* rng) {
	// The search starts at a random row and only a strictly lower bank replaces the best one, so
	// the seed decides between equal sites. Rows within 8 of the border are refused.
	int start = rng->range(0, D - 1), z0 = start, best = 99;
	for(int i = 0; i < D; i += 2) {
		int z = (start + i) % D;
		int h = z >= 8 && z < D - 8 ? bridge_bank_height(z) : 99;
		if(h < best) {
			best = h;
			z0 = z;
		}
	}
	int rx = (int)river_x(z0);
	int x_from = rx - BRIDGE_REACH, x_to = rx + BRIDGE_REACH;
	// The deck lies at layer 5 or higher, which keeps it clear of the water even between very low
	// banks.
	int deck = std::clamp(best + 1, 5, TOP - 4);
	// Abutments: the ground under both ends is raised to the deck.
	for(int z = z0 - 3; z <= z0 + 3; z++)
		for(int x = x_from - 6; x <= x_to + 6; x++) {
			// Leaves the middle open, so that the river still runs beneath the deck.
			if(x >= x_from + 4 && x <= x_to - 4)
				continue;
			for(int y = 1; y < deck; y++)
				map_set(x, y, z, ground_color(x, y, z, deck));
			map_set(x, deck, z, jitter(rgb(120, 118, 112), 4, (uint32_t)x, (uint32_t)deck, (uint32_t)z));
		}
	for(int x = x_from; x <= x_to; x++) {
		for(int z = z0 - 2; z <= z0 + 2; z++)
			map_set(x, deck, z, jitter(rgb(126, 88, 50), 8, (uint32_t)x, (uint32_t)z, 3));
		if(x % 2 == 0) {
			map_set(x, deck + 1, z0 - 2, rgb(90, 62, 36));
			map_set(x, deck + 1, z0 + 2, rgb(90, 62, 36));
		}
		map_set(x, deck + 2, z0 - 2, rgb(104, 72, 42));
		map_set(x, deck + 2, z0 + 2, rgb(104, 72, 42));
		// Stone piers every eight blocks hold the deck over the water.
		if((x - x_from) % 8 == 4)
			for(int y = 0; y < deck; y++) {
				map_set(x, y, z0 - 1, rgb(110, 108, 104));
				map_set(x, y, z0 + 1, rgb(110, 108, 104));
			}
	}
	// The height table still holds the old ground here, so the claim must cover the abutments, or
	// houses and trees would be placed by outdated heights. It adds two columns and three rows on
	// each side.
	claim(x_from - 8, z0 - 6, x_to - x_from + 17, 13);
}

// The floor goes at the highest ground under the plan.
static void build_house(Rng* rng, int x0, int z0, int w, int l) {
	int base = 0;
	for(int z = z0; z < z0 + l; z++)
		for(int x = x0; x < x0 + w; x++)
			base = std::max(base, h_at(x, z));
	int walls = rng->range(5, 8);
	uint32_t wall_color = rng->next() % 2 ? rgb(176, 84, 60) : rgb(200, 190, 160);
	uint32_t roof_color = rng->next() % 2 ? rgb(90, 60, 50) : rgb(70, 80, 100);
	// The doorway is two blocks wide; these limits leave at least two wall columns on either side
	// of it.
	int door = rng->range(2, w - 4);

	// Foundation down to the terrain, so the house never floats on a slope.
	for(int z = z0; z < z0 + l; z++)
		for(int x = x0; x < x0 + w; x++)
			for(int y = h_at(x, z); y <= base; y++)
				map_set(x, y, z, jitter(rgb(120, 120, 116), 4, (uint32_t)x, (uint32_t)y, (uint32_t)z));

	for(int y = base + 1; y <= base + walls; y++)
		for(int z = z0; z < z0 + l; z++)
			for(int x = x0; x < x0 + w; x++) {
				bool edge = x == x0 || x == x0 + w - 1 || z == z0 || z == z0 + l - 1;
				bool doorway = z == z0 && (x == x0 + door || x == x0 + door + 1) && y <= base + 3;
				// Windows sit in the third wall layer. The last condition holds when exactly one
				// of the two wall directions applies, which keeps the corners solid. In the z0
				// wall of a house 9 wide the candidates are x offsets 1, 4 and 7, less the
				// doorway.
				bool window = y == base + 3 && edge && !doorway && ((x - x0) % 3 == 1 || (z - z0) % 3 == 1) &&
				              !(x == x0 || x == x0 + w - 1) != !(z == z0 || z == z0 + l - 1);
				if(edge && !doorway && !window)
					map_set(x, y, z, jitter(wall_color, 6, (uint32_t)x, (uint32_t)y, (uint32_t)z));
				else
					map_set(x, y, z, AIR);
			}
	// The roof reaches one block past the walls: an overhang all around.
	int roof = base + walls + 1;
	for(int z = z0 - 1; z <= z0 + l; z++)
		for(int x = x0 - 1; x <= x0 + w; x++) {
			map_set(x, roof, z, jitter(roof_color, 5, (uint32_t)x, (uint32_t)roof, (uint32_t)z));
			if(x > x0 && x < x0 + w - 1 && z > z0 && z < z0 + l - 1)
				map_set(x, roof + 1, z, jitter(roof_color, 5, (uint32_t)x, (uint32_t)roof + 1, (uint32_t)z));
		}
	claim(x0 - 3, z0 - 3, w + 6, l + 6);
}

static void build_houses(Rng* rng) {
	int built = 0;
	// The attempt limit ends the search on maps with few level sites, so there may be fewer than
	// six houses.
	for(int attempt = 0; attempt < 4000 && built < 6; attempt++) {
		int w = rng->range(8, 14), l = rng->range(8, 12);
		int x0 = rng->range(4, W - w - 4), z0 = rng->range(4, D - l - 4);
		if(!is_free(x0 - 3, z0 - 3, w + 6, l + 6))
			continue;
		int lo = 99, hi = 0;
		for(int z = z0; z < z0 + l; z++)
			for(int x = x0; x < x0 + w; x++) {
				lo = std::min(lo, h_at(x, z));
				hi = std::max(hi, h_at(x, z));
			}
		// Refuses beaches and water, ground that varies by more than 3 blocks, and high hills.
		if(lo < 4 || hi - lo > 3 || hi > 36)
			continue;
		build_house(rng, x0, z0, w, l);
		built++;
	}
}

static void build_tree(Rng* rng, int x, int z) {
	int ground = h_at(x, z);
	int trunk = rng->range(4, 7);
	int radius = rng->range(2, 3);
	for(int y = ground + 1; y <= ground + trunk; y++)
		map_set(x, y, z, jitter(rgb(96, 66, 40), 6, (uint32_t)x, (uint32_t)y, (uint32_t)z));
	int cy = ground + trunk;
	uint32_t leaves = rng->next() % 3 ? rgb(46, 110, 40) : rgb(70, 124, 44);
	for(int dy = -radius; dy <= radius + 1; dy++)
		for(int dz = -radius; dz <= radius; dz++)
			for(int dx = -radius; dx <= radius; dx++) {
				// The extra 1 rounds the crown: at radius 2 the limit is 5, so an offset of (2, 1,
				// 0) gets a leaf and (2, 1, 1) does not.
				if(dx * dx + dy * dy + dz * dz > radius * radius + 1)
					continue;
				// Keeps the leaves from replacing the trunk.
				if(dx == 0 && dz == 0 && dy <= 0)
					continue;
				// About one leaf in eight is left out, by position, for a ragged crown.
				if(unit((uint32_t)(x + dx), (uint32_t)(cy + dy), (uint32_t)(z + dz)) < 0.12)
					continue;
				double shade = 0.85 + 0.05 * dy;
				map_set(x + dx, cy + dy, z + dz,
				        jitter(scale(leaves, shade), 8, (uint32_t)(x + dx), (uint32_t)(cy + dy), (uint32_t)(z + dz)));
			}
}

static void build_trees(Rng* rng) {
	int planted = 0;
	for(int attempt = 0; attempt < 20000 && planted < 320; attempt++) {
		int x = rng->range(4, W - 5), z = rng->range(4, D - 5);
		int h = h_at(x, z);
		if(h < 4 || h > 34 || !is_free(x - 3, z - 3, 7, 7))
			continue;
		if(abs(h_at(x + 1, z) - h_at(x - 1, z)) > 2 || abs(h_at(x, z + 1) - h_at(x, z - 1)) > 2)
			continue;
		build_tree(rng, x, z);
		// The claim is smaller than the 7 x 7 area tested above, so crowns may touch, while two
		// trunks stay at least 6 columns apart along x or z.
		claim(x - 2, z - 2, 5, 5);
		planted++;
	}
}

static void carve_sphere(int cx, int cy, int cz, int r) {
	// Never carves layers 0 and 1, so a cave cannot open the bottom of the map.
	for(int y = std::max(cy - r, 2); y <= cy + r; y++)
		for(int z = cz - r; z <= cz + r; z++)
			for(int x = cx - r; x <= cx + r; x++)
				if((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r)
					map_set(x, y, z, AIR);
}

// A tunnel from the side of the highest hill to a chamber under its top.
static void build_cave(Rng* rng) {
	int best = 0, px = 0, pz = 0;
	for(int z = 40; z < D - 40; z += 4)
		for(int x = 40; x < W - 40; x += 4)
			if(h_at(x, z) > best && is_free(x - 30, z - 30, 60, 60)) {
				best = h_at(x, z);
				px = x;
				pz = z;
			}
	if(best < 16)
		return;
	double angle = rng->next() % 360 * TAU / 360;
	double dx = cos(angle), dz = sin(angle);
	int sx = px, sz = pz;
	// Walks downhill from the summit in a random direction and keeps the last point that is still
	// at least half as high; the tunnel starts there.
	for(int step = 0; step < 80; step++) {
		int x = px + (int)(dx * step), z = pz + (int)(dz * step);
		if(h_at(x, z) < best / 2)
			break;
		sx = x;
		sz = z;
	}
	int floor_y = std::max(h_at(sx, sz) - 3, 3);
	int steps = (int)hypot(px - sx, pz - sz);
	for(int i = 0; i <= steps; i++) {
		double t = steps ? (double)i / steps : 0;
		int x = (int)(sx + (px - sx) * t), z = (int)(sz + (pz - sz) * t);
		int y = floor_y + (int)(2 * sin(t * 5));
		// The sphere reaches up to y + 3, so it is carved only where that stays under the surface.
		// The first four steps are exempt, because they open the mouth.
		if(y + 3 < h_at(x, z) || i < 4)
			carve_sphere(x, y + 1, z, 2);
	}
	// The chamber has radius 5, so its roof ends at best - 1 at the highest and the summit block
	// stays in place.
	int chamber_y = std::min(floor_y + 3, best - 6);
	carve_sphere(px, chamber_y, pz, 5);
	// Keeps houses and trees off the hollow ground; this works because the cave is built before
	// them.
	claim(px - 30, pz - 30, 60, 60);
}

static const char USAGE[] = "usage: mapgen <out.vxl> [seed]\n";

int main(int argc, char** argv) {
	for(int i = 1; i < argc; i++)
		if(!strcmp(argv[i], "--help")) {
			fputs(USAGE, stdout);
			return 0;
		}
	// A flag is never taken for a file name.
	bool flag = false;
	for(int i = 1; i < argc; i++)
		flag = flag || argv[i][0] == '-';
	if(argc < 2 || argc > 3 || flag) {
		fputs(USAGE, stderr);
		return 1;
	}
	seed_value = DEFAULT_SEED;
	if(argc == 3) {
		char* end = nullptr;
		errno = 0;
		unsigned long value = strtoul(argv[2], &end, 10);
		// Refuses an empty text, trailing characters such as in 12x, and values beyond 32 bits,
		// also where unsigned long is wider.
		if(errno || !*argv[2] || *end || value > 0xFFFFFFFFul) {
			fprintf(stderr, "mapgen: seed must be a number from 0 to 4294967295\n");
			return 1;
		}
		seed_value = (uint32_t)value;
	}

	map_alloc();
	used.assign((size_t)W * D, 0);
	Rng rng{(uint64_t)seed_value * 0x9E3779B97F4A7C15ull + 1};

	// The heights come first because every later step reads them. The features draw from one
	// generator, so reordering them, or adding a draw to one, changes all that follow for the same
	// seed.
	make_heights();
	fill_terrain();
	build_cave(&rng);
	build_bridge(&rng);
	build_houses(&rng);
	build_trees(&rng);

	size_t length = 0;
	uint8_t* image = vxl_encode(map_voxels, &length);
	FILE* out = fopen(argv[1], "wb");
	if(!out) {
		fprintf(stderr, "mapgen: cannot write %s: %s\n", argv[1], strerror(errno));
		free(image);
		return 1;
	}
	bool ok = fwrite(image, 1, length, out) == length;
	// fclose runs even after a short write, and its result counts, since buffered data may fail
	// only when it is flushed.
	ok = fclose(out) == 0 && ok;
	free(image);
	if(!ok) {
		fprintf(stderr, "mapgen: writing %s failed\n", argv[1]);
		return 1;
	}
	return 0;
}
