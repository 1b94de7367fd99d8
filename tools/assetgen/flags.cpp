// The flag atlas of the server browser: 256 x 256, 14 cells of 18 x 12 per
// row, one cell per country code in the browser's sorted code order. Common
// countries get their flag; the others a neutral cell showing their code.
// The last cell (column 0, row 20) is the one the browser shows for codes it
// does not know.
#include "assetgen.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "rendering/texture.h"

namespace {

// Paints a 72 x 48 picture for each entry of flag_codes, shrinks it by four and copies it into the
// atlas cell numbered by that entry's position. A code found in flag_draws runs its drawing
// function; one that is not found gets the grey cell from neutral. The drawings layer shapes from
// back to front, so the order of calls inside a drawing decides what stays visible. flags_atlas
// fills the unknown cell last, and flags_write saves the finished atlas as a PNG.
constexpr int CELL_W = 18, CELL_H = 12, PER_ROW = 14;
// All drawing happens on the 72 x 48 canvas, so 4 canvas pixels make one atlas pixel. Shapes whose
// edges fall on multiples of 4 stay sharp after shrinking; others are averaged with their
// surroundings.
constexpr int K = 4; // flags are drawn at four times the cell size
constexpr int FW = CELL_W * K, FH = CELL_H * K;
// Index 280 gives column 280 % 14 = 0 and row 280 / 14 = 20, so the cell starts at y = 240, and
// 240 / 256 = 0.9375. Country cells therefore have indices 0 to 279 to themselves. Row 20 ends at
// y = 252, and 14 cells end at x = 252, which leaves 4 transparent pixels at the right and bottom
// of the atlas.
constexpr int UNKNOWN_CELL = 20 * PER_ROW; // u 0, v 0.9375

// Flag colours.
constexpr uint32_t RED = rgb_hex(0xd52b1e), WHITE = rgb_hex(0xffffff), BLUE = rgb_hex(0x0039a6),
                   NAVY = rgb_hex(0x012169), SKY = rgb_hex(0x74acdf), GREEN = rgb_hex(0x009246),
                   GOLD = rgb_hex(0xffce00), BLACK = rgb_hex(0x000000), ORANGE = rgb_hex(0xff883e),
                   MAROON = rgb_hex(0x9e3039), SAFFRON = rgb_hex(0xff9933), CRIMSON = rgb_hex(0xc8102e);

using Flag = Image;

// Equal horizontal bands, top to bottom.
void hbands(Flag& f, std::initializer_list<uint32_t> colours) {
	// Multiplying before dividing makes each band start exactly where the previous one ends, and
	// the last end at FH, even when FH is not divisible by n. Seven bands have edges 0, 6, 13, 20,
	// 27, 34, 41 and 48. Callers repeat a colour to get a wider band: red, yellow, yellow, red
	// gives heights 12, 24 and 12.
	int n = (int)colours.size(), i = 0;
	for(uint32_t c : colours) {
		img_rect(f, 0, FH * i / n, FW, FH * (i + 1) / n, c);
		i++;
	}
}

// Equal vertical bands, hoist to fly.
void vbands(Flag& f, std::initializer_list<uint32_t> colours) {
	// Uses the same gapless integer edges as hbands, but along the width: three colours give bands
	// of 24 pixels, and four give 18.
	int n = (int)colours.size(), i = 0;
	for(uint32_t c : colours) {
		img_rect(f, FW * i / n, 0, FW * (i + 1) / n, FH, c);
		i++;
	}
}

// A cross centred a third of the way from the hoist.
void nordic(Flag& f, uint32_t bg, uint32_t cross, uint32_t inner = 0) {
	// The background has to go first because the cross is painted over it. The integer sizes come
	// out as cx = 28, cy = 24 and w = 9, so the cross is 18 pixels thick and the optional inner
	// one, at w / 2 = 4, is 8 thick.
	img_fill(f, bg);
	int cx = FW * 7 / 18, cy = FH / 2, w = FH / 5;
	img_rect(f, cx - w, 0, cx + w, FH, cross);
	img_rect(f, 0, cy - w, FW, cy + w, cross);
	// Zero means no inner cross. Colours from rgb_hex carry full alpha by default, so even black
	// is nonzero and could be used as an inner colour.
	if(inner) {
		img_rect(f, cx - w / 2, 0, cx + w / 2, FH, inner);
		img_rect(f, 0, cy - w / 2, FW, cy + w / 2, inner);
	}
}

// The base covers the whole hoist edge and the tip lies at half height, depth being a fraction of
// the flag's width: 0.45 puts the tip at x = 32.4. Call it after the bands, which would otherwise
// cover it.
void hoist_triangle(Flag& f, uint32_t c, float depth = 0.45f) {
	float t[6] = {0, 0, FW * depth, FH / 2.0f, 0, (float)FH};
	img_polygon(f, t, 3, c);
}

void disc(Flag& f, float cx, float cy, float r, uint32_t c) {
	img_circle(f, cx * FW, cy * FH, r * FH, c);
}

// Takes the same fractional units as disc and draws five points without rotation. Small values
// nearly vanish in the atlas: r = 0.05 is 2.4 canvas pixels, a radius of only 0.6 atlas pixels.
void star(Flag& f, float cx, float cy, float r, uint32_t c) {
	img_star(f, cx * FW, cy * FH, r * FH, 5, 0, c);
}

// Cuts the crescent by painting a smaller disc in bg over the right side of the first, so bg must
// match the colour already behind it. The factor FH / FW converts the shift from height units to
// width units. The cutting disc reaches 0.28r + 0.8r = 1.08r to the right, just past the outer
// edge, which opens the shape towards the fly and leaves a thickness of 0.48r at the left.
void crescent(Flag& f, float cx, float cy, float r, uint32_t c, uint32_t bg) {
	disc(f, cx, cy, r, c);
	disc(f, cx + r * 0.28f * FH / FW, cy, r * 0.8f, bg);
}

// Draws on an image of its own, so the thick ends of the diagonals are cut off at the w x h
// rectangle instead of spilling over the rest of the flag when this is used as a canton. The order
// matters: white diagonals, thinner red ones, then the white upright cross and the red one on top.
// All thicknesses follow h, so a height of 48 gives an upright cross of 16 pixels white and 8 red,
// and 24 gives half of that.
void union_jack(Flag& f, int x0, int y0, int w, int h) {
	Image j = img_new(w, h, NAVY);
	float lw = h / 5.0f;
	img_line(j, 0, 0, (float)w, (float)h, lw, WHITE);
	img_line(j, (float)w, 0, 0, (float)h, lw, WHITE);
	img_line(j, 0, 0, (float)w, (float)h, lw / 2.5f, CRIMSON);
	img_line(j, (float)w, 0, 0, (float)h, lw / 2.5f, CRIMSON);
	img_rect(j, w / 2 - h / 6, 0, w / 2 + h / 6, h, WHITE);
	img_rect(j, 0, h / 2 - h / 6, w, h / 2 + h / 6, WHITE);
	img_rect(j, w / 2 - h / 10, 0, w / 2 + h / 10, h, CRIMSON);
	img_rect(j, 0, h / 2 - h / 10, w, h / 2 + h / 10, CRIMSON);
	img_draw(f, j, x0, y0);
}

// Fills the whole canvas and puts a 36 x 24 canton in the upper hoist quarter. Callers add their
// stars afterwards, since the fill would erase anything drawn earlier.
void ensign(Flag& f, uint32_t bg) {
	img_fill(f, bg);
	union_jack(f, 0, 0, FW / 2, FH / 2);
}

// Links a code to the function that paints it. The table's lambdas capture nothing, which is what
// lets them convert to plain function pointers.
struct FlagDraw {
	const char* code;
	void (*draw)(Flag&);
};

// The order of entries is free, because flags_atlas searches by code and the cell position comes
// from flag_codes. If a code appeared twice, the first entry would win. Each drawing starts on a
// transparent canvas and should cover all of it, or the gaps stay transparent in the atlas.
const FlagDraw flag_draws[] = {
    {"AE",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x00732f), WHITE, BLACK});
	     img_rect(f, 0, 0, FW / 4, FH, RED);
     }},
    {"AL",
     [](Flag& f) {
	     img_fill(f, RED);
	     // The angle is in radians: 0.785 is about 45 degrees, which turns the four points towards
	     // the corners.
	     img_star(f, FW / 2.0f, FH / 2.0f, FH * 0.33f, 4, 0.785f, BLACK);
     }},
    {"AM",
     [](Flag& f) {
	     hbands(f, {RED, BLUE, rgb_hex(0xf2a800)});
     }},
    {"AR",
     [](Flag& f) {
	     hbands(f, {SKY, WHITE, SKY});
	     disc(f, 0.5f, 0.5f, 0.12f, rgb_hex(0xf6b40e));
     }},
    {"AT",
     [](Flag& f) {
	     hbands(f, {RED, WHITE, RED});
     }},
    {"AU",
     [](Flag& f) {
	     ensign(f, NAVY);
	     star(f, 0.25f, 0.76f, 0.14f, WHITE);
	     star(f, 0.75f, 0.3f, 0.08f, WHITE);
	     star(f, 0.65f, 0.55f, 0.08f, WHITE);
	     star(f, 0.86f, 0.5f, 0.08f, WHITE);
	     star(f, 0.75f, 0.82f, 0.08f, WHITE);
     }},
    {"AX", [](Flag& f) { nordic(f, rgb_hex(0x0064ad), GOLD, RED); }},
    {"AZ",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x00b5e2), RED, rgb_hex(0x509e2f)});
	     crescent(f, 0.48f, 0.5f, 0.12f, WHITE, RED);
     }},
    {"BA",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x002395));
	     float t[6] = {FW * 0.28f, 0, FW * 0.72f, 0, FW * 0.72f, (float)FH};
	     img_polygon(f, t, 3, rgb_hex(0xfecb00));
     }},
    {"BD",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x006a4e));
	     disc(f, 0.45f, 0.5f, 0.3f, rgb_hex(0xf42a41));
     }},
    {"BE",
     [](Flag& f) {
	     vbands(f, {BLACK, rgb_hex(0xfdda24), rgb_hex(0xef3340)});
     }},
    {"BG",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0x00966e), rgb_hex(0xd62612)});
     }},
    {"BO",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xda291c), rgb_hex(0xf4e400), rgb_hex(0x007a33)});
     }},
    {"BR",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x009c3b));
	     float d[8] = {FW * 0.5f, FH * 0.1f, FW * 0.92f, FH * 0.5f, FW * 0.5f, FH * 0.9f, FW * 0.08f, FH * 0.5f};
	     img_polygon(f, d, 4, rgb_hex(0xffdf00));
	     disc(f, 0.5f, 0.5f, 0.22f, rgb_hex(0x002776));
     }},
    {"BY",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xc8313e));
	     img_rect(f, 0, FH * 2 / 3, FW, FH, rgb_hex(0x4aa657));
	     img_rect(f, 0, 0, FW / 9, FH, WHITE);
     }},
    {"CA",
     [](Flag& f) {
	     // The doubled white makes the middle band half the width: 18, 36 and 18 pixels.
	     vbands(f, {RED, WHITE, WHITE, RED});
	     img_star(f, FW / 2.0f, FH * 0.52f, FH * 0.3f, 7, 0, RED);
     }},
    {"CH",
     [](Flag& f) {
	     img_fill(f, RED);
	     // The arms are 8 pixels thick, x from 32 to 40 and y from 20 to 28. These edges are
	     // multiples of 4, so they shrink to exactly 2 sharp atlas pixels.
	     img_rect(f, FW / 2 - 4, FH / 2 - 14, FW / 2 + 4, FH / 2 + 14, WHITE);
	     img_rect(f, FW / 2 - 14, FH / 2 - 4, FW / 2 + 14, FH / 2 + 4, WHITE);
     }},
    {"CI",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0xf77f00), WHITE, rgb_hex(0x009e60)});
     }},
    {"CL",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0xd52b1e)});
	     img_rect(f, 0, 0, FW / 3, FH / 2, rgb_hex(0x0039a6));
	     // One sixth of the width and a quarter of the height are both 12 pixels, the centre of
	     // the 24 x 24 canton.
	     star(f, 1 / 6.0f, 0.25f, 0.14f, WHITE);
     }},
    {"CN",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xee1c25));
	     star(f, 0.17f, 0.27f, 0.16f, rgb_hex(0xffff00));
	     star(f, 0.34f, 0.1f, 0.05f, rgb_hex(0xffff00));
	     star(f, 0.4f, 0.22f, 0.05f, rgb_hex(0xffff00));
	     star(f, 0.4f, 0.38f, 0.05f, rgb_hex(0xffff00));
	     star(f, 0.34f, 0.5f, 0.05f, rgb_hex(0xffff00));
     }},
    {"CO",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xfcd116));
	     // The first colour already fills the canvas, so only the lower half is overpainted, in
	     // two strips of 12 pixels. The top band stays 24 high, giving a 2:1:1 division.
	     img_rect(f, 0, FH / 2, FW, FH * 3 / 4, rgb_hex(0x003893));
	     img_rect(f, 0, FH * 3 / 4, FW, FH, rgb_hex(0xce1126));
     }},
    {"CR",
     [](Flag& f) {
	     hbands(f, {BLUE, WHITE, RED, RED, WHITE, BLUE});
     }},
    {"CU",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x002a8f), WHITE, rgb_hex(0x002a8f), WHITE, rgb_hex(0x002a8f)});
	     hoist_triangle(f, rgb_hex(0xcf142b));
	     star(f, 0.15f, 0.5f, 0.14f, WHITE);
     }},
    {"CZ",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0xd7141a)});
	     hoist_triangle(f, rgb_hex(0x11457e), 0.5f);
     }},
    {"DE",
     [](Flag& f) {
	     hbands(f, {BLACK, rgb_hex(0xdd0000), GOLD});
     }},
    {"DK", [](Flag& f) { nordic(f, rgb_hex(0xc8102e), WHITE); }},
    {"DZ",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x006233), WHITE});
	     crescent(f, 0.5f, 0.5f, 0.26f, rgb_hex(0xd21034), WHITE);
     }},
    {"EE",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x0072ce), BLACK, WHITE});
     }},
    {"EG",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), WHITE, BLACK});
	     disc(f, 0.5f, 0.5f, 0.1f, rgb_hex(0xc09300));
     }},
    {"ES",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xaa151b), rgb_hex(0xf1bf00), rgb_hex(0xf1bf00), rgb_hex(0xaa151b)});
	     img_rect(f, FW / 4 - 4, FH / 2 - 6, FW / 4 + 4, FH / 2 + 6, rgb_hex(0xaa151b));
     }},
    {"FI", [](Flag& f) { nordic(f, WHITE, rgb_hex(0x002f6c)); }},
    {"FO", [](Flag& f) { nordic(f, WHITE, rgb_hex(0x0065bd), rgb_hex(0xef303e)); }},
    {"FR",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x002395), WHITE, rgb_hex(0xed2939)});
     }},
    {"GB", [](Flag& f) { union_jack(f, 0, 0, FW, FH); }},
    {"GE",
     [](Flag& f) {
	     img_fill(f, WHITE);
	     img_rect(f, FW / 2 - 4, 0, FW / 2 + 4, FH, RED);
	     img_rect(f, 0, FH / 2 - 4, FW, FH / 2 + 4, RED);
	     // Places a small cross in each of the four quarters. The casts truncate the centres to
	     // whole pixels, for example 0.2 * 72 = 14.4 to 14, and the offsets -1 and +2 give bars 3
	     // pixels thick because the upper bound is exclusive.
	     for(float cx : {0.2f, 0.8f})
		     for(float cy : {0.22f, 0.78f}) {
			     img_rect(f, (int)(cx * FW) - 1, (int)(cy * FH) - 4, (int)(cx * FW) + 2, (int)(cy * FH) + 4, RED);
			     img_rect(f, (int)(cx * FW) - 4, (int)(cy * FH) - 1, (int)(cx * FW) + 4, (int)(cy * FH) + 2, RED);
		     }
     }},
    {"GH",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), rgb_hex(0xfcd116), rgb_hex(0x006b3f)});
	     star(f, 0.5f, 0.52f, 0.17f, BLACK);
     }},
    {"GR",
     [](Flag& f) {
	     uint32_t b = rgb_hex(0x0d5eaf);
	     hbands(f, {b, WHITE, b, WHITE, b, WHITE, b, WHITE, b});
	     // FH * 5 / 9 is 26, the same integer edge hbands computes for the end of the fifth band,
	     // so the canton closes flush with a stripe. FH is used for the width as well, to keep the
	     // canton square.
	     img_rect(f, 0, 0, FH * 5 / 9, FH * 5 / 9, b);
	     img_rect(f, FH * 5 / 18 - 2, 0, FH * 5 / 18 + 3, FH * 5 / 9, WHITE);
	     img_rect(f, 0, FH * 5 / 18 - 2, FH * 5 / 9, FH * 5 / 18 + 3, WHITE);
     }},
    {"HK",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xde2910));
	     img_star(f, FW / 2.0f, FH / 2.0f, FH * 0.32f, 5, 0.3f, WHITE);
     }},
    {"HR",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xff0000), WHITE, rgb_hex(0x171796)});
	     // Nine 6 x 6 squares cover x from 27 to 45 and y from 12 to 30. An even i + j gives red,
	     // which puts red in the four corners and the centre.
	     for(int j = 0; j < 3; j++)
		     for(int i = 0; i < 3; i++)
			     img_rect(f, FW / 2 - 9 + i * 6, 12 + j * 6, FW / 2 - 3 + i * 6, 18 + j * 6,
			              (i + j) % 2 ? WHITE : rgb_hex(0xff0000));
     }},
    {"HU",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce2939), WHITE, rgb_hex(0x477050)});
     }},
    {"ID",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xff0000), WHITE});
     }},
    {"IE",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x169b62), WHITE, ORANGE});
     }},
    {"IL",
     [](Flag& f) {
	     img_fill(f, WHITE);
	     img_rect(f, 0, FH / 9, FW, FH * 2 / 9, rgb_hex(0x0038b8));
	     img_rect(f, 0, FH * 7 / 9, FW, FH * 8 / 9, rgb_hex(0x0038b8));
	     // The two triangles mirror each other about half height and together form a six-pointed
	     // star. They are filled separately, so the overlap is solid; joined in one even-odd
	     // polygon it would become a hole.
	     float a[6] = {FW / 2.0f, FH * 0.3f, FW / 2.0f + 8, FH * 0.62f, FW / 2.0f - 8, FH * 0.62f};
	     float b[6] = {FW / 2.0f, FH * 0.7f, FW / 2.0f + 8, FH * 0.38f, FW / 2.0f - 8, FH * 0.38f};
	     img_polygon(f, a, 3, rgb_hex(0x0038b8));
	     img_polygon(f, b, 3, rgb_hex(0x0038b8));
     }},
    {"IN",
     [](Flag& f) {
	     hbands(f, {SAFFRON, WHITE, rgb_hex(0x138808)});
	     img_ring(f, FW / 2.0f, FH / 2.0f, 4, 6.5f, rgb_hex(0x000080));
     }},
    {"IQ",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), WHITE, BLACK});
	     img_rect(f, FW / 2 - 12, FH / 2 - 3, FW / 2 + 12, FH / 2 + 3, rgb_hex(0x007a3d));
     }},
    {"IR",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x239f40), WHITE, rgb_hex(0xda0000)});
	     disc(f, 0.5f, 0.5f, 0.1f, rgb_hex(0xda0000));
     }},
    {"IS", [](Flag& f) { nordic(f, rgb_hex(0x02529c), WHITE, rgb_hex(0xdc1e35)); }},
    {"IT",
     [](Flag& f) {
	     vbands(f, {GREEN, rgb_hex(0xf1f2f1), rgb_hex(0xce2b37)});
     }},
    {"JP",
     [](Flag& f) {
	     img_fill(f, WHITE);
	     disc(f, 0.5f, 0.5f, 0.3f, rgb_hex(0xbc002d));
     }},
    {"KP",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x024fa2), WHITE, rgb_hex(0xed1c27), rgb_hex(0xed1c27), rgb_hex(0xed1c27), WHITE,
	                rgb_hex(0x024fa2)});
	     disc(f, 0.33f, 0.5f, 0.2f, WHITE);
	     star(f, 0.33f, 0.5f, 0.18f, rgb_hex(0xed1c27));
     }},
    {"KR",
     [](Flag& f) {
	     img_fill(f, WHITE);
	     disc(f, 0.5f, 0.5f, 0.25f, rgb_hex(0x003478));
	     float half = FH * 0.25f;
	     // Repaints the upper half of the blue disc in red, pixel by pixel: y runs from 12 to 23
	     // and x from 24 to 47. Adding 0.5 measures from the pixel's centre, which keeps the half
	     // disc symmetrical. At y = 12, the pixel x = 36 lies about 11.5 from the centre and is
	     // painted, while x = 24 lies about 16.3 away and is skipped.
	     for(int y = (int)(FH / 2 - half); y < FH / 2; y++)
		     for(int x = (int)(FW / 2 - half); x < FW / 2 + half; x++)
			     if(std::hypot(x + 0.5f - FW / 2.0f, y + 0.5f - FH / 2.0f) < half)
				     img_put(f, x, y, rgb_hex(0xcd2e3a));
	     for(float cx : {0.2f, 0.8f})
		     for(float cy : {0.25f, 0.75f})
			     img_rect(f, (int)(cx * FW) - 4, (int)(cy * FH) - 5, (int)(cx * FW) + 4, (int)(cy * FH) + 5, BLACK);
     }},
    {"KW",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x007a3d), WHITE, rgb_hex(0xce1126)});
	     // The inner corners at y = 16 and y = 32 meet the edges of the middle band, so the
	     // slanted sides end exactly where the colours change.
	     float t[8] = {0, 0, FW * 0.25f, FH / 3.0f, FW * 0.25f, FH * 2 / 3.0f, 0, (float)FH};
	     img_polygon(f, t, 4, BLACK);
     }},
    {"KZ",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x00afca));
	     disc(f, 0.5f, 0.45f, 0.18f, rgb_hex(0xfec50c));
     }},
    {"LAN",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x1c2833));
	     img_frame(f, 0, 0, FW, FH, 3, rgb_hex(0x58d68d));
	     // Glyphs are 5 cells high, so at scale 5 the text is 25 pixels tall. That is the 25 in
	     // the vertical centring; change both together.
	     img_text(f, (FW - img_text_width(5, "LAN")) / 2, (FH - 25) / 2, 5, "LAN", rgb_hex(0x58d68d));
     }},
    {"LB",
     [](Flag& f) {
	     hbands(f, {RED, WHITE, WHITE, RED});
	     float tree[6] = {FW / 2.0f, FH * 0.28f, FW / 2.0f + 10, FH * 0.68f, FW / 2.0f - 10, FH * 0.68f};
	     img_polygon(f, tree, 3, rgb_hex(0x00a651));
     }},
    {"LT",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xfdb913), rgb_hex(0x006a44), rgb_hex(0xc1272d)});
     }},
    {"LU",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xef3340), WHITE, rgb_hex(0x00a3e0)});
     }},
    {"LV",
     [](Flag& f) {
	     img_fill(f, MAROON);
	     // The integer edges are 19 and 28, so the bands are 19, 9 and 20 pixels high, close to
	     // 2:1:2.
	     img_rect(f, 0, FH * 2 / 5, FW, FH * 3 / 5, WHITE);
     }},
    {"MA",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xc1272d));
	     star(f, 0.5f, 0.52f, 0.22f, rgb_hex(0x006233));
     }},
    {"MC",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), WHITE});
     }},
    {"MD",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x0046ae), rgb_hex(0xffd200), rgb_hex(0xcc092f)});
     }},
    {"MK",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xd20000));
	     for(int i = 0; i < 8; i++) {
		     float a = i * 3.1415927f / 4;
		     // Eight rays leave the centre 45 degrees apart. Their length of 72 exceeds the
		     // distance to a corner, about 43.3, so each one runs off the canvas. The disc drawn
		     // after the loop covers the point where they meet.
		     img_line(f, FW / 2.0f, FH / 2.0f, FW / 2.0f + std::cos(a) * FW, FH / 2.0f + std::sin(a) * FW, 4,
		              rgb_hex(0xffe600));
	     }
	     disc(f, 0.5f, 0.5f, 0.16f, rgb_hex(0xffe600));
     }},
    {"MX",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x006847), WHITE, rgb_hex(0xce1126)});
	     disc(f, 0.5f, 0.5f, 0.12f, rgb_hex(0x8c5a2b));
     }},
    {"MY",
     [](Flag& f) {
	     hbands(f, {RED, WHITE, RED, WHITE, RED, WHITE, RED});
	     // FH * 4 / 7 is 27, the edge hbands uses below the fourth stripe, so the canton ends
	     // flush with it.
	     img_rect(f, 0, 0, FW / 2, FH * 4 / 7, rgb_hex(0x010066));
	     crescent(f, 0.18f, 0.29f, 0.2f, rgb_hex(0xffcc00), rgb_hex(0x010066));
	     star(f, 0.33f, 0.29f, 0.12f, rgb_hex(0xffcc00));
     }},
    {"NG",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x008751), WHITE, rgb_hex(0x008751)});
     }},
    {"NL",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xae1c28), WHITE, rgb_hex(0x21468b)});
     }},
    {"NO", [](Flag& f) { nordic(f, rgb_hex(0xba0c2f), WHITE, rgb_hex(0x00205b)); }},
    {"NZ",
     [](Flag& f) {
	     ensign(f, NAVY);
	     for(auto p : {std::pair{0.75f, 0.25f}, {0.65f, 0.5f}, {0.85f, 0.45f}, {0.75f, 0.8f}}) {
		     // The white star has to come first: with radii of 4.8 and 2.88 pixels, the red one on
		     // top leaves a white rim.
		     star(f, p.first, p.second, 0.1f, WHITE);
		     star(f, p.first, p.second, 0.06f, CRIMSON);
	     }
     }},
    {"PE",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0xd91023), WHITE, rgb_hex(0xd91023)});
     }},
    {"PH",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x0038a8), rgb_hex(0xce1126)});
	     hoist_triangle(f, WHITE, 0.43f);
	     disc(f, 0.14f, 0.5f, 0.09f, rgb_hex(0xfcd116));
     }},
    {"PK",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x01411c));
	     img_rect(f, 0, 0, FW / 4, FH, WHITE);
	     crescent(f, 0.6f, 0.5f, 0.3f, WHITE, rgb_hex(0x01411c));
	     star(f, 0.72f, 0.4f, 0.1f, WHITE);
     }},
    {"PL",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0xdc143c)});
     }},
    {"PR",
     [](Flag& f) {
	     hbands(f, {RED, WHITE, RED, WHITE, RED});
	     hoist_triangle(f, rgb_hex(0x0050f0));
	     star(f, 0.15f, 0.5f, 0.14f, WHITE);
     }},
    {"PS",
     [](Flag& f) {
	     hbands(f, {BLACK, WHITE, rgb_hex(0x007a3d)});
	     hoist_triangle(f, rgb_hex(0xce1126), 0.4f);
     }},
    {"PT",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xff0000));
	     img_rect(f, 0, 0, FW * 2 / 5, FH, rgb_hex(0x006600));
	     disc(f, 0.4f, 0.5f, 0.2f, rgb_hex(0xffff00));
	     disc(f, 0.4f, 0.5f, 0.12f, rgb_hex(0xff0000));
     }},
    {"QA",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x8a1538));
	     img_rect(f, 0, 0, FW / 3, FH, WHITE);
	     for(int i = 0; i < 5; i++) {
		     // Five teeth of 9.6 pixels stack without gaps down the full 48. Each base starts one
		     // pixel inside the white area, at x = 23, so no seam shows at x = 24, and the tip
		     // reaches x = 32.
		     float y = FH * i / 5.0f;
		     float t[6] = {FW / 3.0f - 1, y, FW / 3.0f + 8, y + FH / 10.0f, FW / 3.0f - 1, y + FH / 5.0f};
		     img_polygon(f, t, 3, WHITE);
	     }
     }},
    {"RO",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x002b7f), rgb_hex(0xfcd116), rgb_hex(0xce1126)});
     }},
    {"RS",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xc6363c), rgb_hex(0x0c4076), WHITE});
	     // The shield is filled before its one-pixel frame, which would otherwise be painted over.
	     img_rect(f, FW / 4 - 5, FH / 4, FW / 4 + 5, FH * 3 / 5, rgb_hex(0xc6363c));
	     img_frame(f, FW / 4 - 5, FH / 4, FW / 4 + 5, FH * 3 / 5, 1, rgb_hex(0xedb92e));
     }},
    {"RU",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0x0039a6), rgb_hex(0xd52b1e)});
     }},
    {"SA",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0x006c35));
	     img_rect(f, FW / 4, FH * 3 / 10, FW * 3 / 4, FH * 4 / 10, WHITE);
	     img_rect(f, FW / 4, FH * 6 / 10, FW * 3 / 4, FH * 13 / 20, WHITE);
     }},
    {"SE", [](Flag& f) { nordic(f, rgb_hex(0x006aa7), rgb_hex(0xfecc00)); }},
    {"SG",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xef3340), WHITE});
	     crescent(f, 0.17f, 0.25f, 0.17f, WHITE, rgb_hex(0xef3340));
	     // Spreads five stars around a ring: 1.2566 is a fifth of a full turn, and -1.57 is a
	     // quarter turn back, which puts the first star at the top because y grows downwards. The
	     // factors 0.05 and 0.09 scale width and height, giving 3.6 and 4.32 pixels, so the ring
	     // is nearly round.
	     for(int i = 0; i < 5; i++)
		     star(f, 0.27f + 0.05f * std::cos(i * 1.2566f - 1.57f), 0.25f + 0.09f * std::sin(i * 1.2566f - 1.57f),
		          0.04f, WHITE);
     }},
    {"SI",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0x005da4), rgb_hex(0xed1c24)});
	     img_rect(f, FW / 4 - 5, FH / 5, FW / 4 + 5, FH / 2, rgb_hex(0x005da4));
	     img_frame(f, FW / 4 - 5, FH / 5, FW / 4 + 5, FH / 2, 1, rgb_hex(0xed1c24));
     }},
    {"SK",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0x0b4ea2), rgb_hex(0xee1c25)});
	     // Nested rectangles build the shield from the outside in. The red one is inset by 2
	     // pixels so that a white rim remains, and the two white bars then form a cross on it.
	     img_rect(f, FW / 4 - 7, FH / 4, FW / 4 + 7, FH * 3 / 4, WHITE);
	     img_rect(f, FW / 4 - 5, FH / 4 + 2, FW / 4 + 5, FH * 3 / 4 - 2, rgb_hex(0xee1c25));
	     img_rect(f, FW / 4 - 1, FH / 4 + 4, FW / 4 + 1, FH * 3 / 4 - 6, WHITE);
	     img_rect(f, FW / 4 - 4, FH / 2 - 4, FW / 4 + 4, FH / 2 - 2, WHITE);
     }},
    {"SY",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), WHITE, BLACK});
	     star(f, 0.36f, 0.5f, 0.12f, rgb_hex(0x007a3d));
	     star(f, 0.64f, 0.5f, 0.12f, rgb_hex(0x007a3d));
     }},
    {"TH",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xa51931), WHITE, rgb_hex(0x2d2a4a), rgb_hex(0x2d2a4a), WHITE, rgb_hex(0xa51931)});
     }},
    {"TN",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xe70013));
	     disc(f, 0.5f, 0.5f, 0.27f, WHITE);
	     // The cut-out colour is WHITE, not the red of the field, because the crescent lies on the
	     // white disc. The cutting disc reaches 0.216 from the centre, within the disc's 0.27, and
	     // so stays invisible.
	     crescent(f, 0.5f, 0.5f, 0.2f, rgb_hex(0xe70013), WHITE);
     }},
    {"TR",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xe30a17));
	     crescent(f, 0.4f, 0.5f, 0.27f, WHITE, rgb_hex(0xe30a17));
	     star(f, 0.6f, 0.5f, 0.12f, WHITE);
     }},
    {"TW",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xfe0000));
	     img_rect(f, 0, 0, FW / 2, FH / 2, rgb_hex(0x000095));
	     img_star(f, FW / 4.0f, FH / 4.0f, FH * 0.16f, 12, 0, WHITE);
     }},
    {"UA",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x0057b7), rgb_hex(0xffd700)});
     }},
    {"US",
     [](Flag& f) {
	     uint32_t r = rgb_hex(0xb22234);
	     hbands(f, {r, WHITE, r, WHITE, r, WHITE, r, WHITE, r, WHITE, r, WHITE, r});
	     // FH * 7 / 13 is 25, the same edge hbands gives the seventh stripe, so the canton ends
	     // flush with it.
	     img_rect(f, 0, 0, FW * 2 / 5, FH * 7 / 13, rgb_hex(0x3c3b6e));
	     // Twenty 2 x 2 dots stand for the star field, with odd rows shifted right by 2. The
	     // furthest dot ends at x = 27 and y = 23, inside the 28 x 25 canton. A dot has a quarter
	     // of the area of an atlas pixel, so it shows up there as a light tint.
	     for(int j = 0; j < 4; j++)
		     for(int i = 0; i < 5; i++)
			     img_rect(f, 3 + i * 5 + (j % 2) * 2, 3 + j * 6, 5 + i * 5 + (j % 2) * 2, 5 + j * 6, WHITE);
     }},
    {"UY",
     [](Flag& f) {
	     hbands(f, {WHITE, rgb_hex(0x0038a8), WHITE, rgb_hex(0x0038a8), WHITE, rgb_hex(0x0038a8), WHITE,
	                rgb_hex(0x0038a8), WHITE});
	     img_rect(f, 0, 0, FW * 2 / 5, FH * 5 / 9, WHITE);
	     disc(f, 0.2f, 0.28f, 0.16f, rgb_hex(0xfcd116));
     }},
    {"VE",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xffcc00), rgb_hex(0x00247d), rgb_hex(0xcf142b)});
	     for(int i = 0; i < 8; i++) {
		     // The angle runs from 0.15 to 0.85 of a half turn, 27 to 153 degrees, making an arch
		     // that is open at the bottom. The float factor comes before i / 7 is applied, so
		     // nothing is lost to integer division. The dots lie between about y = 18 and y =
		     // 23.5, inside the middle band from 16 to 32.
		     float a = 3.1415927f * (0.15f + 0.7f * i / 7);
		     img_circle(f, FW / 2.0f - std::cos(a) * 12, FH / 2.0f + 4 - std::sin(a) * 10, 1.6f, WHITE);
	     }
     }},
    {"VN",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xda251d));
	     star(f, 0.5f, 0.53f, 0.3f, rgb_hex(0xffff00));
     }},
    {"YE",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xce1126), WHITE, BLACK});
     }},
    {"YU",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x0c4076), WHITE, rgb_hex(0xc6363c)});
     }},
    {"CS",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x0c4076), WHITE, rgb_hex(0xc6363c)});
     }},
    {"ZA",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0xe03c31), rgb_hex(0x001489)});
	     // Four shapes are laid from the largest to the smallest: white, green, yellow, black.
	     // Each leaves a strip of the one beneath visible as an edging, so swapping any two would
	     // hide a border.
	     float w[12] = {0,         0,          FW * 0.35f, FH * 0.38f, (float)FW, FH * 0.38f,
	                    (float)FW, FH * 0.62f, FW * 0.35f, FH * 0.62f, 0,         (float)FH};
	     img_polygon(f, w, 6, WHITE);
	     float g[12] = {0,         FH * 0.1f,  FW * 0.4f, FH * 0.44f, (float)FW, FH * 0.44f,
	                    (float)FW, FH * 0.56f, FW * 0.4f, FH * 0.56f, 0,         FH * 0.9f};
	     img_polygon(f, g, 6, rgb_hex(0x007749));
	     float t[6] = {0, FH * 0.22f, FW * 0.27f, FH * 0.5f, 0, FH * 0.78f};
	     img_polygon(f, t, 3, rgb_hex(0xffb612));
	     float b[6] = {0, FH * 0.3f, FW * 0.2f, FH * 0.5f, 0, FH * 0.7f};
	     img_polygon(f, b, 3, BLACK);
     }},
    {"BS",
     [](Flag& f) {
	     hbands(f, {rgb_hex(0x00778b), rgb_hex(0xffc72c), rgb_hex(0x00778b)});
	     hoist_triangle(f, BLACK, 0.4f);
     }},
    {"JM",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xfed100));
	     // The yellow diagonals are never drawn; they are what remains between the four triangles.
	     // The tips stop short of the centre, at x = 28.8 and 43.2 and at y = 20.2 and 27.8, and
	     // widening a triangle thins the cross.
	     float l[6] = {0, FH * 0.12f, FW * 0.4f, FH / 2.0f, 0, FH * 0.88f};
	     float r[6] = {(float)FW, FH * 0.12f, FW * 0.6f, FH / 2.0f, (float)FW, FH * 0.88f};
	     float t[6] = {FW * 0.1f, 0, FW * 0.9f, 0, FW / 2.0f, FH * 0.42f};
	     float b[6] = {FW * 0.1f, (float)FH, FW * 0.9f, (float)FH, FW / 2.0f, FH * 0.58f};
	     img_polygon(f, l, 3, BLACK);
	     img_polygon(f, r, 3, BLACK);
	     img_polygon(f, t, 3, rgb_hex(0x009b3a));
	     img_polygon(f, b, 3, rgb_hex(0x009b3a));
     }},
    {"KE",
     [](Flag& f) {
	     // Six bands of 8 pixels, with the doubled red making the middle 16 high. The disc of
	     // radius 9 reaches just beyond it, one pixel into each white band.
	     hbands(f, {BLACK, WHITE, rgb_hex(0xbb0000), rgb_hex(0xbb0000), WHITE, rgb_hex(0x006600)});
	     img_circle(f, FW / 2.0f, FH / 2.0f, 9, rgb_hex(0xbb0000));
	     img_rect(f, FW / 2 - 2, FH / 2 - 9, FW / 2 + 2, FH / 2 + 9, BLACK);
     }},
    {"EC",
     [](Flag& f) {
	     img_fill(f, rgb_hex(0xffdd00));
	     img_rect(f, 0, FH / 2, FW, FH * 3 / 4, rgb_hex(0x034ea2));
	     img_rect(f, 0, FH * 3 / 4, FW, FH, rgb_hex(0xed1c24));
	     disc(f, 0.5f, 0.5f, 0.12f, rgb_hex(0x8c5a2b));
     }},
    {"FX",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x002395), WHITE, rgb_hex(0xed2939)});
     }},
    {"SN",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x00853f), rgb_hex(0xfdef42), rgb_hex(0xe31b23)});
	     star(f, 0.5f, 0.52f, 0.15f, rgb_hex(0x00853f));
     }},
    {"ML",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x14b53a), rgb_hex(0xfcd116), rgb_hex(0xce1126)});
     }},
    {"TD",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0x002664), rgb_hex(0xfecb00), rgb_hex(0xc60c30)});
     }},
    {"GN",
     [](Flag& f) {
	     vbands(f, {rgb_hex(0xce1126), rgb_hex(0xfcd116), rgb_hex(0x009460)});
     }},
};

