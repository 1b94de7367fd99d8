#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/log.h"
#include "world/map.h"

// Voxel depth d (0 at the top) is map height y = 63 - d.
constexpr int VXL_DEPTH = map_extent_y;

static inline uint32_t vxl_color(const uint8_t* bgra) {
	return (uint32_t)bgra[2] | (uint32_t)bgra[1] << 8 | (uint32_t)bgra[0] << 16;
}

static inline int floor_div8(int value) {
	return value >= 0 ? value / 8 : -((-value + 7) / 8);
}

// Earth colour of depth d without the per-voxel noise and the x and z patterns,
// packed 0x00BBGGRR. No channel ever exceeds 255 once everything is added, so
// the parts can be summed as packed words.
struct EarthTables {
	uint32_t depth[VXL_DEPTH];
	uint32_t x_pattern[8];
	uint32_t z_pattern[8];

	EarthTables() {
		for(int d = 0; d < VXL_DEPTH; d++) {
			uint32_t e = VXL_EARTH_COLORS[d / 8], g = VXL_EARTH_COLORS[d / 8 + 1];
			int f = d % 8;
			int re = (e >> 16) & 0xFF, ge = (e >> 8) & 0xFF, be = e & 0xFF;
			int rg = (g >> 16) & 0xFF, gg = (g >> 8) & 0xFF, bg = g & 0xFF;
			int r = re + floor_div8((rg - re) * f);
			int gr = ge + floor_div8((gg - ge) * f);
			int b = be + (bg - be) * f / 8 + 4 * abs(d % 8 - 4);
			depth[d] = (uint32_t)r | (uint32_t)gr << 8 | (uint32_t)b << 16;
		}
		for(int i = 0; i < 8; i++) {
			x_pattern[i] = (uint32_t)(4 * abs(i - 4));
			z_pattern[i] = (uint32_t)(4 * abs(i - 4)) << 8;
		}
	}
};

static const EarthTables earth;

// Reads one column's spans into column[] (indexed by depth). Returns the offset
// of the next column, or 0 when the image ends before the column does; what was
// decoded up to that point stays.
static size_t vxl_decode_column(const uint8_t* data, size_t length, size_t pos, uint32_t* column) {
	int j = 0;
	for(;;) {
		if(length < 4 || pos > length - 4)
			return 0;
		int n = data[pos], s = data[pos + 1], e = data[pos + 2];
		for(int d = j; d < s && d < VXL_DEPTH; d++)
			column[d] = AIR;
		int top = e >= s ? e - s + 1 : 0;
		for(int i = 0; i < top; i++) {
			size_t at = pos + 4 + (size_t)i * 4;
			if(at > length - 4)
				return 0;
			if(s + i < VXL_DEPTH)
				column[s + i] = vxl_color(data + at);
		}
		if(n == 0)
			return pos + 4 + (size_t)top * 4;

		size_t next = pos + (size_t)n * 4;
		if(next > length - 4)
			return 0;
		int a = data[next + 3];
		int bottom = n - 1 - top;
		// Bottom colours are the underside of this solid region, directly above the
		// air of the next span; they are stored right after the top colours.
		for(int i = 0; i < bottom; i++) {
			int d = a - bottom + i;
			if(d >= 0 && d < VXL_DEPTH)
				column[d] = vxl_color(data + pos + 4 + (size_t)(top + i) * 4);
		}
		j = a;
		pos = next;
	}
}

void vxl_decode(const uint8_t* data, size_t length, uint32_t* cells) {
	const int columns = map_extent_x * map_extent_z;
	for(int i = 0; i < columns; i++)
		map_column_locks[i].lock();

	// One row of columns is assembled here, then copied layer by layer: the cells
	// of one column lie a whole layer apart in the map.
	static uint32_t row[VXL_DEPTH][map_extent_x];
	uint32_t column[VXL_DEPTH];
	size_t pos = 0;
	bool reading = true;
	for(int z = 0; z < map_extent_z; z++) {
		uint32_t z_part = earth.z_pattern[z % 8];
		for(int x = 0; x < map_extent_x; x++) {
			uint32_t xz_part = z_part + earth.x_pattern[x % 8];
			for(int d = 0; d < VXL_DEPTH; d++)
				column[d] = earth.depth[d] + xz_part + (uint32_t)(random_next() % 8) * 0x010101u;
			if(reading) {
				pos = vxl_decode_column(data, length, pos, column);
				if(!pos) {
					reading = false;
					log_warn("Map image ends early, at column %i of row %i", x, z);
				}
			}
			for(int d = 0; d < VXL_DEPTH; d++)
				row[d][x] = column[d];
		}
		for(int d = 0; d < VXL_DEPTH; d++) {
			int y = VXL_DEPTH - 1 - d;
			memcpy(cells + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z), row[d], sizeof(row[d]));
		}
	}

	for(int i = 0; i < columns; i++)
		map_column_locks[i].unlock();
}

// Growing output buffer for the encoder.
struct VxlWriter {
	uint8_t* data = nullptr;
	size_t length = 0;
	size_t capacity = 0;

