#include "rendering/font.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cp437.h"
#include "core/file.h"
#include "core/log.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#pragma GCC diagnostic pop

List fonts;

// One glyph record for every byte: text is code page 437, as the servers send
// it, and each byte is drawn as the character it stands for there.
static constexpr int CHAR_COUNT = 256;
static constexpr int SCRATCH_BYTES = 8192;
static constexpr int SHORTS_PER_GLYPH = 12; // six vertices of two shorts
static_assert(FONT_GLYPHS_PER_DRAW == SCRATCH_BYTES / (SHORTS_PER_GLYPH * 2));
static constexpr float COORD_SCALE = 8192.0f;

static const char* const font_files[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};
static constexpr int FONT_FACES = sizeof(font_files) / sizeof(font_files[0]);

static int font_type = FONT_FIXEDSYS;
static bool font_outlined = false;
static int16_t* font_vertices;
static int16_t* font_coords;
// A missing or unreadable file is reported once per face, not on every draw.
static bool font_missing_reported[FONT_FACES];

void font_init(void) {
	if(!font_vertices) {
		font_vertices = (int16_t*)malloc(SCRATCH_BYTES);
		CHECK_ALLOCATION_ERROR(font_vertices);
	}
	if(!font_coords) {
		font_coords = (int16_t*)malloc(SCRATCH_BYTES);
		CHECK_ALLOCATION_ERROR(font_coords);
	}
	if(!list_created(&fonts))
		list_create(&fonts, sizeof(Font));
}

void font_use(int type) {
	font_type = type;
}

bool font_outline(bool on) {
	bool was = font_outlined;
	font_outlined = on;
	return was;
}

int font_outline_width(float size) {
	return std::max(1, (int)lroundf(size / 28.0f));
}

// One pass of growing the coverage by a pixel: every pixel takes the largest
// value of itself and its neighbours, all eight of them (square) or the four
// beside it (cross). Alternating the two grows an octagon, near enough a
// circle for the widths the outline has.
static void grow_coverage(const unsigned char* in, unsigned char* out, int w, int h, bool square) {
	for(int y = 0; y < h; y++)
		for(int x = 0; x < w; x++) {
			int x0 = std::max(x - 1, 0), x1 = std::min(x + 1, w - 1);
			int y0 = std::max(y - 1, 0), y1 = std::min(y + 1, h - 1);
			unsigned char m = 0;
			for(int v = y0; v <= y1; v++)
				for(int u = x0; u <= x1; u++)
					if(square || u == x || v == y)
						m = std::max(m, in[v * w + u]);
			out[y * w + x] = m;
		}
}

// The outline atlas from the glyph atlas: luminance the glyphs, alpha their
// coverage grown by width pixels.
static unsigned char* outline_pixels(const unsigned char* glyphs, int w, int h, int width) {
	size_t n = (size_t)w * h;
	unsigned char* grown = (unsigned char*)malloc(n * 2);
	unsigned char* pixels = (unsigned char*)malloc(n * 2);
	if(!grown || !pixels)
		log_allocation_failed("font_find", __LINE__);
	unsigned char* a = grown;
	unsigned char* b = grown + n;
	memcpy(a, glyphs, n);
	for(int pass = 0; pass < width; pass++) {
		grow_coverage(a, b, w, h, pass % 2 == 0);
		std::swap(a, b);
	}
	for(size_t i = 0; i < n; i++) {
		pixels[i * 2] = (unsigned char)std::min(2 * glyphs[i], 255);
		pixels[i * 2 + 1] = (unsigned char)std::min(2 * a[i], 255);
	}
	free(grown);
	return pixels;
}

// The characters of the bytes a face has glyphs for (the others 0), and how
// many there are.
static int face_characters(const unsigned char* data, const bool* taken, int* out) {
	stbtt_fontinfo info;
	int n = 0;
	bool usable = stbtt_InitFont(&info, data, stbtt_GetFontOffsetForIndex(data, 0)) != 0;
	for(int b = 0; b < CHAR_COUNT; b++) {
		int cp = (int)cp437_codepoint((uint8_t)b);
		// A space has no outline but its advance: it is packed like any other.
		bool has = usable && b > 0 && !taken[b] && stbtt_FindGlyphIndex(&info, cp) != 0;
		out[b] = has ? cp : 0;
		n += has;
	}
	return n;
}

