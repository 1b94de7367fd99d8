// Fonts: TrueType faces baked into glyph atlases per (face, size) on demand.
// Text is drawn from those atlases by the HUD screens and the name tags.
// Main thread only.
#pragma once

#include "core/list.h"

enum {
	FONT_FIXEDSYS = 0, // fonts/Fixedsys.ttf
	FONT_TERMINAL = 1, // fonts/Terminal.ttf, baked 1.5 times larger
};

// One baked atlas (a cache entry).
typedef struct {
	void* cdata;          // 256 packed glyph records, one per byte of code page 437
	bool has_glyph[256];  // whether the byte's record holds a glyph (else it draws as nothing)
	int type;             // the face
	unsigned int texture; // GL_ALPHA atlas, 8 bits per pixel
	// GL_LUMINANCE_ALPHA atlas for outlined text: the glyphs as luminance, and
	// as alpha their coverage grown by the outline's width.
	unsigned int outline_texture;
	int outline; // the outline's width in pixels (font_outline_width)
	int w;       // atlas size in pixels
	int h;
	float size; // pixel height baked, after the face's scaling
} Font;

// Every atlas baked so far, in baking order.
extern List fonts;

// Text is code page 437, one byte a character, as the servers send it: every
// byte but 0 is drawn as its character, those below 0x20 as their symbols.

// Glyphs one draw call holds; longer strings take several calls.
constexpr int FONT_GLYPHS_PER_DRAW = 341;

// Scratch buffers and the empty cache. Once, at start-up.
void font_init(void);
// Selects the face for the calls below; any other value draws nothing.
void font_use(int type);
// The atlas of the current face at size pixels, baked when missing; null for
// an unknown face or a font file that is missing or cannot be read.
Font* font_find(float size);
// The width font_draw gives the text; 0 without a font.
float font_text_width(float size, const char* text);
// Whether the calls below ring every glyph with a black outline (off at
// start); returns the setting before. The glyphs keep the current GL colour,
// the outline lies under them, as wide as font_outline_width says.
bool font_outline(bool on);
// The outline's width in pixels for text of a baked size: 1 up to about 42
// pixels, a pixel more for every 28 after.
int font_outline_width(float size);
// Top-left corner at (x, y), y growing upward, in the current GL colour.
void font_draw(float x, float y, float size, const char* text);
// The same, but glyphs that would reach past x = right (their outline with
// them) are left out: text is cut at the edge of its box, never wrapped.
void font_draw_cut(float x, float y, float size, const char* text, float right);
void font_draw_centered(float x, float y, float size, const char* text);
// Drops all baked atlases; they are baked again at the next draw.
void font_clear_cache(void);
