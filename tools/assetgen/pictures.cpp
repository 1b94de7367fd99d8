// The HUD and menu pictures. Icons are light on transparent so that the
// HUD's colour tint (white, red, yellow, team colours) shows through; small
// ones are drawn at four times their size and shrunk for smooth edges.
#include "assetgen.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t OUTLINE = rgba(20, 20, 24, 230);
constexpr uint32_t WHITE = rgba(255, 255, 255);
constexpr uint32_t LIGHT = rgba(225, 225, 225);
constexpr uint32_t MID = rgba(170, 170, 170);
constexpr uint32_t DARK = rgba(110, 110, 110);
// Icon code gives positions in final pixels times SS: a 32-pixel icon is drawn on a 128-pixel
// canvas, and img_shrink by the same factor brings it back to 32.
constexpr int SS = 4; // supersampling factor of the small icons

// A rectangle with an outline of `o` pixels around it.
void outlined_rect(Image& im, int x0, int y0, int x1, int y1, int o, uint32_t fill) {
	// The larger rectangle goes down first and the fill covers its middle, so `o` pixels of it
	// stay visible on each side.
	img_rect(im, x0 - o, y0 - o, x1 + o, y1 + o, OUTLINE);
	img_rect(im, x0, y0, x1, y1, fill);
}

Image health(void) {
	Image im = img_new(32 * SS, 32 * SS);
	// In final pixels each bar is 10 wide (11 to 21) and 24 long (4 to 28), centred on 16. With
	// the 2-pixel border the cross spans 2 to 30 and still fits the canvas.
	int a = 11 * SS, b = 21 * SS, lo = 4 * SS, hi = 28 * SS, o = 2 * SS;
	// Both dark bars come before both white ones. Drawn bar by bar, the second border would cut
	// across the first white bar.
	img_rect(im, a - o, lo - o, b + o, hi + o, OUTLINE);
	img_rect(im, lo - o, a - o, hi + o, b + o, OUTLINE);
	img_rect(im, a, lo, b, hi, WHITE);
	img_rect(im, lo, a, hi, b, WHITE);
	return img_shrink(im, SS);
}

// An isometric cube: light top, two shaded sides.
Image block(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	// Corners are x, y pairs in order around each face. The three faces meet at (16, 16); slanted
	// edges fall 6.5 for every 13 across, and upright edges are 13 long.
	float top[8] = {16 * s, 3 * s, 29 * s, 9.5f * s, 16 * s, 16 * s, 3 * s, 9.5f * s};
	float left[8] = {3 * s, 9.5f * s, 16 * s, 16 * s, 16 * s, 29 * s, 3 * s, 22.5f * s};
	float right[8] = {16 * s, 16 * s, 29 * s, 9.5f * s, 29 * s, 22.5f * s, 16 * s, 29 * s};
	float all[12] = {16 * s, 3 * s,  29 * s, 9.5f * s,  29 * s, 22.5f * s,
	                 16 * s, 29 * s, 3 * s,  22.5f * s, 3 * s,  9.5f * s};
	// The whole hexagon is filled dark first. The faces are then pulled inward, so it shows
	// through as the outline and as the seams between them.
	img_polygon(im, all, 6, OUTLINE);
	// poly points into the three arrays, so the moved corners are what the img_polygon calls below
	// draw.
	for(float* poly : {top, left, right})
		for(int i = 0; i < 4; i++) {
			float cx = 0, cy = 0;
			for(int k = 0; k < 4; k++)
				cx += poly[2 * k] / 4, cy += poly[2 * k + 1] / 4;
			poly[2 * i] = cx + (poly[2 * i] - cx) * 0.86f;
			poly[2 * i + 1] = cy + (poly[2 * i + 1] - cy) * 0.86f;
		}
	img_polygon(im, top, 4, WHITE);
	img_polygon(im, left, 4, MID);
	img_polygon(im, right, 4, DARK);
	return img_shrink(im, SS);
}