// Codes without a drawing: a plain grey cell showing the code.
void neutral(Flag& f, const char* code) {
	// At scale 6 the text is 5 * 6 = 30 pixels high, hence FH - 30 in the centring. The width is
	// measured from the code, so its length may vary.
	img_fill(f, rgb_hex(0xb8bcc4));
	img_frame(f, 0, 0, FW, FH, 2, rgb_hex(0x80848c));
	img_text(f, (FW - img_text_width(6, code)) / 2, (FH - 30) / 2, 6, code, rgb_hex(0x40444c));
}

// Unknown codes: dark grey with a question mark.
void unknown(Flag& f) {
	// Same layout as neutral, but at scale 7, which makes the text 35 pixels high.
	img_fill(f, rgb_hex(0x50545c));
	img_frame(f, 0, 0, FW, FH, 2, rgb_hex(0x30343a));
	img_text(f, (FW - img_text_width(7, "?")) / 2, (FH - 35) / 2, 7, "?", rgb_hex(0xe8e8e8));
}

// Expects a canvas of FW x FH, since the copy reads the shrunk pixels with a row length of CELL_W.
// Index 15, for instance, gives column 1 and row 1, so its cell starts at (18, 12).
void place(Image& atlas, const Flag& f, int index) {
	Image cell = img_shrink(f, K);
	for(int y = 0; y < CELL_H; y++)
		for(int x = 0; x < CELL_W; x++)
			img_put(atlas, (index % PER_ROW) * CELL_W + x, (index / PER_ROW) * CELL_H + y, cell.px[y * CELL_W + x]);
}

} // namespace

