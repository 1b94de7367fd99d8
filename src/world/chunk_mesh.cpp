// The two meshers. Each copies the chunk and the border it needs into a local
// block and meshes from the copy, so it holds no lock while it works and sees
// one consistent version of every column. The copy goes one row of columns at
// a time, under those columns' shared locks, layer by layer: the cells of one
// column lie a whole layer (1 MiB) apart, the cells of one row side by side.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <shared_mutex>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/log.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr int HEIGHT = map_extent_y;
// Sunlight looks at up to nine cells up and toward -z.
constexpr int SUN_REACH = 9;
// The copy: one column of border on both x sides and at +z, SUN_REACH rows
// toward -z.
constexpr int COPY_WIDTH = CHUNK_WIDTH + 2;
constexpr int COPY_DEPTH = CHUNK_WIDTH + 1 + SUN_REACH;
// How far ahead the copy asks for the next layers' cells.
constexpr int PREFETCH_LAYERS = 6;

struct ChunkCells {
	int chunk_x, chunk_z;
	uint32_t cells[COPY_DEPTH][HEIGHT][COPY_WIDTH];
	// Bit lx + 1 set: cell (lx, y, lz) is solid, lx -1 … 16, for the copied rows.
	uint32_t solid[COPY_DEPTH][HEIGHT];
	// Bit y set: the column's cell at y has an exposed face.
	uint64_t columns[CHUNK_WIDTH][CHUNK_WIDTH];
	// Bit f set: face f of the chunk's cell is exposed (solid cells only).
	uint8_t exposed[CHUNK_WIDTH][HEIGHT][CHUNK_WIDTH];
	int exposed_count; // set bits, an upper bound of the quads
	int max_height;    // highest solid y + 1, at least 1

	// lx -1 … 16, lz -9 … 16, y 0 … 63; neighbours across the map edge wrap.
	uint32_t at(int lx, int y, int lz) const {
		return cells[lz + SUN_REACH][y][lx + 1];
	}
	bool is_exposed(int face, int lx, int y, int lz) const {
		return exposed[lz][y][lx] >> face & 1;
	}
};

enum { FACE_NEG_Z, FACE_POS_Z, FACE_NEG_X, FACE_POS_X, FACE_TOP, FACE_BOTTOM, FACE_COUNT };

// In the order faces are emitted. Corners are unit offsets, counter-clockwise
// seen from outside the block; a greedy quad scales them by its extent on
// each axis.
const struct {
	float naive_factor;
	float greedy_factor;
	int corners[4][3];
} faces[FACE_COUNT] = {
    {0.875f, 0.7f, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, // -z
    {0.625f, 0.6f, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}}, // +z
    {0.75f, 0.9f, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},  // -x
    {0.75f, 0.8f, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},  // +x
    {1.0f, 1.0f, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},   // top
    {0.5f, 0.5f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},   // bottom
};

void find_faces(ChunkCells* c);

// Bit i set for each of the COPY_WIDTH cells that is solid.
inline uint32_t solid_mask(const uint32_t* row) {
	uint32_t mask = 0;
#ifdef __SSE2__
	const __m128i air = _mm_set1_epi32((int)AIR);
	for(int i = 0; i < 4; i++) {
		__m128i four = _mm_loadu_si128((const __m128i*)(row + 1 + i * 4));
		mask |= (uint32_t)_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(four, air))) << (1 + i * 4);
	}
	mask |= (uint32_t)(row[0] == AIR) | (uint32_t)(row[COPY_WIDTH - 1] == AIR) << (COPY_WIDTH - 1);
	return ~mask & ((1u << COPY_WIDTH) - 1);
#else
	for(int i = 0; i < COPY_WIDTH; i++)
		mask |= (uint32_t)(row[i] != AIR) << i;
	return mask;
#endif
}

void free_cells(ChunkCells* cells) {
	free(cells);
}
using CellsPtr = std::unique_ptr<ChunkCells, decltype(&free_cells)>;