Image grenade(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	img_circle(im, 15 * s, 19 * s, 10.5f * s, OUTLINE);
	img_circle(im, 15 * s, 19 * s, 9 * s, LIGHT);
	// Five lines each way, 3.5 apart: the upright ones stand at x 8 to 22 around the body's centre
	// 15, the level ones at y 12 to 26 around 19.
	for(int i = -2; i <= 2; i++) {
		img_line(im, (15 + 3.5f * i) * s, 10.5f * s, (15 + 3.5f * i) * s, 27.5f * s, 0.8f * s, DARK);
		img_line(im, 6.5f * s, (19 + 3.5f * i) * s, 23.5f * s, (19 + 3.5f * i) * s, 0.8f * s, DARK);
	}
	// The neck comes after the grooves so that it covers their upper ends. SS is a whole number,
	// so casting s loses nothing.
	img_rect(im, 11 * (int)s, 5 * (int)s, 19 * (int)s, 11 * (int)s, OUTLINE);
	img_rect(im, 12 * (int)s, 6 * (int)s, 18 * (int)s, 10 * (int)s, MID);
	// The wide dark stroke goes under the narrow light one on the same line, which leaves a dark
	// edge along both sides.
	img_line(im, 18 * s, 7 * s, 26 * s, 14 * s, 2.5f * s, OUTLINE); // lever
	img_line(im, 18 * s, 7 * s, 26 * s, 14 * s, 1.2f * s, LIGHT);
	img_ring(im, 8 * s, 5.5f * s, 2 * s, 3.6f * s, OUTLINE); // pin ring
	img_ring(im, 8 * s, 5.5f * s, 2.4f * s, 3.2f * s, WHITE);
	return img_shrink(im, SS);
}

// A cartridge standing upright: case, neck and bullet.
void cartridge(Image& im, float x, float y0, float w, float case_h, float bullet_h, bool pointed) {
	float s = SS;
	// Arguments are in final pixels, with y0 at the bullet's tip and everything else stacked below
	// it. For the rifle round, y0 2, bullet_h 9 and case_h 18 put the joint at 11 and the base at
	// 29.
	float x0 = x * s, x1 = (x + w) * s, cy = (y0 + bullet_h) * s, bottom = (y0 + bullet_h + case_h) * s;
	img_rect(im, (int)(x0 - s), (int)(cy - s), (int)(x1 + s), (int)(bottom + s), OUTLINE);
	img_rect(im, (int)x0, (int)cy, (int)x1, (int)bottom, LIGHT);
	img_rect(im, (int)x0, (int)(bottom - 2 * s), (int)x1, (int)bottom, MID); // rim
	img_rect(im, (int)(x0 + s), (int)cy, (int)(x0 + 2 * s), (int)(bottom - 2 * s), WHITE);
	// The bullet narrows to 1 pixel at the tip when pointed and to 4 when blunt. The halo is the
	// same shape moved out by 1 pixel at the sides and the top, so it has to be painted first.
	float mx = (x0 + x1) / 2, tip = y0 * s;
	float bullet[8] = {
	    x0 + s * 0.5f, cy, x1 - s * 0.5f, cy, mx + (pointed ? 0.5f : 2) * s, tip, mx - (pointed ? 0.5f : 2) * s, tip};
	float halo[8] = {
	    x0 - s * 0.5f, cy, x1 + s * 0.5f, cy, mx + (pointed ? 1.5f : 3) * s, tip - s, mx - (pointed ? 1.5f : 3) * s,
	    tip - s};
	img_polygon(im, halo, 4, OUTLINE);
	img_polygon(im, bullet, 4, MID);
}

Image rifle_ammo(void) {
	Image im = img_new(32 * SS, 32 * SS);
	cartridge(im, 12, 2, 8, 18, 9, true);
	return img_shrink(im, SS);
}

Image smg_ammo(void) {
	Image im = img_new(32 * SS, 32 * SS);
	// With 1 pixel of outline on each side a round takes 9 pixels, so the 9.5 step leaves half a
	// pixel between neighbours. The middle round stands 3 higher.
	cartridge(im, 3, 9, 7, 12, 6, false);
	cartridge(im, 12.5f, 6, 7, 12, 6, false);
	cartridge(im, 22, 9, 7, 12, 6, false);
	return img_shrink(im, SS);
}

Image shotgun_ammo(void) {
	Image im = img_new(32 * SS, 32 * SS);
	int s = SS;
	outlined_rect(im, 9 * s, 3 * s, 23 * s, 28 * s, 2 * s, LIGHT);
	img_rect(im, 9 * s, 20 * s, 23 * s, 28 * s, MID); // brass head
	// The rim sticks out 1 pixel past the hull on both sides, so it is painted over the hull's
	// finished outline.
	img_rect(im, 8 * s, 26 * s, 24 * s, 29 * s, OUTLINE);
	img_rect(im, 8 * s, 26 * s, 24 * s, 28 * s, DARK);
	for(int i = 0; i < 3; i++)
		img_rect(im, 11 * s, (6 + 4 * i) * s, 21 * s, (7 + 4 * i) * s, MID); // crimp lines
	// The highlight comes last and covers the left 2 pixels of each crimp line.
	img_rect(im, 11 * s, 4 * s, 13 * s, 19 * s, WHITE);
	return img_shrink(im, SS);
}

// ---- Sights: 4:3, black around a clear view ----

constexpr int SIGHT_W = 1024, SIGHT_H = 768;

