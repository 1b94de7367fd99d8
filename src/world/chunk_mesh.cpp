// The two meshers. Each copies the chunk and the border it needs into a local
// block (one column at a time, under that column's shared lock) and meshes
// from the copy, so it never holds a lock while it works and sees one
// consistent version of every column.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <shared_mutex>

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

struct ChunkCells {
	int chunk_x, chunk_z;
	uint32_t cells[COPY_DEPTH][COPY_WIDTH][HEIGHT];

	// lx -1 … 16, lz -9 … 16, y 0 … 63; neighbours across the map edge wrap.
	uint32_t at(int lx, int y, int lz) const {
		return cells[lz + SUN_REACH][lx + 1][y];
	}
};

enum { FACE_NEG_Z, FACE_POS_Z, FACE_NEG_X, FACE_POS_X, FACE_TOP, FACE_BOTTOM, FACE_COUNT };

// Corners are unit offsets, counter-clockwise seen from outside the block; a
// greedy quad scales them by its extent on each axis.
const struct {
	int dx, dy, dz;
	float naive_factor;
	float greedy_factor;
	int corners[4][3];
} faces[FACE_COUNT] = {
    {0, 0, -1, 0.875f, 0.7f, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {0, 0, 1, 0.625f, 0.6f, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
    {-1, 0, 0, 0.75f, 0.9f, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {1, 0, 0, 0.75f, 0.8f, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    {0, 1, 0, 1.0f, 1.0f, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
    {0, -1, 0, 0.5f, 0.5f, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
};

void free_cells(ChunkCells* cells) {
	free(cells);
}
using CellsPtr = std::unique_ptr<ChunkCells, decltype(&free_cells)>;

CellsPtr copy_cells(const ChunkWorker* worker, const char* function) {
	CellsPtr copy((ChunkCells*)malloc(sizeof(ChunkCells)), free_cells);
	if(!copy)
		log_allocation_failed(function, __LINE__);
	copy->chunk_x = worker->chunk_x;
	copy->chunk_z = worker->chunk_z;
	const size_t layer = (size_t)map_extent_x * map_extent_z;
	for(int lz = -SUN_REACH; lz <= CHUNK_WIDTH; lz++) {
		int z = (worker->chunk_z + lz + map_extent_z) % map_extent_z;
		for(int lx = -1; lx <= CHUNK_WIDTH; lx++) {
			int x = (worker->chunk_x + lx + map_extent_x) % map_extent_x;
			uint32_t* column = copy->cells[lz + SUN_REACH][lx + 1];
			const uint32_t* source = map_voxels + x + (size_t)z * map_extent_x;
			std::shared_lock<std::shared_mutex> lock(map_column_locks[x + z * map_extent_x]);
			for(int y = 0; y < HEIGHT; y++)
				column[y] = source[y * layer];
		}
	}
	return copy;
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

bool exposed(const ChunkCells& c, int face, int lx, int y, int lz) {
	switch(face) {
		case FACE_TOP: return y == HEIGHT - 1 || c.at(lx, y + 1, lz) == AIR;
		case FACE_BOTTOM: return y > 0 && c.at(lx, y - 1, lz) == AIR;
		default: return c.at(lx + faces[face].dx, y, lz + faces[face].dz) == AIR;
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
	CellsPtr copy = copy_cells(worker, "chunk_generate_naive");
	const ChunkCells& c = *copy;
	static constexpr int unit[3] = {1, 1, 1};
	int quads = 0;
	worker->max_height = 1;
	for(int lz = 0; lz < CHUNK_WIDTH; lz++)
		for(int lx = 0; lx < CHUNK_WIDTH; lx++)
			for(int y = 0; y < HEIGHT; y++) {
				uint32_t cell = c.at(lx, y, lz);
				if(cell == AIR)
					continue;
				if(y + 1 > worker->max_height)
					worker->max_height = y + 1;
				float sun = sun_factor(c, lx, y, lz);
				const float base[3] = {
				    (float)scaled((float)(cell & 0xFF), sun),
				    (float)scaled((float)((cell >> 8) & 0xFF), sun),
				    (float)scaled((float)((cell >> 16) & 0xFF), sun),
				};
				for(int face = 0; face < FACE_COUNT; face++) {
					if(!exposed(c, face, lx, y, lz))
						continue;
					if(quads == worker->quad_capacity)
						reserve_quads(worker, worker->quad_capacity + 512, "chunk_generate_naive");
					float factor = faces[face].naive_factor;
					const uint8_t rgb[3] = {scaled(base[0], factor), scaled(base[1], factor), scaled(base[2], factor)};
					append_quad(worker, quads++, face, c.chunk_x + lx, y, c.chunk_z + lz, unit, rgb);
				}
			}
	worker->vertex_count = quads * 4;
}

namespace {

// One direction of greedy merging. A pass walks slices of the chunk; in a
// slice, grid position (p, q) maps to a cell, and rectangles grow first along
// q (upward for the side faces) or first along p (toward +x for the top and
// bottom), then along the other.
struct GreedyPass {
	int face_pair[2];
	int slices, p_size, q_size;
	bool q_first;
	// slice, p, q -> lx, y, lz and the extents along p and q -> x, y, z sizes
	void (*cell)(int s, int p, int q, int out[3]);
	void (*size)(int along_p, int along_q, int out[3]);
};

const GreedyPass greedy_passes[3] = {
    {{FACE_NEG_Z, FACE_POS_Z},
     CHUNK_WIDTH,
     CHUNK_WIDTH,
     HEIGHT,
     true,
     [](int s, int p, int q, int out[3]) { out[0] = p, out[1] = q, out[2] = s; },
     [](int ep, int eq, int out[3]) { out[0] = ep, out[1] = eq, out[2] = 1; }},
    {{FACE_NEG_X, FACE_POS_X},
     CHUNK_WIDTH,
     CHUNK_WIDTH,
     HEIGHT,
     true,
     [](int s, int p, int q, int out[3]) { out[0] = s, out[1] = q, out[2] = p; },
     [](int ep, int eq, int out[3]) { out[0] = 1, out[1] = eq, out[2] = ep; }},
    {{FACE_TOP, FACE_BOTTOM},
     HEIGHT,
     CHUNK_WIDTH,
     CHUNK_WIDTH,
     false,
     [](int s, int p, int q, int out[3]) { out[0] = p, out[1] = s, out[2] = q; },
     [](int ep, int eq, int out[3]) { out[0] = ep, out[1] = 1, out[2] = eq; }},
};

int greedy_run(const ChunkCells& c, ChunkWorker* worker, const GreedyPass& pass, int quads) {
	// Faces already covered by a rectangle, per face of the pair; the largest
	// slice is 16 x 64.
	static_assert(CHUNK_WIDTH * HEIGHT >= CHUNK_WIDTH * CHUNK_WIDTH);
	bool masks[2][CHUNK_WIDTH][HEIGHT];
	for(int s = 0; s < pass.slices; s++) {
		memset(masks, 0, sizeof(masks));
		for(int p = 0; p < pass.p_size; p++)
			for(int q = 0; q < pass.q_size; q++)
				for(int pair = 0; pair < 2; pair++) {
					int face = pass.face_pair[pair];
					int start[3];
					pass.cell(s, p, q, start);
					uint32_t color = c.at(start[0], start[1], start[2]);
					if(color == AIR || masks[pair][p][q] || !exposed(c, face, start[0], start[1], start[2]))
						continue;
					auto matches = [&](int pp, int qq) {
						if(masks[pair][pp][qq])
							return false;
						int at[3];
						pass.cell(s, pp, qq, at);
						return c.at(at[0], at[1], at[2]) == color && exposed(c, face, at[0], at[1], at[2]);
					};
					int ep = 1, eq = 1;
					if(pass.q_first) {
						while(q + eq < pass.q_size && matches(p, q + eq))
							eq++;
						for(bool grow = true; grow && p + ep < pass.p_size;) {
							for(int k = 0; k < eq && grow; k++)
								grow = matches(p + ep, q + k);
							if(grow)
								ep++;
						}
					} else {
						while(p + ep < pass.p_size && matches(p + ep, q))
							ep++;
						for(bool grow = true; grow && q + eq < pass.q_size;) {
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
					pass.size(ep, eq, size);
					float factor = faces[face].greedy_factor;
					const uint8_t rgb[3] = {
					    scaled((float)(color & 0xFF), factor),
					    scaled((float)((color >> 8) & 0xFF), factor),
					    scaled((float)((color >> 16) & 0xFF), factor),
					};
					append_quad(worker, quads++, face, c.chunk_x + start[0], start[1], c.chunk_z + start[2], size, rgb);
				}
	}
	return quads;
}

} // namespace

void chunk_generate_greedy(ChunkWorker* worker) {
	CellsPtr copy = copy_cells(worker, "chunk_generate_greedy");
	const ChunkCells& c = *copy;

	// Every merged quad covers at least one exposed face, so their count
	// bounds the quads.
	int bound = 0;
	worker->max_height = 1;
	for(int lz = 0; lz < CHUNK_WIDTH; lz++)
		for(int lx = 0; lx < CHUNK_WIDTH; lx++)
			for(int y = 0; y < HEIGHT; y++) {
				if(c.at(lx, y, lz) == AIR)
					continue;
				if(y + 1 > worker->max_height)
					worker->max_height = y + 1;
				for(int face = 0; face < FACE_COUNT; face++)
					bound += exposed(c, face, lx, y, lz);
			}
	if(bound > worker->quad_capacity)
		reserve_quads(worker, bound, "chunk_generate_greedy");

	int quads = 0;
	for(const GreedyPass& pass : greedy_passes)
		quads = greedy_run(c, worker, pass, quads);
	worker->vertex_count = quads * 4;
}