// The copy is reused for every chunk a thread meshes: allocating it afresh
// each time costs page faults that all threads queue for.
const ChunkCells& copy_cells(const ChunkWorker* worker, bool sunlight, const char* function) {
	thread_local CellsPtr copy(nullptr, free_cells);
	if(!copy) {
		copy.reset((ChunkCells*)malloc(sizeof(ChunkCells)));
		if(!copy)
			log_allocation_failed(function, __LINE__);
	}
	copy->chunk_x = worker->chunk_x;
	copy->chunk_z = worker->chunk_z;
	const size_t layer = (size_t)map_extent_x * map_extent_z;
	int xs[COPY_WIDTH];
	for(int lx = -1; lx <= CHUNK_WIDTH; lx++)
		xs[lx + 1] = (worker->chunk_x + lx + map_extent_x) % map_extent_x;
	// Locks are taken in ascending column order, as the map loader takes them
	// all, so that holding several at once cannot deadlock.
	int lock_order[COPY_WIDTH];
	memcpy(lock_order, xs, sizeof(xs));
	std::sort(lock_order, lock_order + COPY_WIDTH);
	int own_columns[CHUNK_WIDTH];
	for(int lx = 0; lx < CHUNK_WIDTH; lx++)
		own_columns[lx] = worker->chunk_x + lx;
	// Rows outside the chunk are read only where they are looked at: the
	// chunk's own 16 columns (their faces toward the chunk, and sunlight, which
	// only the naive mesher uses and which does not wrap past the -z edge).
	// Memory traffic, not arithmetic, is what meshing costs.
	const int first_row = sunlight ? std::max(-SUN_REACH, -worker->chunk_z - 1) : -1;
	for(int lz = first_row; lz <= CHUNK_WIDTH; lz++) {
		int z = (worker->chunk_z + lz + map_extent_z) % map_extent_z;
		bool borders = lz >= 0 && lz < CHUNK_WIDTH;
		RwLock* row_locks = map_column_locks + (size_t)z * map_extent_x;
		// Both lists ascend; the chunk's own columns are a part of the other.
		const int* columns = borders ? lock_order : own_columns;
		const int column_count = borders ? COPY_WIDTH : CHUNK_WIDTH;
		for(int i = 0; i < column_count; i++)
			row_locks[columns[i]].lock_shared();
		const uint32_t* row = map_voxels + (size_t)z * map_extent_x;
		for(int y = 0; y < HEIGHT; y++) {
			uint32_t* out = copy->cells[lz + SUN_REACH][y];
			const uint32_t* in = row + y * layer;
			// The layers lie a mebibyte apart, too far for the hardware to guess:
			// ask for a few layers ahead so that their misses overlap.
			if(y + PREFETCH_LAYERS < HEIGHT) {
				const uint32_t* ahead = in + PREFETCH_LAYERS * layer;
				__builtin_prefetch(ahead + worker->chunk_x);
				if(borders) {
					__builtin_prefetch(ahead + xs[0]);
					__builtin_prefetch(ahead + xs[COPY_WIDTH - 1]);
				}
			}
			out[0] = borders ? in[xs[0]] : AIR;
			memcpy(out + 1, in + worker->chunk_x, CHUNK_WIDTH * sizeof(uint32_t));
			out[COPY_WIDTH - 1] = borders ? in[xs[COPY_WIDTH - 1]] : AIR;
			copy->solid[lz + SUN_REACH][y] = solid_mask(out);
		}
		for(int i = 0; i < column_count; i++)
			row_locks[columns[i]].unlock_shared();
	}
	find_faces(copy.get());
	return *copy;
}

// The same weights as map_sun_factor: nine cells on the diagonal (y + k,
// z - k), weights 18, 16, … 2. That diagonal does not wrap: cells beyond the
// map's -z edge or its top count as empty.
float sun_factor(const ChunkCells& c, int lx, int y, int lz) {
	int light = 127;
	for(int k = 1, weight = 18; k <= SUN_REACH; k++, weight -= 2) {
		if(y + k >= HEIGHT)
			break;
		if(c.chunk_z + lz - k >= 0 && c.at(lx, y + k, lz - k) != AIR)
			light -= weight;
	}
	return light / 127.0f;
}

// Set bits of a 16-bit row. std::popcount is a library call on the baseline
// x86-64 target, which has no population-count instruction.
inline int row_bits(uint32_t v) {
	v = v - (v >> 1 & 0x5555);
	v = (v & 0x3333) + (v >> 2 & 0x3333);
	v = (v + (v >> 4)) & 0x0F0F;
	return (int)((v + (v >> 8)) & 0x1F);
}