Image flags_atlas(void) {
	Image atlas = img_new(256, 256);
	// k is both the position in flag_codes and the cell index, so changing the order of that list
	// moves the flags in the atlas. FLAG_CODE_COUNT must not exceed UNKNOWN_CELL (280), or the
	// unknown cell drawn below would overwrite a country.
	for(int k = 0; k < FLAG_CODE_COUNT; k++) {
		// A fresh canvas for each code keeps one flag's pixels from showing through the next.
		Flag f = img_new(FW, FH);
		bool drawn = false;
		// A plain linear search is enough for a table this small in a build tool. strcmp compares
		// the text and its case exactly.
		for(const FlagDraw& d : flag_draws)
			if(!strcmp(d.code, flag_codes[k])) {
				d.draw(f);
				drawn = true;
				break;
			}
		if(!drawn)
			neutral(f, flag_codes[k]);
		place(atlas, f, k);
	}
	Flag f = img_new(FW, FH);
	unknown(f);
	place(atlas, f, UNKNOWN_CELL);
	return atlas;
}

// Rebuilds the atlas on every call and returns the PNG writer's result, so the caller learns of a
// failed write. The path is joined with a slash, so dir needs none at its end.
bool flags_write(const std::string& dir) {
	return img_write_png(flags_atlas(), dir + "/png/ui/flags.png");
}
