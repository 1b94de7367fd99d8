#include "rendering/font.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/log.h"
#include "log_capture.h"
#include "test_util.h"

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 64;

// Both faces from a Debian font package, in a private working directory.
// One hidden context serves the whole suite: every new connection to the X
// server is one more chance for it to refuse.
class Fonts : public testing::Test {
  protected:
	static GlContext* context;
	GlContext& ctx = *context;
	TempDir dir;

	static void SetUpTestSuite() {
		context = new GlContext(WIDTH, HEIGHT);
	}
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
	}

	void SetUp() override {
		if(!ctx.ok())
			return;
		std::filesystem::create_directory("fonts");
		std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", "fonts/Fixedsys.ttf");
		std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts/Terminal.ttf");
		font_init();
		font_use(FONT_FIXEDSYS);
		gl_frame_2d(WIDTH, HEIGHT);
		glColor4f(1, 1, 1, 1);
	}
	void TearDown() override {
		if(ctx.ok())
			font_clear_cache();
		font_use(FONT_FIXEDSYS);
	}

	// The leftmost (or rightmost) lit column of what the call draws, −1 when
	// nothing is lit.
	template <typename Draw> int lit_column(Draw draw, bool from_right) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		draw();
		std::vector<uint8_t> px(WIDTH * HEIGHT * 4);
		glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		for(int i = 0; i < WIDTH; i++) {
			int x = from_right ? WIDTH - 1 - i : i;
			for(int y = 0; y < HEIGHT; y++)
				if(px[(y * WIDTH + x) * 4] > 64)
					return x;
		}
		return -1;
	}
	template <typename Draw> int leftmost_lit(Draw draw) {
		return lit_column(draw, false);
	}
	template <typename Draw> int rightmost_lit(Draw draw) {
		return lit_column(draw, true);
	}
};

GlContext* Fonts::context = nullptr;

// Text is code page 437: every byte but 0 is a character with a width.
TEST_F(Fonts, WidthCountsEveryByteAsItsCharacter) {
	REQUIRE_GL(ctx);
	const float size = 20;
	const float plain = font_text_width(size, "AB");
	const float empty = font_text_width(size, "");
	EXPECT_FLOAT_EQ(empty, size * 0.125f);
	EXPECT_GT(plain, empty);
	for(const char* one : {"\x82", "\xC4", "\x01", "\t"})
		EXPECT_NEAR(font_text_width(size, (std::string("A") + one + "B").c_str()),
		            plain + font_text_width(size, one) - empty, 1e-3)
		    << (int)(uint8_t)one[0];
	EXPECT_GT(font_text_width(size, "\x82"), empty);
	font_use(7);
	EXPECT_FLOAT_EQ(font_text_width(size, "AB"), 0.0f) << "an unknown face has no width";
	EXPECT_EQ(font_find(size), nullptr);
}

// Bytes above 127 and below 32 draw the characters they stand for: é is an
// e with ink above it, ─ a line across its whole cell, ☺ something at all.
TEST_F(Fonts, HighAndLowBytesDrawTheirCharacters) {
	REQUIRE_GL(ctx);
	const float size = 40;
	auto ink = [&](const char* text) {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		font_draw(10, 60, size, text);
		std::vector<uint8_t> px(WIDTH * HEIGHT * 4);
		glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		std::vector<bool> lit(WIDTH * HEIGHT);
		for(int i = 0; i < WIDTH * HEIGHT; i++)
			lit[i] = px[i * 4] > 128;
		return lit;
	};
	auto top_row = [&](const std::vector<bool>& lit) {
		for(int y = HEIGHT - 1; y >= 0; y--)
			for(int x = 0; x < WIDTH; x++)
				if(lit[y * WIDTH + x])
					return y;
		return -1;
	};
	std::vector<bool> e = ink("e"), acute = ink("\x82");
	ASSERT_GE(top_row(e), 0);
	EXPECT_GT(top_row(acute), top_row(e) + 2) << "the accent stands above the e";

	std::vector<bool> line = ink("\xC4");
	int widest = 0;
	for(int y = 0; y < HEIGHT; y++) {
		int run = 0;
		for(int x = 0; x < WIDTH; x++)
			run += line[y * WIDTH + x];
		widest = std::max(widest, run);
	}
	EXPECT_GE(widest, (int)(font_text_width(size, "\xC4") - size * 0.125f) - 2) << "a line across the cell";
	EXPECT_GE(top_row(ink("\x01")), 0) << "the smiling face of byte 1";
}

