#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "core/coords.h"
#include "core/file.h"
#include "core/log.h"
#include "world/map.h"

// A column's voxels run down from depth 0 at the top, in the server's frame.
constexpr int VXL_DEPTH = map_extent_y;
static_assert(VXL_DEPTH == COORDS_WATER_DEPTH + 1);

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

// The earth noise is random_next() % 8, three bits of the generator's state that
// depend only on the state modulo 2^19, and that part of the state runs through
// all 2^19 values before it repeats. One period of noise therefore covers 16 rows
// of columns, and the map repeats it 32 times. The decoder draws one period up
// front and skips the rest of the sequence, leaving the generator exactly where a
// call-per-voxel decode leaves it; the rows can then be decoded in any order, on
// any number of threads, with the same result.
constexpr int NOISE_PERIOD = 1 << 19;
constexpr int NOISE_ROWS = NOISE_PERIOD / (map_extent_x * VXL_DEPTH);
static_assert(NOISE_ROWS * map_extent_x * VXL_DEPTH == NOISE_PERIOD);
constexpr size_t ROW_CELLS = (size_t)map_extent_x * VXL_DEPTH;
constexpr size_t NOT_REACHED = SIZE_MAX;

int vxl_decode_threads = 0;

// Reads one column's spans from pos. With a column to write (cells of depth d at
// column[d * stride]) the decoded voxels are stored; without, the spans are only
// walked. Returns the offset of the next column, or NOT_REACHED when the image
// ends before the column does; what was decoded up to that point stays.
static size_t vxl_decode_column(const uint8_t* data, size_t length, size_t pos, uint32_t* column, size_t stride) {
	int j = 0;
	for(;;) {
		if(length < 4 || pos > length - 4)
			return NOT_REACHED;
		int n = data[pos], s = data[pos + 1], e = data[pos + 2];
		int top = e >= s ? e - s + 1 : 0;
		int present = (int)std::min((size_t)top, (length - pos - 4) / 4);
		if(column) {
			for(int d = j; d < s && d < VXL_DEPTH; d++)
				column[d * stride] = AIR;
			for(int i = 0; i < present && s + i < VXL_DEPTH; i++)
				column[(s + i) * stride] = vxl_color(data + pos + 4 + (size_t)i * 4);
		}
		if(present < top)
			return NOT_REACHED;
		if(n == 0)
			return pos + 4 + (size_t)top * 4;

		size_t next = pos + (size_t)n * 4;
		if(next > length - 4)
			return NOT_REACHED;
		int a = data[next + 3];
		int bottom = n - 1 - top;
		// Bottom colours are the underside of this solid region, directly above the
		// air of the next span; they are stored right after the top colours.
		if(column)
			for(int i = 0; i < bottom; i++) {
				int d = a - bottom + i;
				if(d >= 0 && d < VXL_DEPTH)
					column[d * stride] = vxl_color(data + pos + 4 + (size_t)(top + i) * 4);
			}
		j = a;
		pos = next;
	}
}

struct VxlDecodeJob {
	const uint8_t* data;
	size_t length;
	uint32_t* cells;
	const uint32_t* earth_rows;   // NOISE_ROWS rows of 512 columns of 64 depths
	const size_t* row_start;      // offset of each row's first column, or NOT_REACHED
	std::atomic<int> next_row;    // the next row a thread takes
	std::atomic<int> locked_rows; // rows whose column locks are held
};

// Assembles a whole row of columns in a private buffer, column by column, then
// writes it out layer by layer: the cells of one column lie a whole layer apart
// in the map. The copy goes in blocks of 16 columns so that every write fills
// one whole cache line of a layer.
static void vxl_decode_rows(VxlDecodeJob* job) {
	constexpr int BLOCK = 16;
	std::unique_ptr<uint32_t[]> row(new(std::nothrow) uint32_t[ROW_CELLS]);
	CHECK_ALLOCATION_ERROR(row);
	for(;;) {
		int z = job->next_row.fetch_add(1);
		if(z >= map_extent_z)
			return;
		while(job->locked_rows.load(std::memory_order_acquire) <= z)
			std::this_thread::yield();
		memcpy(row.get(), job->earth_rows + (size_t)(z % NOISE_ROWS) * ROW_CELLS, ROW_CELLS * sizeof(uint32_t));
		// Where the image ends, the rest of the row (and every later row) keeps
		// its earth fill.
		size_t pos = job->row_start[z];
		for(int x = 0; x < map_extent_x && pos != NOT_REACHED; x++)
			pos = vxl_decode_column(job->data, job->length, pos, row.get() + (size_t)x * VXL_DEPTH, 1);
		for(int x0 = 0; x0 < map_extent_x; x0 += BLOCK)
			for(int d = 0; d < VXL_DEPTH; d++) {
				int y = coords_cell_height(d);
				uint32_t* out = job->cells + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z) + x0;
				const uint32_t* in = row.get() + (size_t)x0 * VXL_DEPTH + d;
				for(int i = 0; i < BLOCK; i++)
					out[i] = in[i * VXL_DEPTH];
			}
	}
}