	uint8_t* reserve(size_t bytes) {
		if(length + bytes > capacity) {
			size_t grown = capacity ? capacity * 2 : 1 << 20;
			while(grown < length + bytes)
				grown *= 2;
			data = (uint8_t*)realloc(data, grown);
			CHECK_ALLOCATION_ERROR(data);
			capacity = grown;
		}
		uint8_t* at = data + length;
		length += bytes;
		return at;
	}
};

enum { VOXEL_AIR, VOXEL_COLORED, VOXEL_INTERIOR };

static void vxl_put_colors(VxlWriter* out, const uint32_t* column, int from, int count) {
	uint8_t* at = out->reserve((size_t)count * 4);
	for(int i = 0; i < count; i++) {
		uint32_t c = column[from + i];
		at[i * 4 + 0] = (c >> 16) & 0xFF;
		at[i * 4 + 1] = (c >> 8) & 0xFF;
		at[i * 4 + 2] = c & 0xFF;
		at[i * 4 + 3] = 0;
	}
}

static void vxl_put_span(VxlWriter* out, int n, int s, int e, int a) {
	uint8_t* at = out->reserve(4);
	at[0] = (uint8_t)n;
	at[1] = (uint8_t)s;
	at[2] = (uint8_t)e;
	at[3] = (uint8_t)a;
}

static inline uint32_t cell_at(const uint32_t* cells, int x, int y, int z) {
	return cells[(size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z)];
}

// A solid cell is visible when any neighbour inside the map is air. Across the
// top of the map it counts as visible too: a span cannot begin with an
// uncoloured voxel.
static int vxl_classify(const uint32_t* cells, int x, int z, int d) {
	int y = VXL_DEPTH - 1 - d;
	if(cell_at(cells, x, y, z) == AIR)
		return VOXEL_AIR;
	if(d == 0)
		return VOXEL_COLORED;
	bool open =
	    cell_at(cells, x, y + 1, z) == AIR || (y > 0 && cell_at(cells, x, y - 1, z) == AIR) ||
	    (x > 0 && cell_at(cells, x - 1, y, z) == AIR) || (x < map_extent_x - 1 && cell_at(cells, x + 1, y, z) == AIR) ||
	    (z > 0 && cell_at(cells, x, y, z - 1) == AIR) || (z < map_extent_z - 1 && cell_at(cells, x, y, z + 1) == AIR);
	return open ? VOXEL_COLORED : VOXEL_INTERIOR;
}

static void vxl_encode_column(VxlWriter* out, const uint32_t* cells, int x, int z) {
	int state[VXL_DEPTH];
	uint32_t column[VXL_DEPTH];
	for(int d = 0; d < VXL_DEPTH; d++) {
		state[d] = vxl_classify(cells, x, z, d);
		column[d] = cell_at(cells, x, VXL_DEPTH - 1 - d, z);
	}

	// Each span is: air from its air start, a run of coloured voxels, interior, and
	// optionally the coloured underside directly above the next span's air. A
	// coloured run inside the ground that does not touch air below starts a new
	// span with no air of its own.
	int air = 0;
	bool first = true;
	for(;;) {
		int header_a = first ? 0 : air;
		first = false;
		int s = air;
		while(s < VXL_DEPTH && state[s] == VOXEL_AIR)
			s++;
		if(s == VXL_DEPTH) {
			vxl_put_span(out, 0, VXL_DEPTH, VXL_DEPTH - 1, header_a);
			return;
		}
		int e = s;
		while(e + 1 < VXL_DEPTH && state[e + 1] == VOXEL_COLORED)
			e++;
		int top = e - s + 1;
		int p = e + 1;
		while(p < VXL_DEPTH && state[p] == VOXEL_INTERIOR)
			p++;
		if(p == VXL_DEPTH) {
			vxl_put_span(out, 0, s, e, header_a);
			vxl_put_colors(out, column, s, top);
			return;
		}
		if(state[p] == VOXEL_AIR) {
			vxl_put_span(out, 1 + top, s, e, header_a);
			vxl_put_colors(out, column, s, top);
			air = p;
			continue;
		}
		int q = p;
		while(q + 1 < VXL_DEPTH && state[q + 1] == VOXEL_COLORED)
			q++;
		if(q + 1 < VXL_DEPTH && state[q + 1] == VOXEL_AIR) {
			int bottom = q - p + 1;
			vxl_put_span(out, 1 + top + bottom, s, e, header_a);
			vxl_put_colors(out, column, s, top);
			vxl_put_colors(out, column, p, bottom);
			air = q + 1;
		} else {
			vxl_put_span(out, 1 + top, s, e, header_a);
			vxl_put_colors(out, column, s, top);
			air = p;
		}
	}
}

uint8_t* vxl_encode(const uint32_t* cells, size_t* length) {
	VxlWriter out;
	for(int z = 0; z < map_extent_z; z++)
		for(int x = 0; x < map_extent_x; x++)
			vxl_encode_column(&out, cells, x, z);
	*length = out.length;
	return out.data;
}
