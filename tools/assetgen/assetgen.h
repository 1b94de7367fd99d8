// The asset generator: draws every picture, builds every voxel model and
// synthesises every sound the client loads, and copies the two fonts, into
// one output folder. Run by the build once per build folder; single-threaded.
// Everything is deterministic: the same binary writes the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- Colours and the raster toolkit (raster.cpp) ----

// RGBA colour, red in the lowest byte (the byte order LodePNG writes).
constexpr uint32_t rgba(int r, int g, int b, int a = 255) {
	return (uint32_t)(r & 255) | (uint32_t)(g & 255) << 8 | (uint32_t)(b & 255) << 16 | (uint32_t)(a & 255) << 24;
}
constexpr uint32_t rgb_hex(uint32_t hex, int a = 255) {
	return rgba(hex >> 16, hex >> 8, hex, a);
}
constexpr uint32_t CLEAR = 0;

struct Image {
	int w = 0, h = 0;
	std::vector<uint32_t> px; // row by row from the top
};

Image img_new(int w, int h, uint32_t fill = CLEAR);
// Alpha-blends c over pixel (x, y); coordinates outside the image are ignored.
void img_blend(Image& im, int x, int y, uint32_t c);
void img_put(Image& im, int x, int y, uint32_t c);
uint32_t img_get(const Image& im, int x, int y);
void img_fill(Image& im, uint32_t c);
// Rectangles, circles and polygons are blended; x1, y1 are exclusive.
void img_rect(Image& im, int x0, int y0, int x1, int y1, uint32_t c);
void img_frame(Image& im, int x0, int y0, int x1, int y1, int width, uint32_t c);
void img_circle(Image& im, float cx, float cy, float r, uint32_t c);
void img_ring(Image& im, float cx, float cy, float r_in, float r_out, uint32_t c);
void img_line(Image& im, float x0, float y0, float x1, float y1, float width, uint32_t c);
// Fills the polygon (even-odd rule) through n points xy[2n].
void img_polygon(Image& im, const float* xy, int n, uint32_t c);
void img_star(Image& im, float cx, float cy, float r, int points, float rotation, uint32_t c);
// Copies src onto im at (x, y), blending.
void img_draw(Image& im, const Image& src, int x, int y);
// Box-filters the image down by an integer factor (supersampled drawing).
Image img_shrink(const Image& im, int factor);
// Pixel text in the program's 3 x 5 glyphs (A-Z, 0-9, a few signs); each glyph
// cell is scale pixels; returns the width drawn.
int img_text(Image& im, int x, int y, int scale, const char* text, uint32_t c);
int img_text_width(int scale, const char* text);
bool img_write_png(const Image& im, const std::string& path);

// ---- Deterministic noise shared by all generators ----

// A 32-bit integer hash; the same input gives the same value on every machine.
uint32_t hash32(uint32_t x);
uint32_t hash3(int x, int y, int z);
// A uniform float in [0, 1) from a hash.
float hash_unit(uint32_t h);

// ---- Voxel models (voxel.cpp) ----

// A model under construction: a dense grid addressed by (x, y, h) with h the
// height from the bottom. File x runs to the model's left, file y forward.
// Colour 0 is pure black (drawn in the team colour); empty cells are EMPTY.
constexpr uint32_t EMPTY = 0xFFFFFFFFu;

struct VoxelModel {
	int xs = 0, ys = 0, hs = 0;
	float xpiv = 0, ypiv = 0, hpiv = 0; // pivot; hpiv measured from the bottom
	std::vector<uint32_t> cells;        // 0x00RRGGBB or EMPTY
};

// Team-coloured voxels are pure black.
constexpr uint32_t TEAM = 0x000000;

VoxelModel vox_new(int xs, int ys, int hs);
void vox_pivot(VoxelModel& m, float x, float y, float h);
bool vox_inside(const VoxelModel& m, int x, int y, int h);
uint32_t vox_get(const VoxelModel& m, int x, int y, int h);
void vox_set(VoxelModel& m, int x, int y, int h, uint32_t c);
// Boxes include both corners.
void vox_box(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t c);
void vox_clear_box(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1);
// Ellipsoid centred at (cx, cy, ch) with radii (rx, ry, rh).
void vox_ellipsoid(VoxelModel& m, float cx, float cy, float ch, float rx, float ry, float rh, uint32_t c);
// Cylinder along file y from y0 to y1 (inclusive), centre (cx, ch), radius r.
void vox_cylinder_y(VoxelModel& m, float cx, float ch, float r, int y0, int y1, uint32_t c);
// Cylinder standing upright from h0 to h1, centre (cx, cy).
void vox_cylinder_h(VoxelModel& m, float cx, float cy, float r, int h0, int h1, uint32_t c);
// Recolours every filled cell of colour `from` inside the box.
void vox_recolor(VoxelModel& m, int x0, int y0, int h0, int x1, int y1, int h1, uint32_t c);
// Varies the brightness of every coloured voxel a little (never touches team
// voxels and never makes a voxel pure black), and darkens cells on edges, so
// that flat faces read as material rather than plastic.
void vox_shade(VoxelModel& m, float grain, uint32_t seed);
int vox_count(const VoxelModel& m);

// The KV6 image of a model: header, surface voxels with visibility bits and
// normal indices, column tables and a suggested palette.
std::vector<uint8_t> vox_encode_kv6(const VoxelModel& m);
// The normal table the client uses: 256 unit vectors in file axes (z down).
void vox_normal_table(float table[256][3]);

// ---- Generators (one per asset family) ----

struct ModelEntry {
	const char* file; // name under kv6/
	float scale;      // world units per voxel, as the client uses it
	VoxelModel (*build)(void);
};
extern const ModelEntry model_table[];
extern const int model_count;

bool models_write(const std::string& dir);
bool pictures_write(const std::string& dir);
// All pictures on one sheet, for looking at them.
Image pictures_sheet(void);
bool flags_write(const std::string& dir);
// The flag atlas itself (also used by the preview).
Image flags_atlas(void);
bool sounds_write(const std::string& dir);
// Waveforms of all sounds on one sheet.
Image sounds_sheet(void);
bool fonts_copy(const std::string& dir);
// Debug renders of the models (orthographic views and the assembled soldier).
bool preview_write(const std::string& dir);

// Writes a whole file; false (with a message on stderr) when it cannot.
bool write_file(const std::string& path, const void* data, size_t size);

// A thick segment (capsule) from (x0, y0, h0) to (x1, y1, h1), voxel-centre
// coordinates.
void vox_segment(VoxelModel& m, float x0, float y0, float h0, float x1, float y1, float h1, float r, uint32_t c);