// Everything outside radius r is black; a soft dark band just inside the
// edge gives the lens depth.
Image sight_mask(float r, float band) {
	// Radii must stay below 384, half the height, or the round view is cut off at the top and
	// bottom.
	Image im = img_new(SIGHT_W, SIGHT_H);
	float cx = SIGHT_W / 2.0f, cy = SIGHT_H / 2.0f;
	for(int y = 0; y < SIGHT_H; y++)
		for(int x = 0; x < SIGHT_W; x++) {
			// Distance is taken from the pixel's centre. The middle of the image falls between
			// pixels, so the half keeps the mask symmetric.
			float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
			float a = 0;
			// With r 360 and band 70 the view is clear up to 290. At 325, halfway through the
			// band, alpha is 0.25 * 0.85, or 54 of 255; it nears 0.85 at the edge and jumps to
			// full black from 360 on.
			if(d >= r)
				a = 1;
			else if(d > r - band)
				a = std::pow((d - (r - band)) / band, 2.0f) * 0.85f;
			img_put(im, x, y, rgba(0, 0, 0, (int)std::lround(a * 255)));
		}
	return im;
}

Image rifle_sight(void) {
	Image im = sight_mask(360, 70);
	float cx = SIGHT_W / 2.0f, cy = SIGHT_H / 2.0f;
	uint32_t ink = rgba(0, 0, 0, 235);
	// Thick posts from the edge, fine wires in the middle.
	img_line(im, cx - 360, cy, cx - 120, cy, 7, ink);
	// The right, left and lower posts are 7 thick and the upper one 4. All four stop 120 from the
	// centre, where the fine wires take over.
	img_line(im, cx + 120, cy, cx + 360, cy, 7, ink);
	img_line(im, cx, cy + 120, cx, cy + 360, 7, ink);
	img_line(im, cx, cy - 360, cx, cy - 120, 4, ink);
	img_line(im, cx - 120, cy, cx + 120, cy, 1.6f, ink);
	img_line(im, cx, cy - 120, cx, cy + 120, 1.6f, ink);
	// Dots sit 25, 50, 75 and 100 pixels from the centre in all four directions, short of the
	// posts at 120.
	for(int i = 1; i <= 4; i++) {
		float d = i * 25.0f;
		for(float sgn : {-1.0f, 1.0f}) {
			img_circle(im, cx + sgn * d, cy, 3, ink);
			img_circle(im, cx, cy + sgn * d, 3, ink);
		}
	}
	return im;
}

Image smg_sight(void) {
	// The soft band runs from 300 to 340, just where the opaque housing ring is painted over it.
	// Change these radii together.
	Image im = sight_mask(340, 40);
	float cx = SIGHT_W / 2.0f, cy = SIGHT_H / 2.0f;
	// Housing of a reflex sight: a darker tube around the window.
	img_ring(im, cx, cy, 300, 340, rgba(30, 32, 36, 255));
	img_ring(im, cx, cy, 296, 300, rgba(90, 96, 104, 255));
	img_ring(im, cx, cy, 60, 64, rgba(230, 40, 30, 220));
	img_circle(im, cx, cy, 4, rgba(255, 60, 40, 255));
	// One tick per quarter turn, from 70 to 90 pixels out, clear of the red ring that ends at 64.
	for(int i = 0; i < 4; i++) {
		float a = i * 3.1415927f / 2;
		img_line(im, cx + std::cos(a) * 70, cy + std::sin(a) * 70, cx + std::cos(a) * 90, cy + std::sin(a) * 90, 3,
		         rgba(230, 40, 30, 220));
	}
	return im;
}

Image shotgun_sight(void) {
	Image im = sight_mask(370, 90);
	float cx = SIGHT_W / 2.0f, cy = SIGHT_H / 2.0f;
	// The rib along the barrel leads to the bead; the receiver's rear notch
	// frames it from below.
	float rib[8] = {cx - 6, cy + 8, cx + 6, cy + 8, cx + 60, (float)SIGHT_H, cx - 60, (float)SIGHT_H};
	// The rib is 12 wide just below the centre and 120 wide at the bottom edge, which gives the
	// perspective.
	img_polygon(im, rib, 4, rgba(20, 20, 22, 255));
	float notch_full[14] = {cx - 240, (float)SIGHT_H, cx - 240, cy + 190, cx - 30,  cy + 190, cx,
	                        cy + 240, cx + 30,        cy + 190, cx + 240, cy + 190, cx + 240, (float)SIGHT_H};
	// The receiver is painted over the rib, which therefore shows above the receiver's top edge
	// and inside the V. The V is 60 wide and 50 deep.
	img_polygon(im, notch_full, 7, rgba(34, 30, 28, 255));
	// The dark disc reaches 9 below the centre, past the rib's top end at 8, so the bead and the
	// rib join up.
	img_circle(im, cx, cy, 9, rgba(20, 20, 20, 255));
	img_circle(im, cx, cy, 6.5f, rgba(235, 200, 90, 255));
	img_circle(im, cx - 2, cy - 2, 2, rgba(255, 250, 220, 255));
	return im;
}

