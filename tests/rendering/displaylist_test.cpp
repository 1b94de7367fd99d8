/*
 * Draws small meshes into a 64 x 64 window with display lists (mode 0) and with buffers (mode 1)
 * and checks pixels read back; the fog is checked as a ramp image, as texture coordinate planes
 * and as a drawn picture. The fixture makes one unit one pixel, so vertex positions are also
 * window positions, counted from the bottom left. A test sets the mode before it creates a list
 * and keeps it until the list is destroyed. The fog depends on global matrices, camera position
 * and view distance, so these are set before it is enabled.
 */
#include <array>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "core/config.h"
#include "core/matrix.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "test_util.h"

namespace {

constexpr int SIZE = 64;

// Other tests change the fog colour (a server sends its own); these expect
// the initial one.
struct DefaultFog {
	// Put back by the destructor, so a test that returns early restores the colour too.
	float saved[4];
	DefaultFog() {
		memcpy(saved, fog_color, sizeof(saved));
		// Green is 232 / 255. Red comes to 127.5 in bytes, which the ramp truncates to 127.
		const float initial[4] = {0.5f, 0.9098039f, 1.0f, 1.0f};
		memcpy(fog_color, initial, sizeof(saved));
	}
	~DefaultFog() {
		memcpy(fog_color, saved, sizeof(saved));
	}
};

TEST(DisplayListStorage, VersionStringPicksTheStorage) {
	// Version 1.5 still picks lists although it is above 1.4; the lowest version here that picks
	// buffers is 2.1. An empty or null string falls back to lists.
	const struct {
		const char* version;
		int buffers;
	} cases[] = {
	    {"1.4 Mesa 6.0", 0},
	    {"1.5", 0},
	    {"2.1 Mesa", 1},
	    {"3.0", 1},
	    {"4.5 (Compatibility Profile) Mesa 24.0", 1},
	    {"", 0},
	    {nullptr, 0},
	};
	for(const auto& c : cases)
		EXPECT_EQ(displaylist_buffers_for_version(c.version), c.buffers) << (c.version ? c.version : "null");
}

// Draws with 1:1 pixel coordinates into a 64 x 64 window, once per storage
// mode, and hands back the pixels.
struct DisplayListDraw : testing::Test {
	GlContext ctx{SIZE, SIZE};
	// Read when the fixture is built, before a test body can change the mode.
	int saved_mode = displaylist_use_buffers;

	void SetUp() override {
		if(!ctx.ok())
			return;
		glViewport(0, 0, SIZE, SIZE);
		// With depth test and culling off, neither drawing order in depth nor winding can hide a
		// face; the ground of the last test is wound clockwise as seen in the window.
		glDisable(GL_DEPTH_TEST);
		glDisable(GL_CULL_FACE);
		matrix_use(projection_matrix);
		matrix_set_identity();
		matrix_ortho(0, SIZE, 0, SIZE, -10, 10);
		matrix_upload_projection();
		for(float* m : {view_matrix, model_matrix}) {
			matrix_use(m);
			matrix_set_identity();
		}
		matrix_upload_modelview();
	}
	void TearDown() override {
		displaylist_use_buffers = saved_mode;
	}

