/*
 * Checks the texture code from plain computation up to drawing: palette colours, resizing, PNG
 * decoding and flag cells need no GL context, while the loading tests share one hidden context.
 * Pixels are 32-bit values with red in the lowest byte and alpha in the highest, so opaque red
 * reads 0xFF0000FF. Textures are checked both in their struct and by reading them back from the
 * driver. Tests that load pictures enter a TempDir first, because the paths are relative, and
 * allocate the map before texture_init, which uses the map's overview image.
 */
#include "rendering/texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <lodepng.h>
#include <string>
#include <vector>

#include "core/log.h"
#include "log_capture.h"
#include "test_util.h"
#include "world/map.h"

namespace {

// The texture's pixels as the driver holds them (ours are gone once uploaded).
std::vector<uint32_t> texture_read(const Texture* t) {
	// The driver writes the whole of level 0 here, so the struct's width and height must match
	// what was uploaded or the buffer would be the wrong size.
	std::vector<uint32_t> pixels((size_t)t->width * t->height);
	glBindTexture(GL_TEXTURE_2D, t->texture_id);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	return pixels;
}

// Only for textures that own their pixels. The overview shares the map's image, so freeing it here
// would take the buffer away from the map; the tests delete its GL name alone.
void texture_release(Texture* t) {
	if(t->texture_id)
		glDeleteTextures(1, &t->texture_id);
	free(t->pixels);
	*t = Texture{};
}

// With hue 0 the greys climb by 0x20 from 0x0F: step 3 gives 0x0F + 3 * 0x20 = 0x6F, and step 7
// gives 0xEF. A step or hue outside the palette yields 0.
TEST(Palette, ColoursFollowHueAndBrightnessSteps) {
	const struct {
		int step, hue;
		uint32_t rgb; // 0x00BBGGRR
	} cases[] = {
	    {3, 0, 0x6F6F6F}, // the default block colour (111, 111, 111)
	    {0, 0, 0x0F0F0F}, {7, 0, 0xEFEFEF}, {3, 1, 0x0000DF}, {4, 1, 0x1F1FFF}, // green and blue start rising at step 4
	    {5, 2, 0x5FAFFF}, {7, 6, 0xFFDFDF}, {0, 6, 0x1F0000}, {8, 0, 0},        {0, -1, 0}, // outside the palette
	};
	for(const auto& c : cases)
		EXPECT_EQ(palette_color(c.step, c.hue), c.rgb) << "step " << c.step << " hue " << c.hue;
}

TEST(Palette, TexturePutsOpaqueSquaresOnAnEightPixelGrid) {
	// The buffer starts with a value that is neither a colour of the palette nor transparent, so
	// the zeros checked in the gaps prove that the builder writes those too.
	std::vector<uint32_t> pixels(64 * 64, 0x12345678);
	texture_build_palette(pixels.data());
	auto at = [&](int x, int y) { return pixels[y * 64 + x]; };
	EXPECT_EQ(at(8 * 3, 0), 0xFF6F6F6Fu);
	// Columns are brightness steps and rows are hues, so this is step 4 of hue 1: 0x1F1FFF from
	// the test above with full alpha added.
	EXPECT_EQ(at(8 * 4 + 5, 8 * 1 + 5), 0xFF1F1FFFu) << "last pixel of the 6 x 6 square";
	EXPECT_EQ(at(8 * 4 + 6, 8 * 1), 0u) << "gap column is transparent";
	EXPECT_EQ(at(8 * 4, 8 * 1 + 7), 0u) << "gap row is transparent";
}

// Without support for other sizes each side goes up to the next power of two, then is cut to the
// larger of limit and max_size. So 3000 becomes 4096 and is cut to 2048, unless the limit of 4096
// raises the ceiling; 10 becomes 16. With support, 5000 is only cut to 4096 and 10 stays.
TEST(TextureResize, SizesFollowTheGlCapabilities) {
	const struct {
		int w, h, limit, max_size;
		bool npot;
		int new_w, new_h;
	} cases[] = {
	    {100, 50, 0, 4096, false, 128, 64},   {100, 50, 0, 4096, true, 100, 50},
	    {64, 32, 0, 4096, false, 64, 32},     {5000, 10, 0, 4096, true, 4096, 10},
	    {3000, 10, 0, 2048, false, 2048, 16}, {3000, 10, 4096, 2048, false, 4096, 16}, // the larger limit wins
	};
	for(const auto& c : cases) {
		Texture t = {};
		t.width = c.w;
		t.height = c.h;
		t.pixels = (uint32_t*)calloc((size_t)c.w * c.h, 4);
		texture_resize_with(&t, c.limit, c.max_size, c.npot);
		EXPECT_EQ(t.width, c.new_w) << c.w << "x" << c.h;
		EXPECT_EQ(t.height, c.new_h) << c.w << "x" << c.h;
		// Resizing can replace the buffer, so the pointer to free is the one now in the struct,
		// not the one allocated above.
		free(t.pixels);
	}
}

TEST(TextureResize, LogsOnlyWhenTheSizeChanges) {
	LogCapture log;
	Texture t = {};
	t.width = 100;
	t.height = 50;
	t.pixels = (uint32_t*)calloc(100 * 50, 4);
	// This call has to come first: it leaves 100 x 50 as it is, so the log must still be empty of
	// resize messages. The second call then changes the size of the same texture.
	texture_resize_with(&t, 0, 4096, true);
	EXPECT_EQ(log.text().find("texture original"), std::string::npos);
	texture_resize_with(&t, 0, 4096, false);
	EXPECT_NE(log.text().find("texture original: 100:50 now: 128:64 limit: 4096"), std::string::npos) << log.text();
	free(t.pixels);
}

TEST(TextureResize, SamplesBilinearlyByLinearIndex) {
	// One row of three pixels stretched to four: the last target pixel's right
	// neighbour lies past the buffer and is replaced by the last pixel.
	Texture t = {};
	t.width = 3;
	t.height = 1;
	t.pixels = (uint32_t*)malloc(3 * 4);
	const uint8_t red[3] = {0, 100, 200};
	for(int i = 0; i < 3; i++)
		t.pixels[i] = 0xFF000000u | red[i];
	texture_resize_with(&t, 0, 4096, false);
	ASSERT_EQ(t.width, 4);
	ASSERT_EQ(t.height, 1);
	// Target pixel i samples at i * 3 / 4, that is 0, 0.75, 1.5 and 2.25. Between 0, 100 and 200
	// this gives 0, 75 and 150, and the last one blends 200 with itself.
	const uint8_t expected[4] = {0, 75, 150, 200};
	for(int i = 0; i < 4; i++) {
		EXPECT_EQ(t.pixels[i] & 0xFF, expected[i]) << "pixel " << i;
		EXPECT_EQ(t.pixels[i] >> 24, 0xFFu) << "alpha of pixel " << i;
	}
	free(t.pixels);
}

TEST(TextureDecode, PictureClaimingHugeSizeIsRefusedBeforeInflating) {
	// A 2 x 2 picture whose header is made to claim 5000 x 5000 pixels (100 MB
	// of RGBA): refused from the header, the texture keeps what it had.
	const uint8_t rgba[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
	unsigned char* png = nullptr;
	size_t length = 0;
	ASSERT_EQ(lodepng_encode32(&png, &length, rgba, 2, 2), 0u);
	// The copy lets the encoder's buffer be freed at once, and keeps an intact picture for the
	// cut-short case at the end.
	std::vector<uint8_t> small(png, png + length);
	free(png);

	Texture t = {};
	ASSERT_TRUE(texture_decode_png(&t, small.data(), small.size(), "small.png"));
	EXPECT_EQ(t.width, 2);
	EXPECT_EQ(t.height, 2);
	EXPECT_EQ(t.pixels[0], 0xFF0000FFu) << "top left is red";

	std::vector<uint8_t> huge = small;
	// A PNG chunk opens with a 4-byte length and a 4-byte type, which is why width and height lie
	// at 8 and 12 from here. The value 5000 is written as the bytes 00 00 13 88.
	unsigned char* ihdr = huge.data() + 8; // after the signature
	for(int at : {8, 12})                  // width, then height, big-endian
		for(int i = 0; i < 4; i++)
			ihdr[at + i] = (uint8_t)(5000u >> (24 - 8 * i));
	// The checksum covers the changed header. Left stale, it could get the picture rejected as
	// damaged, and the size check would not be what is tested.
	lodepng_chunk_generate_crc(ihdr);
	LogCapture log;
	// The same texture is passed again on purpose: a failed decode must leave its size and pixels
	// as the good picture set them.
	EXPECT_FALSE(texture_decode_png(&t, huge.data(), huge.size(), "huge.png"));
	EXPECT_NE(log.text().find("Could not load texture huge.png: 5000 x 5000 pixels is more than we take"),
	          std::string::npos)
	    << log.text();
	EXPECT_EQ(t.width, 2) << "the texture keeps its picture";
	EXPECT_EQ(t.pixels[0], 0xFF0000FFu);

	EXPECT_FALSE(texture_decode_png(&t, small.data(), small.size() / 2, "cut.png")) << "a picture cut short";
	EXPECT_EQ(t.width, 2);
	free(t.pixels);
}

// Codes are matched exactly and in upper case; LAN is a cell of its own between LA and LB. The
// atlas has 14 cells to a row, so US at 232 = 16 * 14 + 8 is in row 16, column 8. Codes not found
// share the cell at column 0, row 20, since 20 * 0.046875 = 0.9375.
TEST(FlagAtlas, CodesMapToTheirCells) {
	const struct {
		const char* code;
		int index;
	} cases[] = {
	    {"AD", 0},   {"BS", 31}, {"LA", 125}, {"LAN", 126}, {"LB", 127}, {"US", 232},
	    {"ZW", 250}, {"us", -1}, {"L", -1},   {"", -1},     {"USA", -1},
	};
	for(const auto& c : cases) {
		EXPECT_EQ(flag_atlas_index(c.code), c.index) << c.code;
		// Neither coordinate can be -1, so a cell lookup that left them unwritten would fail the
		// checks below.
		float u = -1, v = -1;
		flag_atlas_cell(c.code, &u, &v);
		if(c.index < 0) {
			EXPECT_FLOAT_EQ(u, 0.0f) << c.code;
			EXPECT_FLOAT_EQ(v, 0.9375f) << c.code;
		} else {
			EXPECT_FLOAT_EQ(u, (c.index % 14) * 0.0703125f) << c.code;
			EXPECT_FLOAT_EQ(v, (c.index / 14) * 0.046875f) << c.code;
		}
	}
	float u, v;
	flag_atlas_cell("US", &u, &v);
	EXPECT_FLOAT_EQ(u, 8 * 0.0703125f) << "column 8";
	EXPECT_FLOAT_EQ(v, 16 * 0.046875f) << "row 16";
}

// One hidden context serves the whole suite: every new connection to the X
// server is one more chance for it to refuse.
class TextureLoading : public testing::Test {
  protected:
	static GlContext* context;
	// Bound anew for each test object. This relies on SetUpTestSuite having created the context
	// before the first of them is constructed.
	GlContext& ctx = *context;

	static void SetUpTestSuite() {
		context = new GlContext(64, 64);
	}
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}
};

GlContext* TextureLoading::context = nullptr;

TEST_F(TextureLoading, MissingPictureLogsAndStaysEmpty) {
	REQUIRE_GL(ctx);
	TempDir dir;
	LogCapture log;
	Texture t = {};
	texture_create(&t, "png/target.png");
	EXPECT_NE(log.text().find("Could not load texture (78): failed to open file for reading"), std::string::npos)
	    << log.text();
	EXPECT_EQ(t.texture_id, 0u);
	EXPECT_EQ(t.pixels, nullptr);
	EXPECT_EQ(t.width, 0);
	// Drawing it is harmless: it binds texture name 0.
	texture_draw(&t, 0, 10, 10, 10);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(TextureLoading, InitWithoutPicturesStillBuildsTheComputedTextures) {
	REQUIRE_GL(ctx);
	TempDir dir;
	// The map's overview image must exist before texture_init, which makes a texture that points
	// to it.
	map_alloc();
	LogCapture log;
	texture_init();
	std::string text = log.text();
	size_t warnings = 0;
	// Each search starts one character after the last match, so every warning is counted once; the
	// total must equal the number of picture files.
	for(size_t at = text.find("Could not load texture"); at != std::string::npos;
	    at = text.find("Could not load texture", at + 1))
		warnings++;
	EXPECT_EQ(warnings, (size_t)texture_file_count);
	EXPECT_EQ(texture_target.texture_id, 0u);
	EXPECT_NE(texture_palette.texture_id, 0u);
	EXPECT_EQ(texture_palette.pixels, nullptr) << "freed once the driver has it";
	// Pixel 24 of the first row is the corner of the square for step 3 and hue 0, the default
	// grey.
	EXPECT_EQ(texture_read(&texture_palette)[3 * 8], 0xFF6F6F6Fu);
	EXPECT_NE(texture_overview.texture_id, 0u);
	EXPECT_EQ((void*)texture_overview.pixels, (void*)map_overview_image) << "the map keeps its image";
	EXPECT_EQ(texture_overview.width, map_extent_x);
	EXPECT_NE(texture_fog_ramp.texture_id, 0u);
	// The ramp is 512 pixels wide, so index 256 * 512 + 256 is its middle and index 0 a corner.
	std::vector<uint32_t> fog = texture_read(&texture_fog_ramp);
	EXPECT_EQ(fog[256 * 512 + 256] >> 24, 0u) << "transparent centre";
	EXPECT_EQ(fog[0] >> 24, 255u) << "opaque corner";
	texture_release(&texture_palette);
	texture_release(&texture_fog_ramp);
	glDeleteTextures(1, &texture_overview.texture_id);
	texture_overview = Texture{};
}

TEST_F(TextureLoading, PngIsDecodedAndDrawnDownwardFromItsTopLeftCorner) {
	REQUIRE_GL(ctx);
	TempDir dir;
	std::filesystem::create_directory("png");
	// 2 x 2: red on top, green below.
	const uint8_t rgba[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
	ASSERT_EQ(lodepng_encode32_file("png/two.png", rgba, 2, 2), 0u);
	Texture t = {};
	texture_create(&t, "png/two.png");
	ASSERT_NE(t.texture_id, 0u);
	EXPECT_EQ(t.width, 2);
	EXPECT_EQ(texture_read(&t)[0], 0xFF0000FFu);

	// The 2D frame has to be set up before drawing, so that the coordinates given to texture_draw
	// are pixels of this 64 x 64 view.
	gl_frame_2d(64, 64);
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	glColor4f(1, 1, 1, 1);
	// GL counts y upward from the bottom, and 48 is the top edge: the picture hangs down from it
	// to 48 - 32 = 16.
	texture_draw(&t, 16, 48, 32, 32); // covers x 16 … 48, y 16 … 48
	uint8_t px[4];
	auto read = [&](int x, int y) {
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
		return (uint32_t)px[0] | (uint32_t)px[1] << 8 | (uint32_t)px[2] << 16;
	};
	EXPECT_EQ(read(32, 40), 0x0000FFu) << "top half shows the first row";
	EXPECT_EQ(read(32, 24), 0x00FF00u) << "bottom half shows the second row";
	EXPECT_EQ(read(32, 52), 0u) << "nothing above y";
	EXPECT_EQ(read(8, 32), 0u) << "nothing left of x";
	texture_release(&t);
}

// Only the sight of the gun in hand is held: the next gun's replaces it, the
// same gun again loads nothing, and a missing picture is tried once.
TEST_F(TextureLoading, OnlyTheSightAskedForLastIsKept) {
	REQUIRE_GL(ctx);
	TempDir dir;
	std::filesystem::create_directory("png");
	// The second pixel is transparent, which the read-back below uses to show that the picture's
	// alpha survives loading.
	const uint8_t grey[16] = {90, 90, 90, 255, 90, 90, 90, 0, 90, 90, 90, 0, 90, 90, 90, 255};
	for(const char* name : {"png/semi.png", "png/shotgun.png"})
		ASSERT_EQ(lodepng_encode32_file(name, grey, 2, 2), 0u);
	map_alloc();
	texture_init();
	EXPECT_EQ(texture_gun_semi.texture_id, 0u) << "nothing before it is asked for";

	const Texture* rifle = texture_sight(0);
	EXPECT_EQ(rifle, &texture_gun_semi);
	ASSERT_NE(rifle->texture_id, 0u);
	EXPECT_EQ(texture_read(rifle)[1] >> 24, 0u);
	// The name is kept aside because the struct is cleared when the next sight is loaded. With it
	// the test can ask the driver whether the texture was really deleted.
	unsigned int name = rifle->texture_id;
	EXPECT_EQ(texture_sight(0)->texture_id, name) << "asked again, kept";

	const Texture* shotgun = texture_sight(2);
	EXPECT_EQ(shotgun, &texture_gun_shotgun);
	EXPECT_NE(shotgun->texture_id, 0u);
	EXPECT_EQ(texture_gun_semi.texture_id, 0u) << "the rifle's sight is let go";
	EXPECT_EQ(glIsTexture(name), GL_FALSE);

	// Capturing starts only now, so the warnings texture_init gave about other absent pictures do
	// not enter the count.
	LogCapture log;
	EXPECT_EQ(texture_sight(1)->texture_id, 0u) << "no SMG picture";
	EXPECT_EQ(texture_gun_shotgun.texture_id, 0u);
	texture_sight(1);
	std::string text = log.text();
	// Equal first and last positions mean at most one warning for the two requests; the next check
	// rules out that there was none.
	EXPECT_EQ(text.find("Could not load texture"), text.rfind("Could not load texture")) << text;
	EXPECT_NE(text.find("Could not load texture"), std::string::npos) << text;

	// The sights need no release here: the request for the absent picture already let go of the
	// shotgun's. Only the computed textures remain.
	texture_release(&texture_palette);
	texture_release(&texture_fog_ramp);
	glDeleteTextures(1, &texture_overview.texture_id);
	texture_overview = Texture{};
}

} // namespace