// Names and chat lines come from servers: any byte may be in them, and none
// indexes past the glyph table (the sanitizer build catches a read outside
// it). 0xFF is the no-break space, which has no ink.
TEST_F(Fonts, EveryByteValueDrawsWithinTheGlyphTable) {
	REQUIRE_GL(ctx);
	const float size = 12;
	std::string all;
	for(int b = 1; b < 256; b++)
		all.push_back((char)b);
	for(int face : {FONT_FIXEDSYS, FONT_TERMINAL}) {
		font_use(face);
		EXPECT_GE(font_text_width(size, all.c_str()), 0.0f);
		font_draw(0, 40, size, all.c_str());
		font_draw_cut(0, 40, size, all.c_str(), 100.0f);
	}
	font_use(FONT_FIXEDSYS);
	std::string blank(20, '\xFF');
	EXPECT_EQ(leftmost_lit([&] { font_draw(0, 40, size, blank.c_str()); }), -1);
	EXPECT_GE(leftmost_lit([&] { font_draw(0, 40, size, "\xDB"); }), 0) << "the full block";
}

// Text that would run past the right edge of its box ends at the last glyph
// that fits; it is neither drawn beyond the edge nor wrapped.
TEST_F(Fonts, CutTextEndsAtTheBoxEdge) {
	REQUIRE_GL(ctx);
	const float size = 20;
	const char* text = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
	ASSERT_GT(font_text_width(size, text), WIDTH) << "the text must be wider than the window";
	for(float right : {40.0f, 100.0f, 161.5f}) {
		int last = rightmost_lit([&] { font_draw_cut(0, 40, size, text, right); });
		EXPECT_GT(last, 0) << right;
		EXPECT_LT(last, right) << "nothing past the edge at " << right;
		EXPECT_GT(last, right - font_text_width(size, "W")) << "no room left for a further glyph at " << right;
	}
	EXPECT_EQ(rightmost_lit([&] { font_draw_cut(0, 40, size, text, 1.0f); }), -1) << "no glyph fits";
	EXPECT_EQ(rightmost_lit([&] { font_draw_cut(0, 40, size, "ab", 1000.0f); }),
	          rightmost_lit([&] { font_draw(0, 40, size, "ab"); }))
	    << "text that fits is drawn whole";
}

