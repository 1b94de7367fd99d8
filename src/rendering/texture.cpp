/*
 * Turns PNG files and computed pixel buffers into GL textures and draws them as 2D quads. A
 * picture goes from file to decoded RGBA pixels, is scaled if the GL needs another size, and is
 * uploaded, after which its pixels are freed and the Texture keeps its name and size. texture_init
 * needs a current GL context and the map's image; texture_release_all must run while that context
 * still exists. The sights stay out of the start-up table: texture_sight swaps them in on demand
 * and remembers the current one in sight_loaded. The palette and flag lookups are arithmetic and
 * searching without GL.
 */
#include "rendering/texture.h"

#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <lodepng.h>

#include "core/log.h"
#include "world/map.h"

Texture texture_splash;
Texture texture_health;
Texture texture_block;
Texture texture_grenade;
Texture texture_ammo_semi;
Texture texture_ammo_smg;
Texture texture_ammo_shotgun;
Texture texture_gun_semi;
Texture texture_gun_smg;
Texture texture_gun_shotgun;
Texture texture_white;
Texture texture_target;
Texture texture_indicator;
Texture texture_player;
Texture texture_medical;
Texture texture_intel;
Texture texture_command;
Texture texture_tracer;
Texture texture_ui_wait;
Texture texture_ui_join;
Texture texture_ui_reload;
Texture texture_ui_bg;
Texture texture_ui_input;
Texture texture_ui_box_empty;
Texture texture_ui_box_check;
Texture texture_ui_arrow;
Texture texture_ui_flags;
Texture texture_ui_alert;

Texture texture_palette;
Texture texture_overview;
Texture texture_fog_ramp;
Texture texture_map_preview;

// The sights are missing here on purpose of memory: texture_sight loads them through its own
// table. A row marked true is switched to linear filtering after its upload.
const TextureFile texture_files[] = {
    {"png/splash.png", &texture_splash, false},
    {"png/health.png", &texture_health, false},
    {"png/block.png", &texture_block, false},
    {"png/grenade.png", &texture_grenade, false},
    {"png/semiammo.png", &texture_ammo_semi, false},
    {"png/smgammo.png", &texture_ammo_smg, false},
    {"png/shotgunammo.png", &texture_ammo_shotgun, false},
    {"png/white.png", &texture_white, false},
    {"png/target.png", &texture_target, false},
    {"png/indicator.png", &texture_indicator, false},
    {"png/player.png", &texture_player, false},
    {"png/medical.png", &texture_medical, false},
    {"png/intel.png", &texture_intel, false},
    {"png/command.png", &texture_command, false},
    {"png/tracer.png", &texture_tracer, false},
    {"png/ui/wait.png", &texture_ui_wait, true},
    {"png/ui/join.png", &texture_ui_join, false},
    {"png/ui/reload.png", &texture_ui_reload, false},
    {"png/ui/bg.png", &texture_ui_bg, false},
    {"png/ui/input.png", &texture_ui_input, false},
    {"png/ui/box_empty.png", &texture_ui_box_empty, false},
    {"png/ui/box_check.png", &texture_ui_box_check, false},
    {"png/ui/arrow.png", &texture_ui_arrow, false},
    {"png/ui/flags.png", &texture_ui_flags, true},
    {"png/ui/alert.png", &texture_ui_alert, true},
};
const int texture_file_count = sizeof(texture_files) / sizeof(texture_files[0]);