// 16 x 16, drawn unscaled at the centre of the screen.
Image target(void) {
	Image im = img_new(16, 16);
	// Each row is x0, y0, x1, y1 with the far edge one past the last pixel. The upright arms fill
	// columns 7 and 8, the two beside the middle of a 16-pixel image, and the arms leave a 4-pixel
	// gap at the centre.
	const int arms[4][4] = {{7, 1, 9, 6}, {7, 10, 9, 15}, {1, 7, 6, 9}, {10, 7, 15, 9}};
	for(const auto& a : arms)
		img_rect(im, a[0] - 1, a[1] - 1, a[2] + 1, a[3] + 1, rgba(0, 0, 0, 160));
	for(const auto& a : arms)
		img_rect(im, a[0], a[1], a[2], a[3], WHITE);
	return im;
}

// Shown rotated so that its top points at where the damage came from.
Image indicator(void) {
	Image im = img_new(200, 200);
	// The arc reaches 0.6 radians to either side of straight up, so it stays in the upper half and
	// the lower rows need no work.
	for(int y = 0; y < 100; y++)
		for(int x = 0; x < 200; x++) {
			float dx = x + 0.5f - 100, dy = y + 0.5f - 100;
			// Swapping the arguments and negating dy makes angle 0 point up, since y grows
			// downwards.
			float d = std::hypot(dx, dy), a = std::atan2(dx, -dy);
			float across = std::fabs(a) / 0.6f;
			if(across >= 1 || d < 70 || d > 96)
				continue;
			// Strength is 1 at radius 83 and falls to 0 at 70 and 96, and it also fades towards
			// the arc's ends. At radius 89.5 and angle 0.3 it is 0.5 * 0.75 = 0.375, giving alpha
			// 86.
			float band = 1 - std::fabs(d - 83) / 13;
			float alpha = band * (1 - across * across);
			img_put(im, x, y, rgba(230, 20, 20, (int)(alpha * 230)));
		}
	float tip[6] = {100, 1, 88, 14, 112, 14};
	img_polygon(im, tip, 3, rgba(255, 40, 30, 230));
	return im;
}

// Map marker: an arrow pointing up, tinted with the team colour.
Image player_arrow(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	// Points run tip, right, notch, left. The notch lies above the two rear corners, so this shape
	// and the arrow are concave and img_polygon has to cope with that.
	float halo[8] = {16 * s, 0.5f * s, 29 * s, 30 * s, 16 * s, 22 * s, 3 * s, 30 * s};
	float arrow[8] = {16 * s, 4 * s, 26 * s, 27 * s, 16 * s, 19.5f * s, 6 * s, 27 * s};
	img_polygon(im, halo, 4, OUTLINE);
	img_polygon(im, arrow, 4, WHITE);
	return img_shrink(im, SS);
}

Image medical(void) {
	Image im = img_new(32 * SS, 32 * SS);
	int s = SS;
	// As in health, both dark bars precede the white ones; here the border is 1 pixel.
	img_rect(im, 12 * s, 5 * s, 20 * s, 27 * s, OUTLINE);
	img_rect(im, 5 * s, 12 * s, 27 * s, 20 * s, OUTLINE);
	img_rect(im, 13 * s, 6 * s, 19 * s, 26 * s, WHITE);
	img_rect(im, 6 * s, 13 * s, 26 * s, 19 * s, WHITE);
	return img_shrink(im, SS);
}

Image intel(void) {
	Image im = img_new(32 * SS, 32 * SS);
	int s = SS;
	img_frame(im, 11 * s, 5 * s, 21 * s, 12 * s, 2 * s, OUTLINE); // handle
	img_frame(im, 12 * s, 6 * s, 20 * s, 11 * s, s, LIGHT);
	// The case is painted after the handle and hides its lower end: the handle reaches down to 12,
	// the case's outline starts at 10.
	outlined_rect(im, 4 * s, 11 * s, 28 * s, 27 * s, s, LIGHT);
	img_rect(im, 4 * s, 17 * s, 28 * s, 18 * s, MID);
	img_rect(im, 8 * s, 15 * s, 11 * s, 20 * s, DARK); // latches
	img_rect(im, 21 * s, 15 * s, 24 * s, 20 * s, DARK);
	return img_shrink(im, SS);
}

