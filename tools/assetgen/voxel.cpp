// Voxel grids for the models: shapes, material shading, and the KV6 encoder
// with visibility bits, normal indices, column tables and palette.
#include "assetgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

// Builds models in a dense grid of coloured cells and encodes them as KV6 bytes. The shape
// functions write through vox_set, which ignores cells outside the grid, and look through vox_get,
// which reports them as empty, so shapes may overhang and the border counts as open air. Later
// shapes overwrite earlier ones. Shading belongs after the shapes, as it depends on which
// neighbours are filled, and encoding comes last. Height h counts upwards in the grid but
// downwards in the file, so the encoder flips it.
VoxelModel vox_new(int xs, int ys, int hs) {
	VoxelModel m;
	m.xs = xs;
	m.ys = ys;
	m.hs = hs;
	m.xpiv = xs * 0.5f;
	m.ypiv = ys * 0.5f;
	m.hpiv = hs * 0.5f;
	m.cells.assign((size_t)xs * ys * hs, EMPTY);
	return m;
}

// In cell units, with the height measured from the bottom. A new model has its pivot at the centre
// of the grid.
void vox_pivot(VoxelModel& m, float x, float y, float h) {
	m.xpiv = x;
	m.ypiv = y;
	m.hpiv = h;
}

bool vox_inside(const VoxelModel& m, int x, int y, int h) {
	return x >= 0 && y >= 0 && h >= 0 && x < m.xs && y < m.ys && h < m.hs;
}

static size_t cell_index(const VoxelModel& m, int x, int y, int h) {
	// Height varies fastest, so each vertical column is contiguous. There is no range check here;
	// callers must have made one or loop within the grid.
	return ((size_t)x * m.ys + y) * m.hs + h;
}

uint32_t vox_get(const VoxelModel& m, int x, int y, int h) {
	return vox_inside(m, x, y, h) ? m.cells[cell_index(m, x, y, h)] : EMPTY;
}

void vox_set(VoxelModel& m, int x, int y, int h, uint32_t c) {
	if(vox_inside(m, x, y, h))
		m.cells[cell_index(m, x, y, h)] = c;
}

// Both corners are included and may come in either order: 2 to 4 and 4 to 2 both fill three cells.
void vox_box(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t c) {
	for(int x = std::min(x0, x1); x <= std::max(x0, x1); x++)
		for(int y = std::min(y0, y1); y <= std::max(y0, y1); y++)
			for(int h = std::min(h0, h1); h <= std::max(h0, h1); h++)
				vox_set(m, x, y, h, c);
}

void vox_clear_box(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1) {
	vox_box(m, x0, y0, h0, x1, y1, h1, EMPTY);
}

void vox_ellipsoid(VoxelModel& m, float cx, float cy, float ch, float rx, float ry, float rh, uint32_t c) {
	for(int x = 0; x < m.xs; x++)
		for(int y = 0; y < m.ys; y++)
			for(int h = 0; h < m.hs; h++) {
				// Cells are tested at their centres. With a centre of 4 and a radius of 2, cells 2
				// to 5 are filled along that axis, since 2.5 and 5.5 lie 1.5 away and 1.5 lies 2.5
				// away.
				float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry, dh = (h + 0.5f - ch) / rh;
				if(dx * dx + dy * dy + dh * dh <= 1.0f)
					vox_set(m, x, y, h, c);
			}
}

// Both y ends are included, and y0 must not exceed y1 or nothing is drawn.
void vox_cylinder_y(VoxelModel& m, float cx, float ch, float r, int y0, int y1, uint32_t c) {
	for(int x = 0; x < m.xs; x++)
		for(int h = 0; h < m.hs; h++) {
			float dx = x + 0.5f - cx, dh = h + 0.5f - ch;
			if(dx * dx + dh * dh <= r * r)
				for(int y = y0; y <= y1; y++)
					vox_set(m, x, y, h, c);
		}
}

void vox_cylinder_h(VoxelModel& m, float cx, float cy, float r, int h0, int h1, uint32_t c) {
	for(int x = 0; x < m.xs; x++)
		for(int y = 0; y < m.ys; y++) {
			float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
			if(dx * dx + dy * dy <= r * r)
				for(int h = h0; h <= h1; h++)
					vox_set(m, x, y, h, c);
		}
}

// Paints only cells that are already filled, so the shape is kept. Unlike vox_box, it does not
// sort the corners: a reversed range changes nothing.
void vox_recolor(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t c) {
	for(int x = x0; x <= x1; x++)
		for(int y = y0; y <= y1; y++)
			for(int h = h0; h <= h1; h++)
				if(vox_get(m, x, y, h) != EMPTY)
					vox_set(m, x, y, h, c);
}

int vox_count(const VoxelModel& m) {
	return (int)std::count_if(m.cells.begin(), m.cells.end(), [](uint32_t c) { return c != EMPTY; });
}

