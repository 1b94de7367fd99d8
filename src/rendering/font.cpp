#include "rendering/font.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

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

static constexpr int FIRST_CHAR = 31;
static constexpr int CHAR_COUNT = 224;
static constexpr int SCRATCH_BYTES = 8192;
static constexpr int SHORTS_PER_GLYPH = 12; // six vertices of two shorts
static_assert(FONT_GLYPHS_PER_DRAW == SCRATCH_BYTES / (SHORTS_PER_GLYPH * 2));
static constexpr float COORD_SCALE = 8192.0f;

static const char* const font_files[] = {"fonts/Fixedsys.ttf", "fonts/Terminal.ttf"};
static constexpr int FONT_FACES = sizeof(font_files) / sizeof(font_files[0]);

static int font_type = FONT_FIXEDSYS;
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

// Bakes the face at size into the smallest atlas that holds every glyph,
// doubling one side at a time up to the GL's limit.
static void font_bake(Font* font, const unsigned char* data, float size) {
	GLint max_size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
	int w = 64, h = 64;
	unsigned char* bitmap = nullptr;
	for(;;) {
		unsigned char* grown = (unsigned char*)realloc(bitmap, (size_t)w * h);
		if(!grown)
			log_allocation_failed("font_find", __LINE__);
		bitmap = grown;
		int result =
		    stbtt_BakeFontBitmap(data, 0, size, bitmap, w, h, FIRST_CHAR, CHAR_COUNT, (stbtt_bakedchar*)font->cdata);
		if(result > 0 || (w >= max_size && h >= max_size))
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
	glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glBindTexture(GL_TEXTURE_2D, 0);
	font->w = w;
	font->h = h;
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

	Font font = {};
	font.type = font_type;
	font.size = size;
	font.cdata = malloc(CHAR_COUNT * sizeof(stbtt_bakedchar));
	CHECK_ALLOCATION_ERROR(font.cdata);
	font_bake(&font, data, size);
	free(data);
	return (Font*)list_add(&fonts, &font);
}

float font_text_width(float size, const char* text) {
	Font* font = font_find(size);
	if(!font)
		return 0.0f;
	float x = 0.0f, y = size * 0.75f;
	for(const char* p = text; *p; p++) {
		signed char c = (signed char)*p;
		if(c < FIRST_CHAR)
			continue;
		stbtt_aligned_quad q;
		stbtt_GetBakedQuad((const stbtt_bakedchar*)font->cdata, font->w, font->h, c - FIRST_CHAR, &x, &y, &q, 1);
	}
	return size * 0.125f + x;
}

static void font_flush(const Font* font, int glyphs) {
	if(glyphs == 0)
		return;
	glMatrixMode(GL_TEXTURE);
	glLoadIdentity();
	glScalef(1.0f / COORD_SCALE, 1.0f / COORD_SCALE, 1.0f);
	glEnable(GL_TEXTURE_2D);
	glBindTexture(GL_TEXTURE_2D, font->texture);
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
	float cx = x, cy = size * 0.75f;
	int glyphs = 0;
	for(const char* p = text; *p; p++) {
		signed char c = (signed char)*p;
		if(c <= FIRST_CHAR) {
			cx += 0.49f * size;
			if(cx > right)
				break;
			continue;
		}
		stbtt_aligned_quad q;
		stbtt_GetBakedQuad((const stbtt_bakedchar*)font->cdata, font->w, font->h, c - FIRST_CHAR, &cx, &cy, &q, 1);
		// The first glyph that would cross the box's edge ends the text.
		if(q.x1 > right)
			break;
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
			font_flush(font, glyphs);
			glyphs = 0;
		}
	}
	font_flush(font, glyphs);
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
		free(f->cdata);
	}
	list_clear(&fonts);
	memset(font_missing_reported, 0, sizeof(font_missing_reported));
}