	std::vector<uint8_t> pixels() {
		std::vector<uint8_t> out(SIZE * SIZE * 4);
		glFinish();
		// Rows come bottom first. Four bytes a pixel keep each row a multiple of GL's default pack
		// alignment of 4, so no padding gets between rows.
		glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
		return out;
	}
	static std::array<int, 3> at(const std::vector<uint8_t>& p, int x, int y) {
		const uint8_t* px = &p[4 * (y * SIZE + x)];
		return {px[0], px[1], px[2]};
	}
	void clear() {
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
	}
};

// One mesh of each format: a red quad (int16, RGB), a green quad (float,
// RGBA) and four blue points.
std::vector<uint8_t> draw_all_formats(DisplayListDraw& t) {
	// The red quad fills the lower left quarter, the green one the upper right and the points lie
	// in the lower right, so no mesh covers another.
	const int16_t short_quad[] = {0, 0, 0, 32, 0, 0, 32, 32, 0, 0, 32, 0};
	const uint8_t red[] = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0};
	const float float_quad[] = {32, 32, 0, 64, 32, 0, 64, 64, 0, 32, 64, 0};
	const uint8_t green[] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
	// The halves put each point on a pixel centre: 40.5, 8.5 with size 1 covers just pixel 40, 8.
	const float points[] = {40.5f, 8.5f, 0, 48.5f, 8.5f, 0, 40.5f, 16.5f, 0, 48.5f, 16.5f, 0};
	const uint8_t blue[] = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};

	DisplayList meshes[3] = {};
	for(DisplayList& dl : meshes)
		displaylist_create(&dl);
	displaylist_update(&meshes[0], 4, DISPLAYLIST_NORMAL, red, short_quad, nullptr);
	displaylist_update(&meshes[1], 4, DISPLAYLIST_ENHANCED, green, float_quad, nullptr);
	displaylist_update(&meshes[2], 4, DISPLAYLIST_POINTS, blue, points, nullptr);
	t.clear();
	glPointSize(1.0f);
	// The index is also passed as the type, so the meshes must stand in the order of the format
	// constants' values.
	for(int type = 0; type < 3; type++)
		displaylist_draw(&meshes[type], type);
	for(DisplayList& dl : meshes)
		displaylist_destroy(&dl);
	return t.pixels();
}

