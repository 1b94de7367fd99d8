// The raster toolkit of the generator: blended shapes on RGBA images, pixel
// glyphs, supersampling, PNG output; plus the shared hash noise and file
// writing.
#include "assetgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <lodepng.h>

// Draws shapes, text and images by blending colours into a plain pixel array, and writes the
// result to disk. A pixel is one 32-bit value with straight, not premultiplied, alpha in the top
// byte and red in the lowest. The shape functions work out how much of a pixel they cover, scale
// the colour's alpha by that and hand it to img_blend, which also clips to the image, so shapes
// may reach past the borders. Text and frames are built from img_rect. The hash functions keep no
// state: equal inputs give equal noise on every run.
uint32_t hash32(uint32_t x) {
	x ^= x >> 16;
	x *= 0x7feb352dU;
	x ^= x >> 15;
	x *= 0x846ca68bU;
	x ^= x >> 16;
	return x;
}

uint32_t hash3(int x, int y, int z) {
	// Hashing in nested steps makes the result depend on which coordinate holds which value, so
	// (1, 2, 3) and (3, 2, 1) are not tied together. Negative coordinates wrap to unsigned and
	// work as well.
	return hash32((uint32_t)x * 73856093U ^ hash32((uint32_t)y * 19349663U ^ hash32((uint32_t)z * 83492791U)));
}

float hash_unit(uint32_t h) {
	// Uses the upper 24 bits because a float holds them exactly. The largest result is 16777215 /
	// 16777216, so 1 is never reached; converting all 32 bits could round up to it.
	return (h >> 8) * (1.0f / 16777216.0f);
}

bool write_file(const std::string& path, const void* data, size_t size) {
	FILE* f = fopen(path.c_str(), "wb");
	if(!f) {
		fprintf(stderr, "assetgen: cannot write %s\n", path.c_str());
		return false;
	}
	bool ok = fwrite(data, 1, size, f) == size;
	// fclose comes first in the expression so that it runs even after a short write. Its result
	// counts too, since buffered data may fail to reach the disk only then.
	ok = fclose(f) == 0 && ok;
	if(!ok)
		fprintf(stderr, "assetgen: writing %s failed\n", path.c_str());
	return ok;
}

Image img_new(int w, int h, uint32_t fill) {
	Image im;
	im.w = w;
	im.h = h;
	im.px.assign((size_t)w * h, fill);
	return im;
}

// Replaces the pixel, alpha included; use img_blend to draw over what is there.
void img_put(Image& im, int x, int y, uint32_t c) {
	if(x >= 0 && y >= 0 && x < im.w && y < im.h)
		im.px[(size_t)y * im.w + x] = c;
}

uint32_t img_get(const Image& im, int x, int y) {
	if(x < 0 || y < 0 || x >= im.w || y >= im.h)
		return CLEAR;
	return im.px[(size_t)y * im.w + x];
}

void img_blend(Image& im, int x, int y, uint32_t c) {
	if(x < 0 || y < 0 || x >= im.w || y >= im.h)
		return;
	uint32_t& d = im.px[(size_t)y * im.w + x];
	float sa = (c >> 24) / 255.0f;
	// Besides saving work, this keeps oa above zero for the division below.
	if(sa <= 0)
		return;
	float da = (d >> 24) / 255.0f;
	float oa = sa + da * (1 - sa);
	int out[3];
	for(int k = 0; k < 3; k++) {
		float s = (c >> (8 * k) & 255), t = (d >> (8 * k) & 255);
		// Each colour is weighted by its share of the final alpha. Over a fully clear pixel da is
		// 0 and the source colour comes through unchanged; white at alpha 128 over opaque black
		// gives 128 grey, still opaque.
		out[k] = (int)std::lround((s * sa + t * da * (1 - sa)) / oa);
	}
	d = rgba(out[0], out[1], out[2], (int)std::lround(oa * 255));
}