static bool filled(const VoxelModel& m, int x, int y, int h) {
	return vox_get(m, x, y, h) != EMPTY;
}

void vox_shade(VoxelModel& m, float grain, uint32_t seed) {
	// Results go into a copy, so every neighbour count comes from the grid as it was on entry.
	std::vector<uint32_t> out = m.cells;
	for(int x = 0; x < m.xs; x++)
		for(int y = 0; y < m.ys; y++)
			for(int h = 0; h < m.hs; h++) {
				uint32_t c = vox_get(m, x, y, h);
				// Team cells must keep their exact value, because a shaded one would no longer
				// compare equal to TEAM.
				if(c == EMPTY || c == TEAM)
					continue;
				// Cells in creases see less of the sky than cells on ridges.
				int around = 0;
				for(int dx = -1; dx <= 1; dx++)
					for(int dy = -1; dy <= 1; dy++)
						for(int dh = -1; dh <= 1; dh++)
							around += (dx || dy || dh) && filled(m, x + dx, y + dy, h + dh);
				// From 1.12 with no neighbours down to 0.88 with all 26. A cell in a flat surface
				// has 17, giving about 0.96, so a channel of 200 becomes 193. A second call would
				// apply the factor again.
				float f = 1.12f - 0.24f * around / 26.0f;
				// The grain depends only on position and seed, so a rebuild gives the same
				// pattern.
				f += grain * (hash_unit(hash3(x, y, h) ^ seed) * 2 - 1);
				int ch[3];
				for(int k = 0; k < 3; k++)
					ch[k] = std::clamp((int)std::lround((c >> (8 * k) & 255) * f), 0, 255);
				uint32_t nc = (uint32_t)ch[0] | (uint32_t)ch[1] << 8 | (uint32_t)ch[2] << 16;
				// A colour that comes out as pure black is stored as 0x010101, so shading never
				// writes a zero cell.
				out[cell_index(m, x, y, h)] = nc ? nc : 0x010101;
			}
	m.cells = out;
}

// Spreads 255 directions evenly over the sphere: z rises in equal steps from -254/255 to 254/255
// while the angle turns by the golden angle. Since z never reaches 1 either way, the root stays
// above zero. Entry 255 is the spare one that normal_index uses when there is no clear direction.
void vox_normal_table(float table[256][3]) {
	const double golden = M_PI * (3.0 - std::sqrt(5.0));
	for(int i = 0; i < 255; i++) {
		double z = (2.0 * i + 1) / 255.0 - 1;
		double r = std::sqrt(1 - z * z), a = i * golden;
		table[i][0] = (float)(r * std::cos(a));
		table[i][1] = (float)(r * std::sin(a));
		table[i][2] = (float)z;
	}
	table[255][0] = 0;
	table[255][1] = 0;
	table[255][2] = 1;
}

// The outward direction of the surface at a voxel: the sum of the offsets to
// the empty cells around it, in file axes (x, y, z down).
static int normal_index(const VoxelModel& m, int x, int y, int h, const float table[256][3]) {
	float n[3] = {0, 0, 0};
	for(int dx = -2; dx <= 2; dx++)
		for(int dy = -2; dy <= 2; dy++)
			for(int dh = -2; dh <= 2; dh++)
				if((dx || dy || dh) && !filled(m, x + dx, y + dy, h + dh)) {
					// Dividing the offset by its squared length makes a cell's pull fall off with
					// distance, so the nearest gaps decide the direction.
					float w = 1.0f / (dx * dx + dy * dy + dh * dh);
					n[0] += dx * w;
					n[1] += dy * w;
					// Subtracted because h points up and the file's z points down.
					n[2] -= dh * w;
				}
	float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
	// The gaps cancel out when they lie evenly on all sides, as around a lone voxel, and dividing
	// by len would then be meaningless.
	if(len < 1e-4f)
		return 255;
	int best = 0;
	float best_dot = -2;
	for(int i = 0; i < 256; i++) {
		float d = (n[0] * table[i][0] + n[1] * table[i][1] + n[2] * table[i][2]) / len;
		if(d > best_dot) {
			best_dot = d;
			best = i;
		}
	}
	return best;
}

// Lowest byte first, whatever the byte order of the machine.
static void put_u32(std::vector<uint8_t>& out, uint32_t v) {
	for(int k = 0; k < 4; k++)
		out.push_back((uint8_t)(v >> (8 * k)));
}

static void put_f32(std::vector<uint8_t>& out, float f) {
	uint32_t v;
	memcpy(&v, &f, 4);
	put_u32(out, v);
}