TEST_F(DisplayListDraw, ListsAndBuffersDrawTheSamePixels) {
	REQUIRE_GL(ctx);
	std::vector<uint8_t> results[2];
	for(int mode = 0; mode < 2; mode++) {
		displaylist_use_buffers = mode;
		results[mode] = draw_all_formats(*this);
		const auto& p = results[mode];
		using C = std::array<int, 3>;
		EXPECT_EQ(at(p, 16, 16), (C{255, 0, 0})) << "int16 quad, mode " << mode;
		EXPECT_EQ(at(p, 48, 48), (C{0, 255, 0})) << "float quad, mode " << mode;
		EXPECT_EQ(at(p, 40, 8), (C{0, 0, 255})) << "point, mode " << mode;
		// Points stay points: the square between them is left empty.
		EXPECT_EQ(at(p, 44, 12), (C{0, 0, 0})) << "between the points, mode " << mode;
		EXPECT_EQ(at(p, 48, 16), (C{0, 0, 255})) << "point, mode " << mode;
	}
	// Comparing whole pictures also catches a difference away from the pixels sampled above.
	EXPECT_EQ(results[0], results[1]);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(DisplayListDraw, EmptyUpdateDrawsNothing) {
	REQUIRE_GL(ctx);
	const int16_t quad[] = {0, 0, 0, 64, 0, 0, 64, 64, 0, 0, 64, 0};
	const uint8_t white[12] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
	for(int mode = 0; mode < 2; mode++) {
		displaylist_use_buffers = mode;
		DisplayList dl = {};
		displaylist_create(&dl);
		// A white quad over the whole window goes in first: if the empty update left the old mesh
		// in place, the middle pixel would be white.
		displaylist_update(&dl, 4, DISPLAYLIST_NORMAL, white, quad, nullptr);
		displaylist_update(&dl, 0, DISPLAYLIST_NORMAL, nullptr, nullptr, nullptr);
		clear();
		displaylist_draw(&dl, DISPLAYLIST_NORMAL);
		displaylist_destroy(&dl);
		std::vector<uint8_t> p = pixels();
		EXPECT_EQ(at(p, 32, 32), (std::array<int, 3>{0, 0, 0})) << "mode " << mode;
	}
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(DisplayListDraw, UpdateWithoutNormalsStopsUsingThem) {
	REQUIRE_GL(ctx);
	// A light straight along +z: a face whose normal points away is black,
	// one lit with the current normal (0, 0, 1) is white.
	const float light[4] = {0, 0, 1, 0};
	const float white_light[4] = {1, 1, 1, 1};
	const float black[4] = {0, 0, 0, 1};
	glEnable(GL_LIGHTING);
	glEnable(GL_LIGHT0);
	// GL transforms a light's position by the modelview loaded at this call. SetUp loaded the
	// identity, so the light stays along +z.
	glLightfv(GL_LIGHT0, GL_POSITION, light);
	glLightfv(GL_LIGHT0, GL_DIFFUSE, white_light);
	// Without ambient light, a face turned away comes out exactly 0.
	glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
	glEnable(GL_COLOR_MATERIAL);
	glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);

	const float quad[] = {0, 0, 0, 64, 0, 0, 64, 64, 0, 0, 64, 0};
	const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
	const int8_t away[12] = {0, 0, -127, 0, 0, -127, 0, 0, -127, 0, 0, -127};
	for(int mode = 0; mode < 2; mode++) {
		displaylist_use_buffers = mode;
		DisplayList dl = {};
		displaylist_create(&dl);
		displaylist_update(&dl, 4, DISPLAYLIST_ENHANCED, white, quad, away);
		// The current normal faces the light, so a black result proves that the mesh's own normals
		// were used.
		glNormal3f(0, 0, 1);
		clear();
		displaylist_draw(&dl, DISPLAYLIST_ENHANCED);
		EXPECT_EQ(at(pixels(), 32, 32), (std::array<int, 3>{0, 0, 0})) << "with normals, mode " << mode;

		displaylist_update(&dl, 4, DISPLAYLIST_ENHANCED, white, quad, nullptr);
		// Set again because drawing with a normal array can leave the current normal undefined.
		glNormal3f(0, 0, 1);
		clear();
		displaylist_draw(&dl, DISPLAYLIST_ENHANCED);
		EXPECT_EQ(at(pixels(), 32, 32), (std::array<int, 3>{255, 255, 255})) << "without normals, mode " << mode;
		displaylist_destroy(&dl);
	}
	glDisable(GL_LIGHTING);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST(FogRamp, ClearCentreOpaqueRimInTheFogColour) {
	DefaultFog fog;
	std::vector<uint32_t> ramp(512 * 512);
	texture_build_fog_ramp(ramp.data());
	auto pixel = [&](int i, int j) { return (const uint8_t*)&ramp[j * 512 + i]; };
	// The values fit 255 * distance / 256 from texel 256, 256, truncated and held at 255: 64
	// texels away gives 63.75, so 63. Column 511 is only 255 away and gives 254, while column 0 is
	// 256 away and gives 255.
	const struct {
		int i, j, alpha;
	} cases[] = {
	    {256, 256, 0},   {320, 256, 63}, {256, 192, 63}, {256 + 128, 256, 127},
	    {511, 256, 254}, {0, 256, 255},  {256, 0, 255},  {0, 0, 255},
	};
	for(const auto& c : cases)
		EXPECT_EQ(pixel(c.i, c.j)[3], c.alpha) << c.i << ", " << c.j;
	// The default fog colour, truncated to bytes.
	EXPECT_EQ(pixel(10, 400)[0], 127);
	EXPECT_EQ(pixel(10, 400)[1], 232);
	EXPECT_EQ(pixel(10, 400)[2], 255);
}

// Evaluates a texture-generation plane as GL stores it (in eye space) at a
// world point seen through the view matrix.
float eye_plane_at(GLenum coord, float x, float y, float z) {
	float plane[4];
	// GL multiplied the plane by the inverse of the modelview loaded when it was set. Applying it
	// to the point in eye space gives the world-space value only if that modelview was the view
	// matrix alone.
	glGetTexGenfv(coord, GL_EYE_PLANE, plane);
	float v[4] = {x, y, z, 1};
	float eye[4];
	// The matrix is stored by columns, so row r takes elements r, 4 + r, 8 + r and 12 + r.
	for(int r = 0; r < 4; r++)
		eye[r] = view_matrix[r] * v[0] + view_matrix[4 + r] * v[1] + view_matrix[8 + r] * v[2] + view_matrix[12 + r];
	return plane[0] * eye[0] + plane[1] * eye[1] + plane[2] * eye[2] + plane[3] * eye[3];
}

TEST_F(DisplayListDraw, FogCoordinatesSpanTheViewDistanceAroundTheCamera) {
	REQUIRE_GL(ctx);
	float saved_distance = settings.render_distance;
	settings.render_distance = 128.0f;
	camera_pos_x = 100.0f;
	camera_pos_y = 40.0f;
	camera_pos_z = 300.0f;
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_look_at(100, 40, 300, 150, 20, 280, 0, 1, 0);
	// Whatever modelview happens to be loaded, the planes act in world space.
	matrix_use(model_matrix);
	// Leaves a modelview loaded that differs from the view matrix; planes set under it would be
	// shifted by 7, 8, 9.
	matrix_translate(7, 8, 9);
	matrix_upload_modelview();
	displaylist_fog_enable();
	EXPECT_EQ(fog_enabled, 1);
	EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));

	// s follows z and t follows x, each as 0.5 + offset / 256, twice the view distance: x = 228 is
	// 128 from the camera, so t = 1. The heights vary to show that y has no influence.
	const struct {
		float x, y, z, s, t;
	} cases[] = {
	    {100, 40, 300, 0.5f, 0.5f}, {228, 40, 300, 0.5f, 1.0f}, {-28, 40, 300, 0.5f, 0.0f},
	    {100, 0, 428, 1.0f, 0.5f},  {100, 63, 172, 0.0f, 0.5f}, {164, 5, 364, 0.75f, 0.75f},
	};
	for(const auto& c : cases) {
		EXPECT_NEAR(eye_plane_at(GL_S, c.x, c.y, c.z), c.s, 1e-4f) << c.x << ", " << c.y << ", " << c.z;
		EXPECT_NEAR(eye_plane_at(GL_T, c.x, c.y, c.z), c.t, 1e-4f) << c.x << ", " << c.y << ", " << c.z;
	}
	displaylist_fog_disable();
	EXPECT_EQ(fog_enabled, 0);
	EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
	EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
	GLint env;
	glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
	EXPECT_EQ(env, GL_MODULATE);
	settings.render_distance = saved_distance;
}