// Exposure by the face rules: a side, top or bottom neighbour that is air;
// the top layer always shows its top, the bottom layer never its bottom. One
// row of 16 cells at a time, as bit masks.
void find_faces(ChunkCells* c) {
	constexpr uint32_t ROW = (1u << CHUNK_WIDTH) - 1;
	c->exposed_count = 0;
	c->max_height = 1;
	memset(c->exposed, 0, sizeof(c->exposed));
	memset(c->columns, 0, sizeof(c->columns));
	for(int lz = 0; lz < CHUNK_WIDTH; lz++) {
		const uint32_t* here = c->solid[lz + SUN_REACH];
		const uint32_t* before = c->solid[lz + SUN_REACH - 1];
		const uint32_t* after = c->solid[lz + SUN_REACH + 1];
		for(int y = 0; y < HEIGHT; y++) {
			uint32_t row = here[y] >> 1 & ROW;
			if(!row)
				continue;
			c->max_height = std::max(c->max_height, y + 1);
			uint32_t face[FACE_COUNT];
			face[FACE_NEG_Z] = row & ~(before[y] >> 1);
			face[FACE_POS_Z] = row & ~(after[y] >> 1);
			face[FACE_NEG_X] = row & ~here[y];
			face[FACE_POS_X] = row & ~(here[y] >> 2);
			face[FACE_TOP] = y == HEIGHT - 1 ? row : row & ~(here[y + 1] >> 1);
			face[FACE_BOTTOM] = y == 0 ? 0 : row & ~(here[y - 1] >> 1);
			uint32_t any = 0;
			for(int f = 0; f < FACE_COUNT; f++) {
				c->exposed_count += row_bits(face[f] & ROW);
				any |= face[f];
			}
			for(uint32_t left = any & ROW; left; left &= left - 1) {
				int lx = std::countr_zero(left);
				unsigned bits = 0;
				for(int f = 0; f < FACE_COUNT; f++)
					bits |= (face[f] >> lx & 1) << f;
				c->exposed[lz][y][lx] = (uint8_t)bits;
				c->columns[lz][lx] |= 1ull << y;
			}
		}
	}
}

uint8_t scaled(float channel, float factor) {
	return (uint8_t)(channel * factor + 0.5f);
}

// Appends one quad; the arrays must have room for it.
void append_quad(ChunkWorker* worker, int quad, int face, int x, int y, int z, const int size[3],
                 const uint8_t rgb[3]) {
	int16_t* position = worker->vertices + quad * 12;
	uint8_t* color = worker->colors + quad * 12;
	for(int v = 0; v < 4; v++) {
		const int* corner = faces[face].corners[v];
		position[v * 3 + 0] = (int16_t)(x + corner[0] * size[0]);
		position[v * 3 + 1] = (int16_t)(y + corner[1] * size[1]);
		position[v * 3 + 2] = (int16_t)(z + corner[2] * size[2]);
		memcpy(color + v * 3, rgb, 3);
	}
}

void reserve_quads(ChunkWorker* worker, int quads, const char* function) {
	// An air chunk still gets arrays: realloc to zero bytes may answer null.
	quads = std::max(quads, 1);
	int16_t* vertices = (int16_t*)realloc(worker->vertices, (size_t)quads * 12 * sizeof(int16_t));
	if(!vertices)
		log_allocation_failed(function, __LINE__);
	worker->vertices = vertices;
	uint8_t* colors = (uint8_t*)realloc(worker->colors, (size_t)quads * 12);
	if(!colors)
		log_allocation_failed(function, __LINE__);
	worker->colors = colors;
	worker->quad_capacity = quads;
}

} // namespace

void chunk_generate_naive(ChunkWorker* worker) {
	const ChunkCells& c = copy_cells(worker, true, "chunk_generate_naive");
	static constexpr int unit[3] = {1, 1, 1};
	// One quad per exposed face: the count is known before the first one.
	if(c.exposed_count > worker->quad_capacity || !worker->vertices)
		reserve_quads(worker, c.exposed_count, "chunk_generate_naive");
	int quads = 0;
	for(int lz = 0; lz < CHUNK_WIDTH; lz++)
		for(int lx = 0; lx < CHUNK_WIDTH; lx++)
			for(uint64_t left = c.columns[lz][lx]; left; left &= left - 1) {
				int y = std::countr_zero(left);
				unsigned bits = c.exposed[lz][y][lx];
				uint32_t cell = c.at(lx, y, lz);
				float sun = sun_factor(c, lx, y, lz);
				const float base[3] = {
				    (float)scaled((float)(cell & 0xFF), sun),
				    (float)scaled((float)((cell >> 8) & 0xFF), sun),
				    (float)scaled((float)((cell >> 16) & 0xFF), sun),
				};
				for(int face = 0; face < FACE_COUNT; face++) {
					if(!(bits >> face & 1))
						continue;
					float factor = faces[face].naive_factor;
					const uint8_t rgb[3] = {scaled(base[0], factor), scaled(base[1], factor), scaled(base[2], factor)};
					append_quad(worker, quads++, face, c.chunk_x + lx, y, c.chunk_z + lz, unit, rgb);
				}
			}
	worker->max_height = c.max_height;
	worker->vertex_count = quads * 4;
}

