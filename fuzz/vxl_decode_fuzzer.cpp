// libFuzzer target for the map image decoder: every input is a VXL image as a
// server or a map file would hand it over. Beyond holding against any bytes,
// a decoded map must survive the round trip: its encoding decodes to the same
// solid cells with the same visible colours. Interior voxels are not stored in
// the format; both decodes fill them with the same earth colours, so they are
// compared too.
// With --write-corpus=DIR it writes the starting corpus instead and exits.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/log.h"
#include "fuzz_util.h"
#include "world/map.h"

namespace {

constexpr size_t MAP_CELLS = (size_t)map_extent_x * map_extent_y * map_extent_z;

uint32_t* first = nullptr;  // the input, decoded (the map's own cells)
uint32_t* second = nullptr; // its encoding, decoded

size_t cell_index(int x, int y, int z) {
	return (size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z);
}

// --- Starting corpus: small maps made with the encoder, cut after their first
// rows (a whole image is two megabytes; the decoder stops where the data
// does, which is a path of its own). ---

std::vector<uint8_t> encoded_prefix(uint32_t* cells, size_t keep) {
	size_t length = 0;
	uint8_t* image = vxl_encode(cells, &length);
	std::vector<uint8_t> out(image, image + (keep < length ? keep : length));
	free(image);
	return out;
}

void fill_ground(uint32_t* cells, int height) {
	for(int y = 0; y < map_extent_y; y++)
		for(int z = 0; z < map_extent_z; z++)
			for(int x = 0; x < map_extent_x; x++)
				cells[cell_index(x, y, z)] = y < height ? 0x205080u + (uint32_t)((x * 7 + z * 3 + y) & 31) : AIR;
}

int write_corpus(const char* dir) {
	std::unique_ptr<uint32_t[]> cells(new(std::nothrow) uint32_t[MAP_CELLS]);
	CHECK_ALLOCATION_ERROR(cells);
	uint32_t* c = cells.get();

	fill_ground(c, 4);
	if(!fuzz_write_input(dir, "flat_rows", encoded_prefix(c, 4096)))
		return 1;

	// Towers, an overhang with a hollow below it, a floating block, a bridge
	// over a trench and an empty column, all in the first rows.
	fill_ground(c, 6);
	for(int y = 6; y < 40; y++)
		c[cell_index(3, y, 0)] = 0x3030C0;
	for(int x = 8; x < 14; x++)
		for(int y = 12; y < 14; y++)
			c[cell_index(x, y, 1)] = 0x808080;
	c[cell_index(20, 30, 0)] = 0xFFFFFF;
	for(int y = 0; y < 6; y++)
		for(int x = 24; x < 30; x++)
			c[cell_index(x, y, 2)] = AIR;
	for(int x = 23; x < 31; x++)
		c[cell_index(x, 6, 2)] = 0x00A000;
	for(int y = 0; y < map_extent_y; y++)
		c[cell_index(40, y, 0)] = AIR;
	for(int y = 0; y < map_extent_y; y++)
		c[cell_index(41, y, 0)] = 0x102030 + (uint32_t)y;
	if(!fuzz_write_input(dir, "shapes_rows", encoded_prefix(c, 8192)))
		return 1;
	if(!fuzz_write_input(dir, "shapes_cut", encoded_prefix(c, 301)))
		return 1;

	// One column of alternating air and solid: the most spans a column has.
	fill_ground(c, 0);
	for(int y = 0; y < map_extent_y; y += 2)
		c[cell_index(0, y, 0)] = 0x0000FF + (uint32_t)y * 0x000400;
	if(!fuzz_write_input(dir, "striped_column", encoded_prefix(c, 2048)))
		return 1;
	return 0;
}

// Compares the two decodes cell by cell. Visible voxels keep their colour;
// interior ones come from the same earth fill; air stays air.
void check_same_cells(void) {
	if(memcmp(first, second, MAP_CELLS * sizeof(uint32_t)) == 0)
		return;
	for(int y = 0; y < map_extent_y; y++)
		for(int z = 0; z < map_extent_z; z++)
			for(int x = 0; x < map_extent_x; x++) {
				size_t i = cell_index(x, y, z);
				if(first[i] == second[i])
					continue;
				bool solid_first = first[i] != AIR, solid_second = second[i] != AIR;
				// A solid voxel whose colour the format did not keep must be
				// one no air touches (the encoder leaves those out).
				bool open = y == map_extent_y - 1 || first[cell_index(x, y + 1, z)] == AIR ||
				            (y > 0 && first[cell_index(x, y - 1, z)] == AIR) ||
				            (x > 0 && first[cell_index(x - 1, y, z)] == AIR) ||
				            (x < map_extent_x - 1 && first[cell_index(x + 1, y, z)] == AIR) ||
				            (z > 0 && first[cell_index(x, y, z - 1)] == AIR) ||
				            (z < map_extent_z - 1 && first[cell_index(x, y, z + 1)] == AIR);
				if(solid_first != solid_second || open) {
					fprintf(stderr, "cell (%i, %i, %i): %08X decoded, %08X after the round trip\n", x, y, z, first[i],
					        second[i]);
					abort();
				}
			}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	map_alloc(); // the cells and the column locks the decoder takes
	// One thread: in this build every thread counts coverage into the same
	// counters, and more of them only fight over those cache lines.
	vxl_decode_threads = 1;
	first = map_voxels;
	second = (uint32_t*)malloc(MAP_CELLS * sizeof(uint32_t));
	CHECK_ALLOCATION_ERROR(second);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	// An exact-size copy, so that reading one byte past the image is caught.
	std::vector<uint8_t> image(data, data + size);
	vxl_decode(image.data(), image.size(), first);

	size_t encoded_length = 0;
	uint8_t* encoded = vxl_encode(first, &encoded_length);
	vxl_decode(encoded, encoded_length, second);
	check_same_cells();
	free(encoded);
	return 0;
}