// Packs the glyphs a face has, of the bytes not taken yet, into the records of
// their bytes. False when the atlas is too small.
static bool pack_face(stbtt_pack_context* pc, const unsigned char* data, float size, bool* taken,
                      stbtt_packedchar* glyphs) {
	int characters[CHAR_COUNT];
	int n = face_characters(data, taken, characters);
	if(n == 0)
		return true;
	int listed[CHAR_COUNT], bytes[CHAR_COUNT];
	int k = 0;
	for(int b = 0; b < CHAR_COUNT; b++)
		if(characters[b]) {
			listed[k] = characters[b];
			bytes[k++] = b;
		}
	stbtt_packedchar packed[CHAR_COUNT];
	stbtt_pack_range range = {};
	range.font_size = size;
	range.array_of_unicode_codepoints = listed;
	range.num_chars = n;
	range.chardata_for_range = packed;
	if(!stbtt_PackFontRanges(pc, data, 0, &range, 1))
		return false;
	for(int i = 0; i < n; i++) {
		glyphs[bytes[i]] = packed[i];
		taken[bytes[i]] = true;
	}
	return true;
}

// Packs the face at size into the smallest atlas that holds every glyph,
// doubling one side at a time up to the GL's limit. A character the face has
// no glyph for is taken from the fallback face (Terminus, which has nearly
// all of them); one neither has draws as nothing.
static void font_bake(Font* font, const unsigned char* data, const unsigned char* fallback, float size) {
	GLint max_size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
	int w = 64, h = 64;
	// The outline grows every glyph by its width into the gap around it: the
	// gap holds two widths, so that neighbours' outlines never meet, and a
	// pixel for the filtering. The packer keeps that gap along the atlas's
	// edges too.
	const int outline = font_outline_width(size);
	const int gap = 2 * outline + 1;
	unsigned char* bitmap = nullptr;
	stbtt_packedchar* glyphs = (stbtt_packedchar*)font->cdata;
	bool* taken = font->has_glyph;
	for(;;) {
		unsigned char* grown = (unsigned char*)realloc(bitmap, (size_t)w * h);
		if(!grown)
			log_allocation_failed("font_find", __LINE__);
		bitmap = grown;
		memset(glyphs, 0, CHAR_COUNT * sizeof(stbtt_packedchar));
		memset(taken, 0, CHAR_COUNT * sizeof(bool));
		stbtt_pack_context pc;
		bool packed = stbtt_PackBegin(&pc, bitmap, w, h, 0, gap, nullptr) != 0;
		if(packed) {
			packed = pack_face(&pc, data, size, taken, glyphs) &&
			         (!fallback || pack_face(&pc, fallback, size, taken, glyphs));
			stbtt_PackEnd(&pc);
		}
		if(packed || (w >= max_size && h >= max_size))
			break;
		if(w < h)
			w *= 2;
		else
			h *= 2;
	}
	log_info("font texsize: %i:%ipx [size %f] type: %i", w, h, size, font->type);

	glGenTextures(1, &font->texture);
	glBindTexture(GL_TEXTURE_2D, font->texture);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, w, h, 0, GL_ALPHA, GL_UNSIGNED_BYTE, bitmap);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);

	unsigned char* outlined = outline_pixels(bitmap, w, h, outline);
	glGenTextures(1, &font->outline_texture);
	glBindTexture(GL_TEXTURE_2D, font->outline_texture);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, w, h, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, outlined);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	glBindTexture(GL_TEXTURE_2D, 0);
	font->w = w;
	font->h = h;
	font->outline = outline;
	free(outlined);
	free(bitmap);
}

Font* font_find(float size) {
	if(font_type == FONT_TERMINAL)
		size *= 1.5f;
	if(!list_created(&fonts))
		return nullptr;

	for(int i = 0; i < list_size(&fonts); i++) {
		Font* f = (Font*)list_get(&fonts, i);
		if(f->size == size && f->type == font_type)
			return f;
	}

	if(font_type < 0 || font_type >= FONT_FACES)
		return nullptr;
	const char* path = font_files[font_type];
	// Without its file a face draws nothing; the game goes on without text.
	if(!file_readable(path)) {
		if(!font_missing_reported[font_type])
			log_warn("Font file %s is missing or not a readable file", path);
		font_missing_reported[font_type] = true;
		return nullptr;
	}
	unsigned char* data = (unsigned char*)file_load(path);
	if(!data)
		return nullptr; // gone since the check; file_load said why
	// The characters this face lacks come from the first one, when it is there.
	unsigned char* fallback = nullptr;
	if(font_type != FONT_FIXEDSYS && file_readable(font_files[FONT_FIXEDSYS]))
		fallback = (unsigned char*)file_load(font_files[FONT_FIXEDSYS]);

	Font font = {};
	font.type = font_type;
	font.size = size;
	font.cdata = malloc(CHAR_COUNT * sizeof(stbtt_packedchar));
	CHECK_ALLOCATION_ERROR(font.cdata);
	font_bake(&font, data, fallback, size);
	free(data);
	free(fallback);
	return (Font*)list_add(&fonts, &font);
}