// Atlas order of the flag cells, sorted by byte value for the binary search
// ("LAN" marks servers on the local network).
const char* const flag_codes[FLAG_CODE_COUNT] = {
    "AD",  "AE", "AF", "AG", "AI", "AL", "AM", "AN", "AO", "AQ", "AR", "AS", "AT", "AU", "AW", "AX", "AZ", "BA",
    "BB",  "BD", "BE", "BF", "BG", "BH", "BI", "BJ", "BL", "BM", "BN", "BO", "BR", "BS", "BT", "BV", "BW", "BY",
    "BZ",  "CA", "CC", "CD", "CF", "CG", "CH", "CI", "CK", "CL", "CM", "CN", "CO", "CR", "CS", "CU", "CV", "CX",
    "CY",  "CZ", "DE", "DJ", "DK", "DM", "DO", "DZ", "EC", "EE", "EG", "EH", "ER", "ES", "ET", "FI", "FJ", "FK",
    "FM",  "FO", "FR", "FX", "GA", "GB", "GD", "GE", "GF", "GG", "GH", "GI", "GL", "GM", "GN", "GP", "GQ", "GR",
    "GS",  "GT", "GU", "GW", "GY", "HK", "HM", "HN", "HR", "HT", "HU", "ID", "IE", "IL", "IN", "IO", "IQ", "IR",
    "IS",  "IT", "JE", "JM", "JO", "JP", "KE", "KG", "KH", "KI", "KM", "KN", "KP", "KR", "KW", "KY", "KZ", "LA",
    "LAN", "LB", "LC", "LI", "LK", "LR", "LS", "LT", "LU", "LV", "LY", "MA", "MC", "MD", "ME", "MF", "MG", "MH",
    "MK",  "ML", "MM", "MN", "MO", "MP", "MQ", "MR", "MS", "MT", "MU", "MV", "MW", "MX", "MY", "MZ", "NA", "NC",
    "NE",  "NF", "NG", "NI", "NL", "NO", "NP", "NR", "NU", "NZ", "OM", "PA", "PE", "PF", "PG", "PH", "PK", "PL",
    "PM",  "PN", "PR", "PS", "PT", "PW", "PY", "QA", "RE", "RO", "RS", "RU", "RW", "SA", "SB", "SC", "SD", "SE",
    "SG",  "SH", "SI", "SJ", "SK", "SL", "SM", "SN", "SO", "SR", "ST", "SV", "SY", "SZ", "TC", "TD", "TF", "TG",
    "TH",  "TJ", "TK", "TL", "TM", "TN", "TO", "TP", "TR", "TT", "TV", "TW", "TZ", "UA", "UG", "UM", "US", "UY",
    "UZ",  "VA", "VC", "VE", "VG", "VI", "VN", "VU", "WF", "WS", "XT", "YE", "YT", "YU", "ZA", "ZM", "ZW",
};
static_assert(sizeof(flag_codes) / sizeof(flag_codes[0]) == FLAG_CODE_COUNT);

// The sheet is 256 pixels wide, so 14 cells of 18 pixels take 252 of them. The 251 codes fill 18
// rows of 12 pixels, down to pixel 216.
static constexpr int FLAGS_PER_ROW = 14;
static constexpr float FLAG_CELL_WIDTH = 18.0f / 256.0f;
static constexpr float FLAG_CELL_HEIGHT = 12.0f / 256.0f;

// Must agree with texture_build_fog_ramp, which fills 512 x 512 pixels whatever the buffer's size.
static constexpr int FOG_RAMP_SIZE = 512;
static constexpr int PALETTE_SIZE = 64;

// Uploads the texture's pixels into its bound name with nearest filtering
// and repeat wrap, then lets go of them (the minimap's belong to the map).
static void texture_upload(Texture* texture) {
	glBindTexture(GL_TEXTURE_2D, texture->texture_id);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
	             texture->pixels);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	glBindTexture(GL_TEXTURE_2D, 0);
	// The exception is recognised by address, so a copy of texture_overview would not be spared.
	// Clearing the pointer makes a later free of the same texture harmless.
	if(texture != &texture_overview) {
		free(texture->pixels);
		texture->pixels = nullptr;
	}
}

// Has to follow texture_upload, which sets nearest filtering; the setting then stays with the
// texture object.
static void texture_set_linear(const Texture* texture) {
	glBindTexture(GL_TEXTURE_2D, texture->texture_id);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	glBindTexture(GL_TEXTURE_2D, 0);
}