TEST_F(DisplayListDraw, FoggedGeometryFadesIntoTheFogColour) {
	REQUIRE_GL(ctx);
	DefaultFog default_fog;
	float saved_distance = settings.render_distance;
	settings.render_distance = 32.0f;
	camera_pos_x = 0.0f;
	camera_pos_z = 0.0f;
	// Ground seen from above: window x is world x, window y is world z.
	matrix_use(view_matrix);
	matrix_set_identity();
	// Turns world z into window y and world y into depth.
	matrix_rotate(-90, 1, 0, 0);
	matrix_use(model_matrix);
	matrix_upload_modelview();

	std::optional<FogRampTexture> fog_ramp(std::in_place);

	const int16_t ground[] = {0, 0, 0, 0, 0, 64, 64, 0, 64, 64, 0, 0};
	// Black geometry, so any brightness in the picture comes from the fog.
	const uint8_t black[12] = {};
	displaylist_use_buffers = 1;
	DisplayList dl = {};
	displaylist_create(&dl);
	displaylist_update(&dl, 4, DISPLAYLIST_NORMAL, black, ground, nullptr);
	clear();
	displaylist_fog_enable();
	displaylist_draw(&dl, DISPLAYLIST_NORMAL);
	displaylist_fog_disable();
	std::vector<uint8_t> p = pixels();
	displaylist_destroy(&dl);
	fog_ramp.reset();
	settings.render_distance = saved_distance;

	// The fog grows linearly with the distance: black geometry at the camera,
	// half fog colour half way out.
	EXPECT_LT(at(p, 0, 0)[1], 12) << "at the camera";
	// The centre of pixel 16 is 16.5 units out of 32, about 0.52 of the fog: green is near 120,
	// within 8 of 116.
	EXPECT_NEAR(at(p, 16, 0)[1], 232 / 2, 8) << "half way";
	EXPECT_NEAR(at(p, 0, 16)[2], 255 / 2, 8) << "half way along z";
	// Past the texture's edge the clamped rim applies (alpha 254 at its middle).
	auto beyond = at(p, 40, 2);
	// At x = 40 the coordinate is 0.5 + 40.5 / 64, about 1.13, and clamps to the last column. Its
	// alpha of 254 lets a trace of black through, hence the tolerance of 2.
	const int fog[3] = {127, 232, 255};
	for(int c = 0; c < 3; c++)
		EXPECT_NEAR(beyond[c], fog[c], 2) << "beyond the view distance, channel " << c;
	// Both coordinates clamp here, to the ramp's corner, where alpha is 255 and the fog colour is
	// exact.
	EXPECT_EQ(at(p, 60, 60), (std::array<int, 3>{127, 232, 255})) << "far corner";
}

} // namespace