float font_text_width(float size, const char* text) {
	Font* font = font_find(size);
	if(!font)
		return 0.0f;
	float x = 0.0f, y = size * 0.75f;
	for(const char* p = text; *p; p++) {
		uint8_t c = (uint8_t)*p;
		if(!font->has_glyph[c])
			continue;
		stbtt_aligned_quad q;
		stbtt_GetPackedQuad((const stbtt_packedchar*)font->cdata, font->w, font->h, c, &x, &y, &q, 1);
	}
	return size * 0.125f + x;
}

// Outlined text is one draw from the outline atlas: the colour runs from
// black (outside the glyph) to the current colour (inside) by the glyph's
// coverage, the alpha is the grown coverage times the current alpha.
static void outline_combine_begin(void) {
	static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, black);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
	glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_PRIMARY_COLOR);
	glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, GL_CONSTANT);
	glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, GL_TEXTURE);
	glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_COLOR);
	glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_MODULATE);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_TEXTURE);
	glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
	glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, GL_PRIMARY_COLOR);
	glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
}

static void font_flush(const Font* font, int glyphs, bool outlined) {
	if(glyphs == 0)
		return;
	glMatrixMode(GL_TEXTURE);
	glLoadIdentity();
	glScalef(1.0f / COORD_SCALE, 1.0f / COORD_SCALE, 1.0f);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, outlined ? font->outline_texture : font->texture);
	if(outlined)
		outline_combine_begin();
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glVertexPointer(2, GL_SHORT, 0, font_vertices);
	glTexCoordPointer(2, GL_SHORT, 0, font_coords);
	glDrawArrays(GL_TRIANGLES, 0, glyphs * 6);
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glDisable(GL_BLEND);
	if(outlined)
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_TEXTURE_2D);
	glLoadIdentity();
	glMatrixMode(GL_MODELVIEW);
}

void font_draw(float x, float y, float size, const char* text) {
	font_draw_cut(x, y, size, text, INFINITY);
}

void font_draw_cut(float x, float y, float size, const char* text, float right) {
	Font* font = font_find(size);
	if(!font || !font_vertices)
		return;
	// An outlined glyph's quad takes in the outline around it, in the atlas
	// as on screen: one atlas pixel is one pixel of the window.
	const bool outlined = font_outlined;
	const float grow = outlined ? (float)font->outline : 0.0f;
	const float grow_s = grow / (float)font->w, grow_t = grow / (float)font->h;
	float cx = x, cy = size * 0.75f;
	int glyphs = 0;
	for(const char* p = text; *p; p++) {
		uint8_t c = (uint8_t)*p;
		if(!font->has_glyph[c])
			continue;
		stbtt_aligned_quad q;
		stbtt_GetPackedQuad((const stbtt_packedchar*)font->cdata, font->w, font->h, c, &cx, &cy, &q, 1);
		// The first glyph that would cross the box's edge ends the text.
		if(q.x1 + grow > right)
			break;
		q.x0 -= grow;
		q.x1 += grow;
		q.y0 -= grow;
		q.y1 += grow;
		q.s0 -= grow_s;
		q.s1 += grow_s;
		q.t0 -= grow_t;
		q.t1 += grow_t;
		const float vx[6] = {q.x0, q.x1, q.x1, q.x0, q.x1, q.x0};
		const float vy[6] = {y - q.y1, y - q.y1, y - q.y0, y - q.y1, y - q.y0, y - q.y0};
		const float vs[6] = {q.s0, q.s1, q.s1, q.s0, q.s1, q.s0};
		const float vt[6] = {q.t1, q.t1, q.t0, q.t1, q.t0, q.t0};
		int16_t* pos = font_vertices + glyphs * SHORTS_PER_GLYPH;
		int16_t* tex = font_coords + glyphs * SHORTS_PER_GLYPH;
		for(int k = 0; k < 6; k++) {
			pos[k * 2] = (int16_t)vx[k];
			pos[k * 2 + 1] = (int16_t)vy[k];
			tex[k * 2] = (int16_t)(vs[k] * COORD_SCALE);
			tex[k * 2 + 1] = (int16_t)(vt[k] * COORD_SCALE);
		}
		// A string longer than the scratch buffers goes out in several draws.
		if(++glyphs == FONT_GLYPHS_PER_DRAW) {
			font_flush(font, glyphs, outlined);
			glyphs = 0;
		}
	}
	font_flush(font, glyphs, outlined);
}

void font_draw_centered(float x, float y, float size, const char* text) {
	font_draw(x - font_text_width(size, text) / 2.0f, y, size, text);
}

void font_clear_cache(void) {
	if(!list_created(&fonts))
		return;
	for(int i = 0; i < list_size(&fonts); i++) {
		Font* f = (Font*)list_get(&fonts, i);
		glDeleteTextures(1, &f->texture);
		glDeleteTextures(1, &f->outline_texture);
		free(f->cdata);
	}
	list_clear(&fonts);
	memset(font_missing_reported, 0, sizeof(font_missing_reported));
}