// A territory: a flag on its pole.
Image command(void) {
	Image im = img_new(32 * SS, 32 * SS);
	int s = SS;
	outlined_rect(im, 7 * s, 3 * s, 9 * s, 29 * s, s, LIGHT);
	// The third point, at x 22, is the notch that cuts the flag's free edge into a swallowtail.
	// The halo repeats the five points further out.
	float flag[10] = {9.0f * s,  4.0f * s,  27.0f * s, 6.0f * s, 22.0f * s,
	                  10.5f * s, 27.0f * s, 15.0f * s, 9.0f * s, 17.0f * s};
	float halo[10] = {8.0f * s,  2.8f * s,  29.5f * s, 5.2f * s, 23.5f * s,
	                  10.5f * s, 29.5f * s, 15.8f * s, 8.0f * s, 18.2f * s};
	img_polygon(im, halo, 5, OUTLINE);
	img_polygon(im, flag, 5, WHITE);
	// The foot goes on last, over the lower end of the pole.
	outlined_rect(im, 4 * s, 27 * s, 13 * s, 29 * s, s, MID);
	return img_shrink(im, SS);
}

// Head at the top (the direction of flight), fading tail.
Image tracer(void) {
	Image im = img_new(32, 32);
	for(int y = 2; y < 30; y++) {
		// t runs from 0 at row 2 to 1 at row 29, so alpha falls from 255 to 0. The two core
		// columns also lose blue, from 200 to 80, and the columns beside them get a third of the
		// core's alpha.
		float t = (y - 2) / 27.0f;
		int a = (int)(255 * (1 - t));
		img_rect(im, 15, y, 17, y + 1, rgba(255, 250, 200 - (int)(120 * t), a));
		img_rect(im, 14, y, 15, y + 1, rgba(255, 180, 60, a / 3));
		img_rect(im, 17, y, 18, y + 1, rgba(255, 180, 60, a / 3));
	}
	img_circle(im, 16, 3.5f, 2.5f, rgba(255, 255, 230));
	return im;
}

Image white(void) {
	return img_new(8, 8, WHITE);
}

// ---- The splash: a voxel landscape under the title ----

// A glyph pixel as a bevelled block.
void voxel_text(Image& im, int x, int y, int cell, const char* text, uint32_t face) {
	// The text is first drawn at scale 1 on a scratch image, which then serves as the glyph
	// bitmap: each pixel set there becomes one block of cell by cell pixels. The text must fit the
	// width of im at scale 1.
	Image mask = img_new(im.w, im.h);
	img_text(mask, 0, 0, 1, text, WHITE);
	int tw = img_text_width(1, text);
	for(int gy = 0; gy < 5; gy++)
		for(int gx = 0; gx < tw; gx++) {
			// The top byte is alpha; zero means the glyph leaves this pixel empty.
			if(!(img_get(mask, gx, gy) >> 24))
				continue;
			// The bevel is a sixth of the block, 2 pixels for a cell of 14. Cells under 6 give 0
			// and so no bevel or shadow.
			int px = x + gx * cell, py = y + gy * cell, b = cell / 6;
			// The shadow falls to the right and below, where blocks are drawn later. A
			// neighbouring block covers it, so it remains visible where the glyph has an edge.
			img_rect(im, px + b, py + b, px + cell + b, py + cell + b, rgba(0, 0, 0, 120)); // shadow
			img_rect(im, px, py, px + cell, py + cell, face);
			img_rect(im, px, py, px + cell, py + b, rgba(255, 255, 255, 110));
			img_rect(im, px, py, px + b, py + cell, rgba(255, 255, 255, 70));
			img_rect(im, px, py + cell - b, px + cell, py + cell, rgba(0, 0, 0, 90));
			img_rect(im, px + cell - b, py, px + cell, py + cell, rgba(0, 0, 0, 60));
		}
}

