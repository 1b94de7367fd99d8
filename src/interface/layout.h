// Layout of the 2D screens: the design grid of 800 x 600 units scaled to the
// window, colours given the ways the screens name them, flat and textured
// rectangles, and text placed in a box whose right edge cuts it. Called by
// every screen's render_2D (the in-game overlay, the map views, the browser
// and the settings screens). Main thread only (GL).
#pragma once

#include <cstdint>

// The window in pixels and its two scale factors: s = h / 600 scales sizes
// and y positions, sx = w / 800 the x positions the design ties to width.
struct Layout {
	float w, h;
	float s, sx;
};

// A rectangle on the screen in pixels, origin bottom-left as the 2D pass
// draws.
struct LayoutRect {
	float left, bottom, right, top;
};
// Whether the two share any area (touching edges do not count).
bool layout_rects_overlap(const LayoutRect& a, const LayoutRect& b);

Layout layout_for(float width, float height);
// The active window's layout (the window size settings).
Layout layout_window(void);

enum {
	LAYOUT_LEFT = 0,   // text starts at x
	LAYOUT_CENTRE = 1, // text is centred on x
	LAYOUT_RIGHT = 2,  // text ends at x
};

// Draws text of the current face at size, anchored at x (top at y) as align
// says, and cuts whatever would reach past right_edge. Returns the x where
// the text starts.
float layout_text(float x, float y, float size, const char* text, int align, float right_edge);

// Current colour from a packed block or chat colour (red in the low byte).
void layout_color_packed(uint32_t color);
// Current colour from bytes.
void layout_color_bytes(uint8_t red, uint8_t green, uint8_t blue);