// Outlined text keeps the caller's colour inside its glyphs and lies on a
// black ring as wide as font_outline_width says for its size, inside the
// box its cut gives it; without the outline the glyph meets the ground.
TEST_F(Fonts, OutlineRingsGlyphsInBlackAndKeepsTheirColour) {
	REQUIRE_GL(ctx);
	const uint8_t ground[3] = {40, 160, 60}, ink[3] = {200, 100, 50};
	std::vector<uint8_t> px(WIDTH * HEIGHT * 4);
	auto draw = [&](bool outline, float size, const char* text, float right) {
		glClearColor(ground[0] / 255.0f, ground[1] / 255.0f, ground[2] / 255.0f, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glColor3ub(ink[0], ink[1], ink[2]);
		bool before = font_outline(outline);
		font_draw_cut(10, 62, size, text, right);
		EXPECT_EQ(font_outline(before), outline);
		glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	};
	auto is = [&](int x, int y, const uint8_t* c) {
		const uint8_t* p = &px[(y * WIDTH + x) * 4];
		return abs(p[0] - c[0]) <= 2 && abs(p[1] - c[1]) <= 2 && abs(p[2] - c[2]) <= 2;
	};
	// How much darker than both the ground and the ink a pixel is: 1 black,
	// 0 as bright as the darker of them.
	auto darkness = [&](int x, int y) {
		auto light = [](const uint8_t* c) { return 3 * c[0] + 6 * c[1] + c[2]; };
		float dimmer = (float)std::min(light(ground), light(ink));
		return std::clamp(1.0f - light(&px[(y * WIDTH + x) * 4]) / dimmer, 0.0f, 1.0f);
	};
	// Along a row, left of the first ink: the darkness of the pixels between
	// it and the ground, in pixels of black (a ring whose edge falls between
	// two pixels darkens both in part); -1 without ink.
	auto ring = [&](int y) {
		int x = 0;
		while(x < WIDTH && !is(x, y, ink))
			x++;
		if(x == WIDTH)
			return -1.0f;
		float n = 0.0f;
		while(--x >= 0 && !is(x, y, ground))
			n += darkness(x, y);
		return n;
	};
	// The middle of the rows the ink reaches.
	auto middle_row = [&]() {
		int top = -1, bottom = -1;
		for(int y = 0; y < HEIGHT; y++)
			for(int x = 0; x < WIDTH; x++)
				if(is(x, y, ink)) {
					bottom = bottom < 0 ? y : bottom;
					top = y;
				}
		return (top + bottom) / 2;
	};
	for(float size : {20.0f, 30.0f, 40.0f, 50.0f, 60.0f}) {
		SCOPED_TRACE(size);
		draw(false, size, "\xDB", INFINITY);
		int row = middle_row();
		ASSERT_GT(row, 0);
		EXPECT_LT(ring(row), 0.5f) << "plain text meets the ground";
		draw(true, size, "\xDB", INFINITY);
		int width = font_outline_width(size);
		float dark = ring(middle_row());
		EXPECT_GE(dark, width - 0.5f) << "a ring of the outline's width";
		EXPECT_LE(dark, width + 1.5f) << "and no wider but for the filtering";
	}
	EXPECT_EQ(font_outline_width(20), 1) << "one pixel at the base size";
	EXPECT_GT(font_outline_width(60), 1) << "more for big text";

	// Text: no pixel of ink touches the ground, and the cut keeps the ring
	// inside the box as well.
	draw(true, 20, "Outlined text, cut", 120.0f);
	int inked = 0, touching = 0, past = 0;
	for(int y = 1; y < HEIGHT - 1; y++)
		for(int x = 1; x < WIDTH - 1; x++) {
			past += x >= 120 && !is(x, y, ground);
			if(!is(x, y, ink))
				continue;
			inked++;
			for(int dy = -1; dy <= 1; dy++)
				for(int dx = -1; dx <= 1; dx++)
					touching += is(x + dx, y + dy, ground);
		}
	EXPECT_EQ(touching, 0) << "ink beside the ground";
	EXPECT_EQ(past, 0) << "pixels past the box";
	EXPECT_GT(inked, 40);
}

TEST_F(Fonts, SecondFaceBakesOneAndAHalfTimesLarger) {
	REQUIRE_GL(ctx);
	LogCapture log;
	font_use(FONT_TERMINAL);
	Font* font = font_find(20);
	ASSERT_NE(font, nullptr);
	EXPECT_FLOAT_EQ(font->size, 30.0f);
	EXPECT_EQ(font->type, FONT_TERMINAL);
	EXPECT_NE(log.text().find("[size 30.000000] type: 1"), std::string::npos) << log.text();
}

TEST_F(Fonts, SecondRequestDrawsFromTheCache) {
	REQUIRE_GL(ctx);
	LogCapture log;
	Font* first = font_find(16);
	font_draw(0, 40, 16, "cached");
	Font* second = font_find(16);
	EXPECT_EQ(first, second);
	EXPECT_EQ(list_size(&fonts), 1);
	EXPECT_EQ(log.count("font texsize:"), 1);

	font_use(FONT_TERMINAL);
	font_find(16);
	EXPECT_EQ(list_size(&fonts), 2) << "the same size of the other face is its own atlas";

	font_clear_cache();
	EXPECT_EQ(list_size(&fonts), 0);
	font_use(FONT_FIXEDSYS);
	font_find(16);
	EXPECT_EQ(log.count("font texsize:"), 3) << "cleared atlases are baked again";
}

TEST_F(Fonts, LongStringIsDrawnWhole) {
	REQUIRE_GL(ctx);
	// The X comes after more glyphs than one draw holds; the spaces in front
	// are glyphs too. Start far to the left so that the X lands on screen.
	const float size = 12;
	std::string spaces(FONT_GLYPHS_PER_DRAW + 60, ' ');
	float skip = font_text_width(size, spaces.c_str()) - size * 0.125f;
	std::string text = spaces + "X";
	int lit = leftmost_lit([&] { font_draw(40 - skip, 40, size, text.c_str()); });
	EXPECT_GE(lit, 38);
	EXPECT_LE(lit, 52);
}

TEST_F(Fonts, CentredTextStraddlesX) {
	REQUIRE_GL(ctx);
	const float size = 20;
	int left = leftmost_lit([&] { font_draw_centered(128, 40, size, "MMMM"); });
	float width = font_text_width(size, "MMMM");
	EXPECT_NEAR(left, 128 - width / 2, 4.0);
	EXPECT_EQ(leftmost_lit([&] { font_draw_centered(128, 40, size, ""); }), -1);
}

// A face whose file is gone, or is a directory, draws nothing; it is reported
// once and the game goes on.
TEST_F(Fonts, MissingFileDrawsNothingAndGoesOn) {
	REQUIRE_GL(ctx);
	const struct {
		const char* name;
		bool directory;
	} cases[] = {{"missing", false}, {"a directory", true}};
	for(const auto& c : cases) {
		font_clear_cache();
		std::filesystem::remove_all("fonts");
		if(c.directory)
			std::filesystem::create_directories("fonts/Fixedsys.ttf");
		LogCapture log;
		font_init();
		font_use(FONT_FIXEDSYS);
		EXPECT_EQ(font_find(20), nullptr) << c.name;
		EXPECT_FLOAT_EQ(font_text_width(20, "text"), 0.0f) << c.name;
		font_draw(0, 0, 20, "text");
		EXPECT_EQ(log.count("Font file fonts/Fixedsys.ttf is missing"), 1) << c.name << ": reported once";
	}
}

} // namespace