Image splash(void) {
	const int W = 512, H = 384;
	Image im = img_new(W, H);
	for(int y = 0; y < H; y++) {
		float t = (float)y / H;
		img_rect(im, 0, y, W, y + 1, rgba(40 + (int)(90 * t), 80 + (int)(120 * t), 150 + (int)(90 * t)));
	}
	// Painted before the hills so that they can stand in front of it.
	img_circle(im, 430, 215, 34, rgba(255, 236, 170));
	// Two ranges of blocky hills, the far one paler.
	for(int layer = 0; layer < 2; layer++) {
		int cell = layer ? 16 : 12;
		for(int c = 0; c * cell < W; c++) {
			// Two sines of half strength each keep the wave between -1 and 1. The column and layer
			// are the sole inputs, here and in the hashes, so no random state is involved.
			float wave = std::sin(c * 0.35f + layer * 2) * 0.5f + std::sin(c * 0.13f + 1) * 0.5f;
			int top = (layer ? 290 : 250) - (int)(wave * (layer ? 40 : 50)) - (int)(hash_unit(hash3(c, layer, 7)) * 10);
			// Rounds up the picture to the cell grid, so that blocks in neighbouring columns line
			// up: with a cell of 16, a top of 290 becomes 288.
			top -= top % cell;
			for(int y = top; y < H; y += cell) {
				float k = hash_unit(hash3(c, y, layer)) * 0.15f + 0.85f;
				// The first block of a column gets the green surface colour, those under it the
				// earth or rock colour.
				uint32_t base = y == top ? (layer ? rgba(90, 160, 60) : rgba(120, 170, 130))
				                         : (layer ? rgba(120, 90, 60) : rgba(130, 150, 150));
				// rgba packs red in the lowest byte, the reverse of the 0xRRGGBB colours used for
				// the models.
				int r = (int)((base & 255) * k), g = (int)((base >> 8 & 255) * k), b = (int)((base >> 16 & 255) * k);
				// The far layer's last column starts at 504 and ends at 516, so img_rect has to
				// clip at the image's width of 512.
				img_rect(im, c * cell, y, c * cell + cell, y + cell, rgba(r, g, b));
				img_rect(im, c * cell, y, c * cell + cell, y + 1, rgba(255, 255, 255, 40));
			}
		}
	}
	const char* title = "TELLURIN";
	int cell = 14, tw = img_text_width(cell, title);
	voxel_text(im, (W - tw) / 2, 70, cell, title, rgba(230, 120, 40));
	const char* sub = "BUILD - DIG - FIGHT";
	// The dark copy, 2 pixels right and down, must come before the light text to act as its
	// shadow.
	img_text(im, (W - img_text_width(3, sub)) / 2 + 2, 172, 3, sub, rgba(0, 0, 0, 140));
	img_text(im, (W - img_text_width(3, sub)) / 2, 170, 3, sub, rgba(255, 250, 230));
	return im;
}

// ---- Menu pieces ----

Image wait_spinner(void) {
	Image im = img_new(64 * SS, 64 * SS);
	for(int i = 0; i < 12; i++) {
		float a = i * 3.1415927f / 6;
		// Alpha goes from 40 for the first dot to 255 for the twelfth. Multiplying before the
		// integer division matters, as 215 / 11 alone would drop the remainder and end at 249.
		int alpha = 40 + i * 215 / 11;
		// Dots grow from radius 3 to 5.75, so the largest reaches 27.75 from the centre and stays
		// within the 32 available.
		img_circle(im, (32 + std::cos(a) * 22) * SS, (32 + std::sin(a) * 22) * SS, (3 + i * 0.25f) * SS,
		           rgba(255, 255, 255, alpha));
	}
	return img_shrink(im, SS);
}

Image join(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	img_circle(im, 16 * s, 16 * s, 15 * s, OUTLINE);
	img_circle(im, 16 * s, 16 * s, 13.5f * s, rgba(60, 170, 70));
	// The corners average to (16, 16), so the triangle's centre of mass is the circle's centre and
	// it looks balanced there.
	float play[6] = {12 * s, 8 * s, 24 * s, 16 * s, 12 * s, 24 * s};
	img_polygon(im, play, 3, WHITE);
	return img_shrink(im, SS);
}

Image reload(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	for(int i = 0; i < 48; i++) {
		// Each piece spans 0.13 radians but the next starts 0.11 further on; the overlap closes
		// cracks between the straight pieces. The 48 pieces run from 0.6 to about 5.9 radians,
		// leaving the ring open.
		float a0 = 0.6f + i * 0.11f, a1 = a0 + 0.13f;
		img_line(im, (16 + std::cos(a0) * 10) * s, (16 + std::sin(a0) * 10) * s, (16 + std::cos(a1) * 10) * s,
		         (16 + std::sin(a1) * 10) * s, 5.5f * s, OUTLINE);
	}
	// A second pass, since drawing both strokes piece by piece would lay each new dark piece over
	// the white end of the one before.
	for(int i = 0; i < 48; i++) {
		float a0 = 0.6f + i * 0.11f, a1 = a0 + 0.13f;
		img_line(im, (16 + std::cos(a0) * 10) * s, (16 + std::sin(a0) * 10) * s, (16 + std::cos(a1) * 10) * s,
		         (16 + std::sin(a1) * 10) * s, 3 * s, WHITE);
	}
	float head[6] = {(16 + 10 * std::cos(0.6f) - 5) * s, (16 + 10 * std::sin(0.6f) - 4) * s,
	                 (16 + 10 * std::cos(0.6f) + 6) * s, (16 + 10 * std::sin(0.6f) - 3) * s,
	                 (16 + 10 * std::cos(0.6f)) * s,     (16 + 10 * std::sin(0.6f) + 6) * s};
	img_polygon(im, head, 3, WHITE);
	return img_shrink(im, SS);
}

