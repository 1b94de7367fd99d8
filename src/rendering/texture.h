// Textures: PNG pictures, the colour palette, the minimap and fog textures,
// and the 2D drawing calls. Main thread only (GL).
#pragma once

#include <cstddef>
#include <cstdint>

// One GL texture and, until it is uploaded, its pixels (RGBA bytes, rows from
// the top): the driver keeps its own copy, so ours is freed once it has it. A
// picture that failed to load stays all zero and draws with texture name 0.
typedef struct {
	int width; // after any resize
	int height;
	unsigned int texture_id; // 0 until uploaded
	uint32_t* pixels;        // null once uploaded; texture_overview's is the map's image
} Texture;

// Pictures, loaded by texture_init from png/ and png/ui/ (the sights: texture_sight).
extern Texture texture_splash;
extern Texture texture_health;
extern Texture texture_block;
extern Texture texture_grenade;
extern Texture texture_ammo_semi;
extern Texture texture_ammo_smg;
extern Texture texture_ammo_shotgun;
extern Texture texture_gun_semi;
extern Texture texture_gun_smg;
extern Texture texture_gun_shotgun;
extern Texture texture_white;
extern Texture texture_target;
extern Texture texture_indicator;
extern Texture texture_player;
extern Texture texture_medical;
extern Texture texture_intel;
extern Texture texture_command;
extern Texture texture_tracer;
extern Texture texture_ui_wait;
extern Texture texture_ui_join;
extern Texture texture_ui_reload;
extern Texture texture_ui_bg;
extern Texture texture_ui_input;
extern Texture texture_ui_box_empty;
extern Texture texture_ui_box_check;
extern Texture texture_ui_arrow;
extern Texture texture_ui_flags;
extern Texture texture_ui_alert;

// Computed textures.
extern Texture texture_palette;     // 64 x 64, one 6 x 6 square per palette entry
extern Texture texture_overview;    // 512 x 512 view of map_overview_image (not owned)
extern Texture texture_fog_ramp;    // 512 x 512 radial fog gradient
extern Texture texture_map_preview; // a cached map's top view in the server browser

typedef struct {
	const char* filename;
	Texture* texture;
	bool linear; // linear filtering instead of nearest
} TextureFile;

// The pictures texture_init loads, in loading order.
extern const TextureFile texture_files[];
extern const int texture_file_count;

// Loads every picture, builds the palette, the minimap and the fog textures.
// Needs the GL context and the map's minimap image.
void texture_init(void);
// The GL context ends: every texture above is deleted (the context must still
// be current) and left empty; texture_init loads them again.
void texture_release_all(void);
// Builds the fog gradient of the current fog_color and uploads it as
// texture_fog_ramp (at start-up and whenever the fog colour changes).
void texture_fog_ramp_update(void);
// The sight picture of a gun (0 rifle, 1 SMG, 2 shotgun), loaded when first
// asked for; asking for another gun's lets the last one go.
const Texture* texture_sight(int gun);
// Loads one PNG; on failure logs a WARN line and leaves the texture zero.
void texture_create(Texture* texture, const char* filename);
// Pictures larger than this many pixels are refused before they are inflated.
constexpr uint64_t TEXTURE_MAX_PIXELS = 4096 * 4096;
// Decodes a PNG image of length bytes into the texture's pixels (RGBA, top row
// first), replacing any it had; no GL. On failure logs one WARN line naming
// the picture and leaves the texture as it was.
bool texture_decode_png(Texture* texture, const uint8_t* data, size_t length, const char* name);
// Makes or remakes a texture from RGBA pixels; the texture takes the buffer.
void texture_create_raw(Texture* texture, int width, int height, uint32_t* pixels);
// Scales the pixels to a size the GL can take (powers of two without the
// non-power-of-two extension); the limit is at least GL_MAX_TEXTURE_SIZE.
void texture_resize_pow2(Texture* texture, int limit);
// The same with the GL's answers given: max_size is GL_MAX_TEXTURE_SIZE and
// npot whether non-power-of-two sizes are supported. Needs no GL context.
void texture_resize_with(Texture* texture, int limit, int max_size, bool npot);

// Palette entry of brightness step 0 … 7 and hue 0 … 7 as 0x00BBGGRR; 0 for
// any other argument.
uint32_t palette_color(int step, int hue);
// The palette cell (step, hue) of a packed colour; false when it has none.
bool palette_find(uint32_t color, int* step, int* hue);
// Fills a 64 x 64 image with the palette squares.
void texture_build_palette(uint32_t* pixels);

// Screen y grows upward: (x, y) is the top-left corner and the rectangle
// extends w to the right and h downward.
void texture_draw(const Texture* texture, float x, float y, float w, float h);
void texture_draw_region(const Texture* texture, float x, float y, float w, float h, float u, float v, float us,
                         float vs);
// Centred on (x, y), turned counter-clockwise by angle radians.
void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle);
// The same geometry with whatever texture, blending and colour the caller set.
void texture_draw_frame(float x, float y, float w, float h);
void texture_draw_frame_rotated(float x, float y, float w, float h, float angle);

// The country codes in atlas order (also read by the asset generator).
constexpr int FLAG_CODE_COUNT = 251;
extern const char* const flag_codes[FLAG_CODE_COUNT];
// Texture coordinates of a country's cell in png/ui/flags.png; an unknown
// code (the lookup is case-sensitive) gives the empty cell (0, 0.9375).
void flag_atlas_cell(const char* code, float* u, float* v);
// Index of the code in the atlas, −1 when unknown.
int flag_atlas_index(const char* code);

// --- Fog gradient (texture_fog.cpp) ---
// Fills 512 x 512 RGBA pixels with the fog gradient of the current fog_color:
// transparent at the centre, opaque fog colour from 256 pixels out.
void texture_build_fog_ramp(uint32_t* pixels);