// Scales the alpha of c by coverage (0..1).
static uint32_t with_coverage(uint32_t c, float coverage) {
	int a = (int)std::lround((c >> 24) * std::clamp(coverage, 0.0f, 1.0f));
	return (c & 0xFFFFFF) | (uint32_t)a << 24;
}

void img_fill(Image& im, uint32_t c) {
	std::fill(im.px.begin(), im.px.end(), c);
}

// x1 and y1 are exclusive: 2 to 5 fills three pixels. Reversed or empty ranges draw nothing.
void img_rect(Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
	for(int y = std::max(0, y0); y < std::min(im.h, y1); y++)
		for(int x = std::max(0, x0); x < std::min(im.w, x1); x++)
			img_blend(im, x, y, c);
}

void img_frame(Image& im, int x0, int y0, int x1, int y1, int width, uint32_t c) {
	img_rect(im, x0, y0, x1, y0 + width, c);
	img_rect(im, x0, y1 - width, x1, y1, c);
	// The side bars leave out the rows of the top and bottom bars; otherwise a translucent colour
	// would be blended twice in the corners.
	img_rect(im, x0, y0 + width, x0 + width, y1 - width, c);
	img_rect(im, x1 - width, y0 + width, x1, y1 - width, c);
}

// Edges are smoothed over one pixel, so shapes drawn at their final size
// still look round.
void img_ring(Image& im, float cx, float cy, float r_in, float r_out, uint32_t c) {
	int x0 = (int)std::floor(cx - r_out - 1), x1 = (int)std::ceil(cx + r_out + 1);
	int y0 = (int)std::floor(cy - r_out - 1), y1 = (int)std::ceil(cy + r_out + 1);
	for(int y = y0; y <= y1; y++)
		for(int x = x0; x <= x1; x++) {
			float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
			// Coverage falls from 1 to 0 across the pixel around each edge. With r_out = 5, a
			// pixel centre at distance 4.8 gets 0.7 and one at 5.5 gets nothing.
			float cov = std::min(r_out - d + 0.5f, d - r_in + 0.5f);
			// A disc has no inner edge. Without this case the pixel at its centre would be only
			// half covered, leaving a faint hole.
			if(r_in <= 0)
				cov = r_out - d + 0.5f;
			if(cov > 0)
				img_blend(im, x, y, with_coverage(c, cov));
		}
}

void img_circle(Image& im, float cx, float cy, float r, uint32_t c) {
	img_ring(im, cx, cy, 0, r, c);
}

void img_line(Image& im, float x0, float y0, float x1, float y1, float width, uint32_t c) {
	float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
	float half = width / 2;
	int bx0 = (int)std::floor(std::min(x0, x1) - half - 1), bx1 = (int)std::ceil(std::max(x0, x1) + half + 1);
	int by0 = (int)std::floor(std::min(y0, y1) - half - 1), by1 = (int)std::ceil(std::max(y0, y1) + half + 1);
	for(int y = by0; y <= by1; y++)
		for(int x = bx0; x <= bx1; x++) {
			float px = x + 0.5f - x0, py = y + 0.5f - y0;
			// The nearest point on the segment, as a fraction of its length. Clamping gives round
			// ends, and a line of zero length becomes a dot.
			float t = len2 > 0 ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0;
			float d = std::hypot(px - t * dx, py - t * dy);
			float cov = half - d + 0.5f;
			if(cov > 0)
				img_blend(im, x, y, with_coverage(c, cov));
		}
}