bool texture_decode_png(Texture* texture, const uint8_t* data, size_t length, const char* name) {
	// The header states the size before anything is inflated: a picture of a
	// few bytes can claim gigabytes of pixels.
	unsigned width = 0, height = 0;
	LodePNGState state;
	lodepng_state_init(&state);
	unsigned error = lodepng_inspect(&width, &height, &state, data, length);
	lodepng_state_cleanup(&state);
	// The cast makes the product 64 bits wide: 65536 x 65536 would wrap to 0 in 32 bits and pass.
	// A picture of exactly the limit, such as 8192 x 2048, is accepted.
	if(!error && (uint64_t)width * height > TEXTURE_MAX_PIXELS) {
		log_warn("Could not load texture %s: %u x %u pixels is more than we take", name, width, height);
		return false;
	}
	unsigned char* pixels = nullptr;
	if(!error)
		error = lodepng_decode32(&pixels, &width, &height, data, length);
	// Catches a failure of either the inspection or the decoding. pixels is still null after a
	// failed inspection, so freeing it does nothing.
	if(error) {
		log_warn("Could not load texture (%u): %s", error, lodepng_error_text(error));
		free(pixels);
		return false;
	}
	// The old pixels go only once the new ones exist, which is what leaves the texture untouched
	// on failure.
	free(texture->pixels);
	texture->width = (int)width;
	texture->height = (int)height;
	texture->pixels = (uint32_t*)pixels;
	return true;
}

// Generates a new GL name without looking at the old one, so a caller that loads again must first
// delete or forget that name, as texture_sight and texture_release_all do.
void texture_create(Texture* texture, const char* filename) {
	unsigned char* data = nullptr;
	size_t length = 0;
	unsigned error = lodepng_load_file(&data, &length, filename);
	if(error) {
		log_warn("Could not load texture (%u): %s", error, lodepng_error_text(error));
		free(data);
		return;
	}
	bool decoded = texture_decode_png(texture, data, length, filename);
	free(data);
	if(!decoded)
		return;
	// A limit of 0 leaves the GL's own maximum as the limit.
	texture_resize_pow2(texture, 0);
	glGenTextures(1, &texture->texture_id);
	texture_upload(texture);
}

void texture_create_raw(Texture* texture, int width, int height, uint32_t* pixels) {
	// An existing name is kept, so the fog ramp can be rebuilt again and again without leaking
	// textures. The old pixels pointer is simply overwritten, because the upload has already
	// cleared it or the buffer belongs to the map.
	if(!texture->texture_id)
		glGenTextures(1, &texture->texture_id);
	texture->width = width;
	texture->height = height;
	texture->pixels = pixels;
	texture_resize_pow2(texture, width > height ? width : height);
	texture_upload(texture);
}

void texture_resize_pow2(Texture* texture, int limit) {
	GLint max_size = 0;
	glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
	const char* extensions = (const char*)glGetString(GL_EXTENSIONS);
	// A null extension string counts as no support, so sizes then go through the power-of-two
	// branch.
	bool npot = extensions && strstr(extensions, "ARB_texture_non_power_of_two");
	texture_resize_with(texture, limit, max_size, npot);
}

// Smallest power of two that is at least n: 512 stays 512, 513 gives 1024, and 0 gives 1. n must
// not exceed 2^30, or the shift overflows; a decoded picture's side is at most 2^24.
static int next_pow2(int n) {
	int p = 1;
	while(p < n)
		p <<= 1;
	return p;
}

