/*
 * Turns a window size into scale factors for the 800 x 600 design grid, and draws aligned text and
 * sets colours straight through GL, whose current colour stays in force for whatever is drawn
 * next.
 */
#include "interface/layout.h"

#include <GL/glew.h>

#include "core/config.h"
#include "rendering/font.h"
#include "rendering/texture.h"

Layout layout_for(float width, float height) {
	return Layout{width, height, height / 600.0f, width / 800.0f};
}

bool layout_rects_overlap(const LayoutRect& a, const LayoutRect& b) {
	return a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top;
}

Layout layout_window(void) {
	return layout_for((float)settings.window_width, (float)settings.window_height);
}

float layout_text(float x, float y, float size, const char* text, int align, float right_edge) {
	float start = x;
	if(align != LAYOUT_LEFT) {
		float width = font_text_width(size, text);
		// With x = 400 and a text width of 100, centred text starts at 350 and right-aligned text
		// at 300.
		start = align == LAYOUT_CENTRE ? x - width / 2.0f : x - width;
	}
	font_draw_cut(start, y, size, text, right_edge);
	return start;
}

void layout_color_packed(uint32_t color) {
	glColor3ub(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void layout_color_bytes(uint8_t red, uint8_t green, uint8_t blue) {
	glColor3ub(red, green, blue);
}