std::vector<uint8_t> vox_encode_kv6(const VoxelModel& m) {
	float table[256][3];
	vox_normal_table(table);
	// Voxels are gathered apart from the output because their count has to be written before them.
	std::vector<uint8_t> voxels;
	std::vector<uint32_t> xlen(m.xs, 0);
	std::vector<uint16_t> ylen((size_t)m.xs * m.ys, 0);
	std::map<uint32_t, int> usage;
	uint32_t count = 0;
	for(int x = 0; x < m.xs; x++)
		for(int y = 0; y < m.ys; y++)
			// Columns run from the top (file z 0) down.
			for(int h = m.hs - 1; h >= 0; h--) {
				uint32_t c = vox_get(m, x, y, h);
				if(c == EMPTY)
					continue;
				// One bit per open side; 0x10 is the top, which is h + 1 here. Cells beyond the
				// grid read as empty, so faces on its border are visible.
				uint8_t vis = (!filled(m, x - 1, y, h) ? 0x01 : 0) | (!filled(m, x + 1, y, h) ? 0x02 : 0) |
				              (!filled(m, x, y - 1, h) ? 0x04 : 0) | (!filled(m, x, y + 1, h) ? 0x08 : 0) |
				              (!filled(m, x, y, h + 1) ? 0x10 : 0) | (!filled(m, x, y, h - 1) ? 0x20 : 0);
				// Hidden voxels never show, so only the shell is stored.
				if(!vis)
					continue;
				voxels.push_back((uint8_t)(c & 255));       // blue
				voxels.push_back((uint8_t)(c >> 8 & 255));  // green
				voxels.push_back((uint8_t)(c >> 16 & 255)); // red
				voxels.push_back(128);
				// With 10 layers, h 9 becomes z 0 and h 0 becomes z 9.
				uint16_t z = (uint16_t)(m.hs - 1 - h);
				voxels.push_back((uint8_t)(z & 255));
				voxels.push_back((uint8_t)(z >> 8));
				voxels.push_back(vis);
				voxels.push_back((uint8_t)normal_index(m, x, y, h, table));
				// These tables hold no positions, only counts per x slice and per column. A reader
				// finds a column by adding them up, so they must match the loop order above.
				xlen[x]++;
				ylen[(size_t)x * m.ys + y]++;
				usage[c]++;
				count++;
			}

	std::vector<uint8_t> out;
	out.insert(out.end(), {'K', 'v', 'x', 'l'});
	put_u32(out, (uint32_t)m.xs);
	put_u32(out, (uint32_t)m.ys);
	put_u32(out, (uint32_t)m.hs);
	put_f32(out, m.xpiv);
	put_f32(out, m.ypiv);
	// The file measures the pivot from the top.
	put_f32(out, (float)m.hs - m.hpiv);
	put_u32(out, count);
	out.insert(out.end(), voxels.begin(), voxels.end());
	for(uint32_t n : xlen)
		put_u32(out, n);
	for(uint16_t n : ylen) {
		out.push_back((uint8_t)(n & 255));
		out.push_back((uint8_t)(n >> 8));
	}

	// Suggested palette for 8-bit displays: the most used colours, 6 bits
	// per channel, padded with a grey ramp.
	std::vector<std::pair<int, uint32_t>> ranked;
	for(auto& [c, n] : usage)
		ranked.push_back({-n, c});
	std::sort(ranked.begin(), ranked.end());
	out.insert(out.end(), {'S', 'P', 'a', 'l'});
	for(int i = 0; i < 256; i++) {
		// The grey depends on the slot, not on how many slots were padded: slot 100 gets level
		// 100. Colours beyond the first 256 are missing only from the palette, as voxels carry
		// their own full colour.
		uint32_t c = i < (int)ranked.size() ? ranked[i].second : (uint32_t)(i / 4) * 0x040404u;
		out.push_back((uint8_t)((c >> 16 & 255) >> 2));
		out.push_back((uint8_t)((c >> 8 & 255) >> 2));
		out.push_back((uint8_t)((c & 255) >> 2));
	}
	return out;
}

// Fills a rod with rounded ends: each cell is compared with its nearest point on the segment.
// Distances are taken from the cell's integer coordinates, without the half-cell offset of the
// ellipsoid and cylinders.
void vox_segment(VoxelModel& m, float x0, float y0, float h0, float x1, float y1, float h1, float r, uint32_t c) {
	float dx = x1 - x0, dy = y1 - y0, dh = h1 - h0;
	float len2 = dx * dx + dy * dy + dh * dh;
	for(int x = 0; x < m.xs; x++)
		for(int y = 0; y < m.ys; y++)
			for(int h = 0; h < m.hs; h++) {
				float px = x - x0, py = y - y0, ph = h - h0;
				// Position of the nearest point, 0 at the start and 1 at the end; the clamp is
				// what rounds the ends. A segment of no length becomes a ball around its start.
				float t = len2 > 0 ? std::clamp((px * dx + py * dy + ph * dh) / len2, 0.0f, 1.0f) : 0;
				float ex = px - t * dx, ey = py - t * dy, eh = ph - t * dh;
				if(ex * ex + ey * ey + eh * eh <= r * r)
					vox_set(m, x, y, h, c);
			}
}