static int vxl_thread_count(void) {
	if(vxl_decode_threads > 0)
		return vxl_decode_threads;
	int n = (int)std::thread::hardware_concurrency() - 1;
	return std::clamp(n, 1, 8);
}

// Everything but the generator, under all column locks (the chunk workers wait).
// The locks are taken in index order, which is row by row, and a row is decoded
// as soon as its locks are held, so decoding overlaps with taking the rest.
static void vxl_decode_locked(VxlDecodeJob* job, int threads) {
	// Column records have no fixed size: find where each row begins, and where a
	// truncated image stops.
	std::unique_ptr<size_t[]> row_start(new(std::nothrow) size_t[map_extent_z]);
	CHECK_ALLOCATION_ERROR(row_start);
	size_t pos = 0;
	for(int z = 0; z < map_extent_z; z++) {
		row_start[z] = pos;
		for(int x = 0; x < map_extent_x && pos != NOT_REACHED; x++) {
			pos = vxl_decode_column(job->data, job->length, pos, nullptr, 0);
			if(pos == NOT_REACHED)
				log_warn("Map image ends early, at column %i of row %i", x, z);
		}
	}
	job->row_start = row_start.get();

	std::vector<std::thread> workers;
	for(int i = 1; i < threads; i++)
		workers.emplace_back(vxl_decode_rows, job);
	for(int z = 0; z < map_extent_z; z++) {
		for(int x = 0; x < map_extent_x; x++)
			map_column_locks[x + z * map_extent_x].lock();
		job->locked_rows.store(z + 1, std::memory_order_release);
	}
	vxl_decode_rows(job);
	for(std::thread& worker : workers)
		worker.join();

	for(int i = 0; i < map_extent_x * map_extent_z; i++)
		map_column_locks[i].unlock();
}

void vxl_decode(const uint8_t* data, size_t length, uint32_t* cells) {
	// Earth of the first NOISE_ROWS rows, drawn in the order the voxels are
	// visited (rows, then columns, then depths from the top) and stored so.
	std::unique_ptr<uint32_t[]> earth_rows(new(std::nothrow) uint32_t[(size_t)NOISE_ROWS * ROW_CELLS]);
	CHECK_ALLOCATION_ERROR(earth_rows);
	uint32_t* next = earth_rows.get();
	for(int z = 0; z < NOISE_ROWS; z++)
		for(int x = 0; x < map_extent_x; x++) {
			uint32_t xz_part = earth.z_pattern[z % 8] + earth.x_pattern[x % 8];
			for(int d = 0; d < VXL_DEPTH; d++)
				*next++ = earth.depth[d] + xz_part + (uint32_t)(random_next() % 8) * 0x010101u;
		}

	VxlDecodeJob job{data, length, cells, earth_rows.get(), nullptr, {0}, {0}};
	vxl_decode_locked(&job, vxl_thread_count());
	random_skip((uint64_t)map_extent_x * map_extent_z * VXL_DEPTH - NOISE_PERIOD);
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
	int y = coords_cell_height(d);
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
		column[d] = cell_at(cells, x, coords_cell_height(d), z);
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

bool vxl_skip_column(const uint8_t* data, size_t length, size_t* pos) {
	size_t at = *pos;
	for(;;) {
		if(length < 4 || at > length - 4)
			return false;
		int n = data[at], s = data[at + 1], e = data[at + 2];
		if(n == 0) {
			at += 4 + (e >= s ? (size_t)(e - s + 1) : 0) * 4;
			if(at > length)
				return false;
			*pos = at;
			return true;
		}
		at += (size_t)n * 4;
	}
}

bool vxl_top_view(const uint8_t* data, size_t length, uint8_t* pixels) {
	std::vector<uint32_t> tops((size_t)map_extent_x * map_extent_z);
	size_t pos = 0;
	for(size_t column = 0; column < tops.size(); column++) {
		// The first span's top colours start at the column's highest voxel.
		if(length < 4 || pos > length - 4)
			return false;
		int s = data[pos + 1], e = data[pos + 2];
		if(e >= s && pos + 8 <= length)
			tops[column] = vxl_color(data + pos + 4);
		else
			tops[column] = earth.depth[std::min(s, VXL_DEPTH - 1)];
		if(!vxl_skip_column(data, length, &pos))
			return false;
	}
	for(int z = 0; z < map_extent_z; z++)
		for(int x = 0; x < map_extent_x; x++) {
			uint8_t* pixel = pixels + ((size_t)z * map_extent_x + x) * 4;
			uint32_t top = tops[(size_t)z * map_extent_x + x];
			if(x % MAP_OVERVIEW_GRID == 0 || z % MAP_OVERVIEW_GRID == 0) {
				memcpy(pixel, MAP_OVERVIEW_BLANK, 4);
				continue;
			}
			pixel[0] = top & 0xFF;
			pixel[1] = (top >> 8) & 0xFF;
			pixel[2] = (top >> 16) & 0xFF;
			pixel[3] = 0xFF;
		}
	return true;
}