namespace {

// One direction of greedy merging. A pass walks slices of the chunk; in a
// slice, grid position (p, q) maps to a cell, and rectangles grow first along
// q (upward for the side faces) or first along p (toward +x for the top and
// bottom), then along the other.
enum { PASS_Z, PASS_X, PASS_Y };

template <int PASS> struct GreedyPass {
	static constexpr int face_pair[2] = {PASS == PASS_Z   ? FACE_NEG_Z
	                                     : PASS == PASS_X ? FACE_NEG_X
	                                                      : FACE_TOP,
	                                     PASS == PASS_Z   ? FACE_POS_Z
	                                     : PASS == PASS_X ? FACE_POS_X
	                                                      : FACE_BOTTOM};
	static constexpr int slices = PASS == PASS_Y ? HEIGHT : CHUNK_WIDTH;
	static constexpr int p_size = CHUNK_WIDTH;
	static constexpr int q_size = PASS == PASS_Y ? CHUNK_WIDTH : HEIGHT;
	static constexpr bool q_first = PASS != PASS_Y;

	// slice, p, q -> lx, y, lz
	static void cell(int s, int p, int q, int out[3]) {
		if constexpr(PASS == PASS_Z)
			out[0] = p, out[1] = q, out[2] = s;
		else if constexpr(PASS == PASS_X)
			out[0] = s, out[1] = q, out[2] = p;
		else
			out[0] = p, out[1] = s, out[2] = q;
	}
	// extents along p and q -> sizes along x, y, z
	static void size(int ep, int eq, int out[3]) {
		if constexpr(PASS == PASS_Z)
			out[0] = ep, out[1] = eq, out[2] = 1;
		else if constexpr(PASS == PASS_X)
			out[0] = 1, out[1] = eq, out[2] = ep;
		else
			out[0] = ep, out[1] = 1, out[2] = eq;
	}
};

template <int PASS> int greedy_run(const ChunkCells& c, ChunkWorker* worker, int quads) {
	using Pass = GreedyPass<PASS>;
	// Faces already covered by a rectangle, per face of the pair.
	bool masks[2][Pass::p_size][Pass::q_size];
	// Nothing lies above the highest block: y stops there.
	const int slices = PASS == PASS_Y ? c.max_height : Pass::slices;
	const int q_size = PASS == PASS_Y ? Pass::q_size : c.max_height;
	const unsigned pair_bits = 1u << Pass::face_pair[0] | 1u << Pass::face_pair[1];
	for(int s = 0; s < slices; s++) {
		memset(masks, 0, sizeof(masks));
		for(int p = 0; p < Pass::p_size; p++)
			for(int q = 0; q < q_size; q++) {
				int start[3];
				Pass::cell(s, p, q, start);
				if(!(c.exposed[start[2]][start[1]][start[0]] & pair_bits))
					continue;
				for(int pair = 0; pair < 2; pair++) {
					int face = Pass::face_pair[pair];
					if(masks[pair][p][q] || !c.is_exposed(face, start[0], start[1], start[2]))
						continue;
					uint32_t color = c.at(start[0], start[1], start[2]);
					auto matches = [&](int pp, int qq) {
						if(masks[pair][pp][qq])
							return false;
						int at[3];
						Pass::cell(s, pp, qq, at);
						return c.is_exposed(face, at[0], at[1], at[2]) && c.at(at[0], at[1], at[2]) == color;
					};
					int ep = 1, eq = 1;
					if(Pass::q_first) {
						while(q + eq < q_size && matches(p, q + eq))
							eq++;
						for(bool grow = true; grow && p + ep < Pass::p_size;) {
							for(int k = 0; k < eq && grow; k++)
								grow = matches(p + ep, q + k);
							if(grow)
								ep++;
						}
					} else {
						while(p + ep < Pass::p_size && matches(p + ep, q))
							ep++;
						for(bool grow = true; grow && q + eq < q_size;) {
							for(int k = 0; k < ep && grow; k++)
								grow = matches(p + k, q + eq);
							if(grow)
								eq++;
						}
					}
					for(int i = 0; i < ep; i++)
						for(int k = 0; k < eq; k++)
							masks[pair][p + i][q + k] = true;
					int size[3];
					Pass::size(ep, eq, size);
					float factor = faces[face].greedy_factor;
					const uint8_t rgb[3] = {
					    scaled((float)(color & 0xFF), factor),
					    scaled((float)((color >> 8) & 0xFF), factor),
					    scaled((float)((color >> 16) & 0xFF), factor),
					};
					append_quad(worker, quads++, face, c.chunk_x + start[0], start[1], c.chunk_z + start[2], size, rgb);
				}
			}
	}
	return quads;
}

} // namespace

void chunk_generate_greedy(ChunkWorker* worker) {
	const ChunkCells& c = copy_cells(worker, false, "chunk_generate_greedy");

	// Every merged quad covers at least one exposed face, so their count
	// bounds the quads.
	if(c.exposed_count > worker->quad_capacity || !worker->vertices)
		reserve_quads(worker, c.exposed_count, "chunk_generate_greedy");
	worker->max_height = c.max_height;

	int quads = greedy_run<PASS_Z>(c, worker, 0);
	quads = greedy_run<PASS_X>(c, worker, quads);
	quads = greedy_run<PASS_Y>(c, worker, quads);
	worker->vertex_count = quads * 4;
}