void texture_resize_with(Texture* texture, int limit, int max_size, bool npot) {
	if(max_size > limit)
		limit = max_size;

	int old_w = texture->width, old_h = texture->height;
	int new_w, new_h;
	if(npot) {
		if(old_w <= limit && old_h <= limit)
			return;
		new_w = old_w < limit ? old_w : limit;
		new_h = old_h < limit ? old_h : limit;
	} else {
		// Each side is rounded up by itself, so the proportions may change: 640 x 480 becomes 1024
		// x 512 under a limit of 4096. Texture coordinates run from 0 to 1, so drawing is not
		// affected.
		new_w = next_pow2(old_w);
		new_h = next_pow2(old_h);
		if(new_w > limit)
			new_w = limit;
		if(new_h > limit)
			new_h = limit;
	}
	if(new_w == old_w && new_h == old_h)
		return;

	log_info("texture original: %i:%i now: %i:%i limit: %i", old_w, old_h, new_w, new_h, limit);

	uint32_t* resized = (uint32_t*)malloc((size_t)new_w * new_h * sizeof(uint32_t));
	if(!resized)
		log_allocation_failed("texture_resize_pow2", __LINE__);
	const uint8_t* src = (const uint8_t*)texture->pixels;
	uint8_t* dst = (uint8_t*)resized;
	const size_t count = (size_t)old_w * old_h;
	// Bilinear scaling: each new pixel is mapped back into the old picture and blends four pixels
	// there. Going from 640 to 1024 wide, i = 1 lands at x = 0.625, so old column 0 weighs 0.375
	// and column 1 weighs 0.625.
	for(int j = 0; j < new_h; j++) {
		for(int i = 0; i < new_w; i++) {
			float x = (float)i / new_w * old_w;
			float y = (float)j / new_h * old_h;
			int fx = (int)floorf(x), fy = (int)floorf(y);
			float ax = x - fx, ay = y - fy;
			// Neighbours by linear index: a row's right-hand neighbour is the
			// next row's first pixel; past the end the last pixel stands in.
			size_t base = (size_t)fy * old_w + fx;
			size_t index[4] = {base, base + 1, base + old_w, base + old_w + 1};
			float weight[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
			for(size_t& k : index)
				if(k >= count)
					k = count - 1;
			// The bytes are blended one channel at a time, since summing whole pixel words would
			// carry from one colour into the next. The weights add up to 1, and the result is cut
			// down to a whole number, not rounded.
			for(int c = 0; c < 4; c++) {
				float sum = 0.0f;
				for(int n = 0; n < 4; n++)
					sum += src[index[n] * 4 + c] * weight[n];
				dst[((size_t)j * new_w + i) * 4 + c] = (uint8_t)sum;
			}
		}
	}
	// src still points into the old buffer during the loops, so it can be freed only here.
	free(texture->pixels);
	texture->pixels = resized;
	texture->width = new_w;
	texture->height = new_h;
}

// Every hue has at least one positive component, so no valid entry is 0 and the 0 for bad
// arguments is unambiguous.
uint32_t palette_color(int step, int hue) {
	static const int base[8][3] = {
	    {15, 15, 15}, {31, 0, 0}, {31, 15, 0}, {31, 31, 0}, {0, 31, 0}, {0, 31, 31}, {0, 0, 31}, {31, 0, 31},
	};
	if(step < 0 || step > 7 || hue < 0 || hue > 7)
		return 0;
	uint32_t color = 0;
	for(int k = 0; k < 3; k++) {
		int c = base[hue][k];
		int v;
		// A component of 31 climbs by 64 a step (31, 95, 159, 223, then capped at 255), one of 15
		// by 32 up to 239. A component of 0 stays dark until step 4 and then runs 31, 95, 159,
		// 223, which fades the hue towards white. Hue 1 at step 4 is thus red 255, green 31, blue
		// 31, packed as 0x001F1FFF.
		if(c > 0)
			v = c + (2 * c + 2) * step;
		else
			v = step < 4 ? 0 : 64 * step - 225;
		if(v > 255)
			v = 255;
		color |= (uint32_t)v << (8 * k);
	}
	return color;
}

// Compares whole words, so the colour's top byte must be 0; one with an opaque alpha byte matches
// nothing. On failure step and hue are left unwritten.
bool palette_find(uint32_t color, int* step, int* hue) {
	for(int h = 0; h < 8; h++)
		for(int s = 0; s < 8; s++)
			if(palette_color(s, h) == color) {
				*step = s;
				*hue = h;
				return true;
			}
	return false;
}

void texture_build_palette(uint32_t* pixels) {
	// The two-pixel gaps between the squares stay transparent.
	memset(pixels, 0, PALETTE_SIZE * PALETTE_SIZE * sizeof(uint32_t));
	for(int hue = 0; hue < 8; hue++)
		for(int step = 0; step < 8; step++) {
			// Bytes in memory are red, green, blue, alpha: the colour word with
			// an opaque top byte.
			uint32_t pixel = palette_color(step, hue) | 0xFF000000u;
			// Hues are rows and steps are columns, 8 pixels apart: step 3 of hue 2 starts at x =
			// 24, y = 16, which is index 16 * 64 + 24 = 1048.
			for(int y = 0; y < 6; y++)
				for(int x = 0; x < 6; x++)
					pixels[(hue * 8 + y) * PALETTE_SIZE + step * 8 + x] = pixel;
		}
}

// The sights are large (three full-screen pictures, 9 MiB of texture) and a
// player looks through one at a time: only the one asked for last is kept.
static const TextureFile sight_files[3] = {
    {"png/semi.png", &texture_gun_semi, false},
    {"png/smg.png", &texture_gun_smg, false},
    {"png/shotgun.png", &texture_gun_shotgun, false},
};
// Index into sight_files of the sight held now, or -1 for none.
static int sight_loaded = -1;

// Any number other than 0 and 2 selects the SMG sight. The returned pointer stays valid, but its
// GL name is deleted as soon as another gun's sight is asked for.
const Texture* texture_sight(int gun) {
	int g = gun == 0 ? 0 : gun == 2 ? 2 : 1;
	if(sight_loaded != g) {
		if(sight_loaded >= 0) {
			// The old name has to be deleted before it is zeroed, or its texture memory could no
			// longer be given back.
			Texture* old = sight_files[sight_loaded].texture;
			if(old->texture_id)
				glDeleteTextures(1, &old->texture_id);
			old->texture_id = 0;
		}
		// A picture that does not load is asked for once: its warning is
		// logged once and it draws as nothing.
		texture_create(sight_files[g].texture, sight_files[g].filename);
		sight_loaded = g;
	}
	return sight_files[g].texture;
}

void texture_init(void) {
	// Names of an earlier context mean nothing in this one.
	sight_loaded = -1;
	for(const TextureFile& sight : sight_files)
		sight.texture->texture_id = 0;
	for(int i = 0; i < texture_file_count; i++) {
		texture_create(texture_files[i].texture, texture_files[i].filename);
		// Must come after texture_create, whose upload would set the filter back to nearest.
		if(texture_files[i].linear)
			texture_set_linear(texture_files[i].texture);
	}

	uint32_t* palette = (uint32_t*)malloc(PALETTE_SIZE * PALETTE_SIZE * sizeof(uint32_t));
	CHECK_ALLOCATION_ERROR(palette);
	texture_build_palette(palette);
	// The texture takes the buffer and the upload frees it, so it must not be freed here.
	texture_create_raw(&texture_palette, PALETTE_SIZE, PALETTE_SIZE, palette);

	texture_create_raw(&texture_overview, map_extent_x, map_extent_z, (uint32_t*)map_overview_image);
	texture_fog_ramp_update();
}

// Deletes a texture the current context holds and forgets it; its pixels
// (when still ours) are freed.
static void release(Texture* texture, bool owns_pixels) {
	// Pixels are usually null by now, and freeing null does nothing; a picture that was decoded
	// but not uploaded still has some.
	if(texture->texture_id)
		glDeleteTextures(1, &texture->texture_id);
	if(owns_pixels)
		free(texture->pixels);
	*texture = Texture{};
}

void texture_release_all(void) {
	for(int i = 0; i < texture_file_count; i++)
		release(texture_files[i].texture, true);
	for(const TextureFile& sight : sight_files)
		release(sight.texture, true);
	// Without this, texture_sight would take the emptied sight for loaded and return it without
	// loading the file again.
	sight_loaded = -1;
	release(&texture_palette, true);
	// The minimap's pixels are the map's image.
	release(&texture_overview, false);
	release(&texture_fog_ramp, true);
	release(&texture_map_preview, true);
}

// Each call allocates 1 MiB, which the upload frees again, and keeps the texture's GL name from
// the first call.
void texture_fog_ramp_update(void) {
	uint32_t* fog = (uint32_t*)malloc(FOG_RAMP_SIZE * FOG_RAMP_SIZE * sizeof(uint32_t));
	CHECK_ALLOCATION_ERROR(fog);
	texture_build_fog_ramp(fog);
	texture_create_raw(&texture_fog_ramp, FOG_RAMP_SIZE, FOG_RAMP_SIZE, fog);
}

// Two triangles of 2D vertices with their texture coordinates, six of each.
static void draw_triangles(const float* vertices, const float* coords) {
	// The arrays are read from the caller's memory during the draw call, so they may live on its
	// stack. This needs no buffer bound to GL_ARRAY_BUFFER, or the pointers would be taken as
	// offsets into it.
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_TEXTURE_COORD_ARRAY);
	glVertexPointer(2, GL_FLOAT, 0, vertices);
	glTexCoordPointer(2, GL_FLOAT, 0, coords);
	glDrawArrays(GL_TRIANGLES, 0, 6);
	glDisableClientState(GL_TEXTURE_COORD_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}

// Two triangles from the top-left corner downward, with the texture's (0, 0)
// at the top-left.
static void draw_quad(float x, float y, float w, float h, float u, float v, float us, float vs) {
	// The corners go top-left, bottom-left, bottom-right, then top-left, bottom-right, top-right,
	// both counter-clockwise with y upward. v grows while y falls, because the first pixel row is
	// the picture's top.
	const float vertices[12] = {x, y, x, y - h, x + w, y - h, x, y, x + w, y - h, x + w, y};
	const float coords[12] = {u, v, u, v + vs, u + us, v + vs, u, v, u + us, v + vs, u + us, v};
	draw_triangles(vertices, coords);
}

static void draw_quad_rotated(float x, float y, float w, float h, float angle) {
	// Corners are offsets from the centre, turned first and moved to (x, y) afterwards; the other
	// order would swing the quad around the screen's origin. At a quarter turn the top-left corner
	// (-w/2, h/2) lands at (-h/2, -w/2).
	const float local[12] = {-w / 2, h / 2, -w / 2, -h / 2, w / 2, -h / 2, -w / 2, h / 2, w / 2, -h / 2, w / 2, h / 2};
	const float coords[12] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0};
	float c = cosf(angle), s = sinf(angle);
	float vertices[12];
	for(int i = 0; i < 6; i++) {
		vertices[i * 2] = x + local[i * 2] * c - local[i * 2 + 1] * s;
		vertices[i * 2 + 1] = y + local[i * 2] * s + local[i * 2 + 1] * c;
	}
	draw_triangles(vertices, coords);
}