// Coverage is sampled 4 x 4 per pixel so that small polygons (stars on flags)
// keep their shape.
void img_polygon(Image& im, const float* xy, int n, uint32_t c) {
	float minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
	for(int i = 0; i < n; i++) {
		minx = std::min(minx, xy[2 * i]);
		maxx = std::max(maxx, xy[2 * i]);
		miny = std::min(miny, xy[2 * i + 1]);
		maxy = std::max(maxy, xy[2 * i + 1]);
	}
	// Even-odd test: a ray towards +x flips the state at each edge it crosses, so doubly enclosed
	// areas of a self-crossing outline stay empty. Comparing with > at both ends counts a shared
	// corner once and skips level edges, which would divide by zero.
	auto inside = [&](float px, float py) {
		bool in = false;
		for(int i = 0, j = n - 1; i < n; j = i++) {
			float xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
			if((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
				in = !in;
		}
		return in;
	};
	for(int y = (int)std::floor(miny); y <= (int)std::ceil(maxy); y++)
		for(int x = (int)std::floor(minx); x <= (int)std::ceil(maxx); x++) {
			int hits = 0;
			for(int sy = 0; sy < 4; sy++)
				for(int sx = 0; sx < 4; sx++)
					hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
			// Coverage moves in steps of one sixteenth: a pixel with 4 samples inside gets a
			// quarter of the colour's alpha.
			if(hits)
				img_blend(im, x, y, with_coverage(c, hits / 16.0f));
		}
}

void img_star(Image& im, float cx, float cy, float r, int points, float rotation, uint32_t c) {
	std::vector<float> xy;
	for(int i = 0; i < points * 2; i++) {
		// Subtracting a quarter turn puts the first tip at the top, as y grows downwards. Tips and
		// notches alternate, so five points make ten corners 36 degrees apart.
		float a = rotation + (float)M_PI * i / points - (float)M_PI / 2;
		// This ratio makes the edges of a five-pointed star line up straight from tip to tip.
		float rr = (i % 2) ? r * 0.382f : r;
		xy.push_back(cx + std::cos(a) * rr);
		xy.push_back(cy + std::sin(a) * rr);
	}
	img_polygon(im, xy.data(), points * 2, c);
}

void img_draw(Image& im, const Image& src, int x, int y) {
	for(int j = 0; j < src.h; j++)
		for(int i = 0; i < src.w; i++)
			img_blend(im, x + i, y + j, src.px[(size_t)j * src.w + i]);
}

// Averages premultiplied colour so that transparent pixels do not darken edges.
Image img_shrink(const Image& im, int f) {
	// Integer division drops columns and rows that don't fill a whole block: width 10 with f = 4
	// gives 2.
	Image out = img_new(im.w / f, im.h / f);
	for(int y = 0; y < out.h; y++)
		for(int x = 0; x < out.w; x++) {
			float sum[4] = {0, 0, 0, 0};
			for(int j = 0; j < f; j++)
				for(int i = 0; i < f; i++) {
					uint32_t c = im.px[(size_t)(y * f + j) * im.w + x * f + i];
					float a = (c >> 24) / 255.0f;
					for(int k = 0; k < 3; k++)
						sum[k] += (c >> (8 * k) & 255) * a;
					sum[3] += a;
				}
			// A block with no alpha has no colour to average, so the pixel keeps the initial fill
			// and a division by zero is avoided.
			if(sum[3] <= 0)
				continue;
			// Colour is divided by the summed alpha, alpha by the block area. One opaque red pixel
			// among three clear ones at f = 2 stays pure red with alpha 64.
			out.px[(size_t)y * out.w + x] =
			    rgba((int)std::lround(sum[0] / sum[3]), (int)std::lround(sum[1] / sum[3]),
			         (int)std::lround(sum[2] / sum[3]), (int)std::lround(sum[3] / (f * f) * 255));
		}
	return out;
}

struct Glyph {
	char ch;
	const char* rows;
};
// 3 x 5 glyphs, five rows of three from the top, '#' set.
static const Glyph glyphs[] = {
    {'A', ".#. #.# ### #.# #.#"}, {'B', "##. #.# ##. #.# ##."}, {'C', ".## #.. #.. #.. .##"},
    {'D', "##. #.# #.# #.# ##."}, {'E', "### #.. ##. #.. ###"}, {'F', "### #.. ##. #.. #.."},
    {'G', ".## #.. #.# #.# .##"}, {'H', "#.# #.# ### #.# #.#"}, {'I', "### .#. .#. .#. ###"},
    {'J', "..# ..# ..# #.# .#."}, {'K', "#.# #.# ##. #.# #.#"}, {'L', "#.. #.. #.. #.. ###"},
    {'M', "#.# ### ### #.# #.#"}, {'N', "##. #.# #.# #.# #.#"}, {'O', ".#. #.# #.# #.# .#."},
    {'P', "##. #.# ##. #.. #.."}, {'Q', ".#. #.# #.# ##. .##"}, {'R', "##. #.# ##. #.# #.#"},
    {'S', ".## #.. .#. ..# ##."}, {'T', "### .#. .#. .#. .#."}, {'U', "#.# #.# #.# #.# ###"},
    {'V', "#.# #.# #.# #.# .#."}, {'W', "#.# #.# ### ### #.#"}, {'X', "#.# #.# .#. #.# #.#"},
    {'Y', "#.# #.# .#. .#. .#."}, {'Z', "### ..# .#. #.. ###"}, {'0', "### #.# #.# #.# ###"},
    {'1', ".#. ##. .#. .#. ###"}, {'2', "##. ..# .#. #.. ###"}, {'3', "##. ..# .#. ..# ##."},
    {'4', "#.# #.# ### ..# ..#"}, {'5', "### #.. ##. ..# ##."}, {'6', ".## #.. ### #.# ###"},
    {'7', "### ..# .#. .#. .#."}, {'8', "### #.# ### #.# ###"}, {'9', "### #.# ### ..# ##."},
    {'?', "##. ..# .#. ... .#."}, {'!', ".#. .#. .#. ... .#."}, {'-', "... ... ### ... ..."},
    {':', "... .#. ... .#. ..."}, {'.', "... ... ... ... .#."}, {' ', "... ... ... ... ..."},
};

static const char* glyph_rows(char ch) {
	if(ch >= 'a' && ch <= 'z')
		ch = (char)(ch - 'a' + 'A');
	for(const Glyph& g : glyphs)
		if(g.ch == ch)
			return g.rows;
	// Characters without a glyph are shown as '?'. The table must keep that entry, or this call
	// would recurse without end.
	return glyph_rows('?');
}

int img_text_width(int scale, const char* text) {
	int n = (int)strlen(text);
	// Each character advances by 4 cells, 3 of glyph and 1 of gap, without a gap after the last.
	// Three characters at scale 2 take (12 - 1) * 2 = 22 pixels.
	return n ? (n * 4 - 1) * scale : 0;
}

// Returns the drawn width, equal to img_text_width for the same text, so a caller can continue
// from there.
int img_text(Image& im, int x, int y, int scale, const char* text, uint32_t c) {
	int start = x;
	for(const char* p = text; *p; p++) {
		int i = 0;
		for(const char* r = glyph_rows(*p); *r; r++) {
			// The spaces only separate rows in the table; counting them would shift the cells of
			// each later row.
			if(*r == ' ')
				continue;
			if(*r == '#')
				img_rect(im, x + (i % 3) * scale, y + (i / 3) * scale, x + (i % 3 + 1) * scale, y + (i / 3 + 1) * scale,
				         c);
			i++;
		}
		x += 4 * scale;
	}
	return x - start - (x > start ? scale : 0);
}

bool img_write_png(const Image& im, const std::string& path) {
	unsigned char* png = nullptr;
	size_t size = 0;
	// lodepng reads the pixels as bytes in the order R, G, B, A, which matches the 32-bit values
	// on a little-endian machine. It allocates the output, and both paths below must free it.
	unsigned err = lodepng_encode32(&png, &size, (const unsigned char*)im.px.data(), (unsigned)im.w, (unsigned)im.h);
	if(err) {
		fprintf(stderr, "assetgen: encoding %s failed: %s\n", path.c_str(), lodepng_error_text(err));
		free(png);
		return false;
	}
	bool ok = write_file(path, png, size);
	free(png);
	return ok;
}