// A 512-pixel tile of stone blocks; the browser draws it grey and drifting,
// so it has to repeat without a seam.
Image background(void) {
	Image im = img_new(512, 512);
	const int cell = 32;
	// 512 / 32 gives 16 whole blocks each way. Every block is drawn within its own cell, which is
	// what makes the tile repeat without a seam.
	for(int by = 0; by < 512 / cell; by++)
		for(int bx = 0; bx < 512 / cell; bx++) {
			int v = 90 + (int)(hash_unit(hash3(bx, by, 3)) * 50);
			int x0 = bx * cell, y0 = by * cell;
			img_rect(im, x0, y0, x0 + cell, y0 + cell, rgba(v, v + 4, v + 12));
			for(int i = 0; i < 24; i++) {
				// Seeds of neighbouring blocks are 31 apart and i stays below 24, so no two blocks
				// in a row share a speck pattern.
				uint32_t h = hash3(bx * 31 + i, by, 9);
				// While hash_unit stays below 1, a speck starts at most 29 pixels into the cell
				// and ends at 31, so it cannot cross into the next block. Hashing h again for y
				// keeps the specks off a diagonal.
				int px = x0 + 2 + (int)(hash_unit(h) * (cell - 4)),
				    py = y0 + 2 + (int)(hash_unit(hash32(h)) * (cell - 4));
				img_rect(im, px, py, px + 2, py + 2, rgba(v - 14, v - 10, v - 2));
			}
			// The light and dark edges come last so that they also cover specks near the border.
			img_rect(im, x0, y0, x0 + cell, y0 + 2, rgba(255, 255, 255, 50));
			img_rect(im, x0, y0, x0 + 2, y0 + cell, rgba(255, 255, 255, 30));
			img_rect(im, x0, y0 + cell - 2, x0 + cell, y0 + cell, rgba(0, 0, 0, 70));
			img_rect(im, x0 + cell - 2, y0, x0 + cell, y0 + cell, rgba(0, 0, 0, 50));
		}
	return im;
}

// Three parts side by side: the left end (u 0 to 0.25), a middle that is
// stretched and so must not change along x (0.25 to 0.75), and the right end.
Image input_field(void) {
	// A quarter of the width is 8 pixels, so columns 8 to 23 form the stretched middle. Each row
	// must keep one colour across them; details belong in the outer 8 columns.
	Image im = img_new(32, 32);
	const uint32_t fill = rgba(16, 18, 24, 210), edge = rgba(200, 204, 214);
	img_rect(im, 2, 2, 30, 30, fill);
	img_rect(im, 2, 0, 30, 2, edge);
	img_rect(im, 2, 30, 30, 32, edge);
	img_rect(im, 0, 2, 2, 30, edge);
	img_rect(im, 30, 2, 32, 30, edge);
	// One pixel per corner joins the edges diagonally. The three pixels outside it stay
	// transparent, which rounds the corner.
	img_put(im, 1, 1, edge);
	img_put(im, 30, 1, edge);
	img_put(im, 1, 30, edge);
	img_put(im, 30, 30, edge);
	img_rect(im, 2, 2, 30, 3, rgba(0, 0, 0, 120)); // inner shadow under the top edge
	return im;
}

// Both states share the same frame and background, so the box looks unchanged apart from the tick
// when one picture replaces the other.
Image check_box(bool checked) {
	Image im = img_new(32 * SS, 32 * SS);
	int s = SS;
	img_rect(im, 4 * s, 4 * s, 28 * s, 28 * s, rgba(200, 204, 214));
	img_rect(im, 6 * s, 6 * s, 26 * s, 26 * s, rgba(16, 18, 24, 230));
	if(checked) {
		// The two strokes share the point (14, 22), the bottom of the tick.
		img_line(im, 9.0f * s, 16.5f * s, 14.0f * s, 22.0f * s, 3.5f * s, rgba(90, 220, 90));
		img_line(im, 14.0f * s, 22.0f * s, 23.5f * s, 9.5f * s, 3.5f * s, rgba(90, 220, 90));
	}
	return img_shrink(im, SS);
}

// Pointing right; the settings screen turns it for the left one.
Image arrow(void) {
	Image im = img_new(32 * SS, 32 * SS);
	float s = SS;
	// The border is 2 pixels at the back but 3.5 at the tip, because a sharp corner must move
	// further out to keep the edges beside it equally wide.
	float halo[6] = {8 * s, 3.5f * s, 27.5f * s, 16 * s, 8 * s, 28.5f * s};
	float tri[6] = {10 * s, 7 * s, 24 * s, 16 * s, 10 * s, 25 * s};
	img_polygon(im, halo, 3, OUTLINE);
	img_polygon(im, tri, 3, WHITE);
	return img_shrink(im, SS);
}

