// Helpers for the chunk tests: an empty map, meshing one chunk on the test's
// thread, reading quads back by face and cell, and the generated map.
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/file.h"
#include "process_util.h"
#include "test_util.h"
#include "world/chunk.h"
#include "world/map.h"

inline void clear_map(void) {
	map_alloc();
	memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
	chunk_forget_jobs();
}

inline void put_block(int x, int y, int z, uint32_t color) {
	map_voxels[x + (size_t)map_extent_x * (z + (size_t)y * map_extent_z)] = color;
}

struct Quad {
	int v[4][3];
	int rgb[3];
};

// A worker driven by the test itself; frees its arrays at the end.
struct TestWorker {
	ChunkWorker w{};
	~TestWorker() {
		free(w.vertices);
		free(w.colors);
	}
	std::vector<Quad> mesh(int cx, int cz, bool greedy) {
		w.chunk = cz * CHUNKS_PER_SIDE + cx;
		w.chunk_x = cx * CHUNK_WIDTH;
		w.chunk_z = cz * CHUNK_WIDTH;
		if(greedy)
			chunk_generate_greedy(&w);
		else
			chunk_generate_naive(&w);
		std::vector<Quad> quads(w.vertex_count / 4);
		for(size_t q = 0; q < quads.size(); q++)
			for(int v = 0; v < 4; v++)
				for(int k = 0; k < 3; k++) {
					quads[q].v[v][k] = w.vertices[(q * 4 + v) * 3 + k];
					quads[q].rgb[k] = w.colors[(q * 4 + v) * 3 + k];
				}
		return quads;
	}
};

enum { NEG_Z, POS_Z, NEG_X, POS_X, TOP, BOTTOM };

// Which face a quad shows and the block rectangle behind it: the first cell
// and the extent on each axis (1 across the face). -1 when the corners fit no
// face of the cube in the right winding.
struct QuadShape {
	int face = -1;
	int cell[3] = {0, 0, 0};
	int size[3] = {0, 0, 0};
};

inline QuadShape quad_shape(const Quad& q) {
	// Unit corner patterns per face, counter-clockwise from outside.
	static const int corners[6][4][3] = {
	    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
	    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
	    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
	};
	static const int normal_axis[6] = {2, 2, 0, 0, 1, 1};
	static const bool positive[6] = {false, true, false, true, true, false};
	int lo[3], hi[3];
	for(int k = 0; k < 3; k++) {
		lo[k] = hi[k] = q.v[0][k];
		for(int v = 1; v < 4; v++) {
			lo[k] = std::min(lo[k], q.v[v][k]);
			hi[k] = std::max(hi[k], q.v[v][k]);
		}
	}
	QuadShape shape;
	for(int f = 0; f < 6; f++) {
		int n = normal_axis[f];
		if(lo[n] != hi[n])
			continue;
		bool fits = true;
		for(int v = 0; v < 4 && fits; v++)
			for(int k = 0; k < 3 && fits; k++)
				if(k != n)
					fits = q.v[v][k] == (corners[f][v][k] ? hi[k] : lo[k]);
		if(!fits)
			continue;
		shape.face = f;
		for(int k = 0; k < 3; k++) {
			shape.cell[k] = lo[k];
			shape.size[k] = k == n ? 1 : hi[k] - lo[k];
		}
		if(positive[f])
			shape.cell[n]--;
		break;
	}
	return shape;
}

// One key per unit face: face, x, y, z.
inline uint32_t face_key(int face, int x, int y, int z) {
	return (((uint32_t)face * 512 + (uint32_t)x) * 64 + (uint32_t)y) * 512 + (uint32_t)z;
}

// Generates the map with the map generator tool and decodes it into the map.
inline bool load_generated_map(void) {
	clear_map();
	TempDir dir;
	ProcessResult r = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	if(r.status != 0) {
		ADD_FAILURE() << "mapgen failed: " << r.output;
		return false;
	}
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load("map.vxl", &length);
	vxl_decode(data, length, map_voxels);
	free(data);
	return true;
}