static void textured_begin(const Texture* texture) {
	glEnable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glBindTexture(GL_TEXTURE_2D, texture->texture_id);
}

// Switches blending and texturing off whatever they were before, so a caller that had them on must
// enable them again.
static void textured_end(void) {
	glBindTexture(GL_TEXTURE_2D, 0);
	glDisable(GL_BLEND);
	glDisable(GL_TEXTURE_2D);
}

void texture_draw(const Texture* texture, float x, float y, float w, float h) {
	texture_draw_region(texture, x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
}

// us and vs are the region's width and height in texture coordinates, not its far corner: one flag
// cell takes 18/256 and 12/256.
void texture_draw_region(const Texture* texture, float x, float y, float w, float h, float u, float v, float us,
                         float vs) {
	textured_begin(texture);
	draw_quad(x, y, w, h, u, v, us, vs);
	textured_end();
}

void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle) {
	textured_begin(texture);
	draw_quad_rotated(x, y, w, h, angle);
	textured_end();
}

void texture_draw_frame(float x, float y, float w, float h) {
	draw_quad(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
}

void texture_draw_frame_rotated(float x, float y, float w, float h, float angle) {
	draw_quad_rotated(x, y, w, h, angle);
}

// Works only while flag_codes is in strcmp order, where a prefix comes first: LA, LAN, LB. A code
// added out of order could make itself or others unfindable. The 251 entries need at most 8
// comparisons.
int flag_atlas_index(const char* code) {
	int lo = 0, hi = FLAG_CODE_COUNT - 1;
	while(lo <= hi) {
		int mid = (lo + hi) / 2;
		int cmp = strcmp(code, flag_codes[mid]);
		if(cmp == 0)
			return mid;
		if(cmp < 0)
			hi = mid - 1;
		else
			lo = mid + 1;
	}
	return -1;
}

// The index splits into column and row: "AX" is entry 15, so column 1 of row 1, giving u = 18/256
// and v = 12/256. The cell for unknown codes begins at pixel row 240, below the last flags.
void flag_atlas_cell(const char* code, float* u, float* v) {
	int k = flag_atlas_index(code);
	if(k < 0) {
		*u = 0.0f;
		*v = 0.9375f;
		return;
	}
	*u = (k % FLAGS_PER_ROW) * FLAG_CELL_WIDTH;
	*v = (k / FLAGS_PER_ROW) * FLAG_CELL_HEIGHT;
}