Image alert(void) {
	Image im = img_new(64 * SS, 64 * SS);
	float s = SS;
	float halo[6] = {32 * s, 2 * s, 62 * s, 58 * s, 2 * s, 58 * s};
	float tri[6] = {32 * s, 8 * s, 57 * s, 55 * s, 7 * s, 55 * s};
	img_polygon(im, halo, 3, OUTLINE);
	img_polygon(im, tri, 3, rgba(250, 200, 40));
	// The bar narrows from 6 pixels at the top to 4 at the bottom; the dot below it ends at 50.5,
	// inside the yellow area that reaches 55.
	float bar[8] = {29 * s, 22 * s, 35 * s, 22 * s, 34 * s, 41 * s, 30 * s, 41 * s};
	img_polygon(im, bar, 4, rgba(20, 20, 20));
	img_circle(im, 32 * s, 47.5f * s, 3 * s, rgba(20, 20, 20));
	return img_shrink(im, SS);
}

// The table holds functions without parameters, so this and box_check each fix the argument of
// check_box.
Image box_empty(void) {
	return check_box(false);
}
Image box_check(void) {
	return check_box(true);
}

// Pairs an output name, which may include the ui/ folder, with the function that draws it. Each
// call of draw builds a new picture.
struct PictureEntry {
	const char* file; // under png/
	Image (*draw)(void);
};

// A new picture needs an entry here to be written and to appear on the preview sheet, which lays
// them out in this order.
const PictureEntry picture_table[] = {
    {"splash.png", splash},
    {"health.png", health},
    {"block.png", block},
    {"grenade.png", grenade},
    {"semiammo.png", rifle_ammo},
    {"smgammo.png", smg_ammo},
    {"shotgunammo.png", shotgun_ammo},
    {"semi.png", rifle_sight},
    {"smg.png", smg_sight},
    {"shotgun.png", shotgun_sight},
    {"white.png", white},
    {"target.png", target},
    {"indicator.png", indicator},
    {"player.png", player_arrow},
    {"medical.png", medical},
    {"intel.png", intel},
    {"command.png", command},
    {"tracer.png", tracer},
    {"ui/wait.png", wait_spinner},
    {"ui/join.png", join},
    {"ui/reload.png", reload},
    {"ui/bg.png", background},
    {"ui/input.png", input_field},
    {"ui/box_empty.png", box_empty},
    {"ui/box_check.png", box_check},
    {"ui/arrow.png", arrow},
    {"ui/alert.png", alert},
};

} // namespace

// The png and png/ui folders must exist by now; main creates them first. The first failed write
// ends the loop, and pictures already written stay in place.
bool pictures_write(const std::string& dir) {
	for(const PictureEntry& p : picture_table)
		if(!img_write_png(p.draw(), dir + "/png/" + p.file))
			return false;
	return true;
}

// Every picture on a checkerboard, small ones enlarged four times.
Image pictures_sheet(void) {
	Image sheet = img_new(1100, 900);
	for(int y = 0; y < sheet.h; y += 8)
		for(int x = 0; x < sheet.w; x += 8)
			img_rect(sheet, x, y, x + 8, y + 8, ((x + y) / 8) % 2 ? rgba(150, 150, 160) : rgba(100, 100, 110));
	int x = 4, y = 4, row_h = 0;
	for(const PictureEntry& p : picture_table) {
		Image im = p.draw();
		int k = im.w <= 64 ? 4 : 1;
		// Large pictures are reduced to 256 wide: the 512 splash by 2, the 1024 sights by 4. The
		// 200-pixel indicator keeps its size.
		if(im.w >= 256)
			im = img_shrink(im, im.w > 600 ? 4 : 2);
		// Starts a new row when the picture would cross the right edge. The step uses the tallest
		// entry of the finished row, so row_h is reset with it.
		if(x + im.w * k > sheet.w)
			x = 4, y += row_h + 16, row_h = 0;
		// Integer division by k repeats each source pixel as a k by k block, and blending lets the
		// checkerboard show through transparent parts.
		for(int j = 0; j < im.h * k; j++)
			for(int i = 0; i < im.w * k; i++)
				img_blend(sheet, x + i, y + j, im.px[(size_t)(j / k) * im.w + i / k]);
		img_text(sheet, x, y + im.h * k + 2, 2, p.file, rgba(255, 255, 160));
		x += im.w * k + 12;
		// The extra 10 leaves room for the file name under the picture.
		row_h = std::max(row_h, im.h * k + 10);
	}
	return sheet;
}
