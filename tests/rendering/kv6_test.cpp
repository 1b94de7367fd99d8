/*
 * Builds small KV6 images in memory and checks how the model code parses them, turns them into
 * shaded quads, colours them by team, bounds them and draws them. The loading tests pass those
 * bytes to kv6_load or write them to disk for kv6_load_all, while the geometry, colour and bounds
 * tests call the helpers on models and voxels filled in by hand. The drawing tests load a
 * one-voxel model, render it in a shared hidden GL context and read back the centre pixel.
 * Settings, team data, matrices and the model table are globals, so the tests set what they depend
 * on before each call.
 */
#include "rendering/kv6.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/log.h"
#include "core/matrix.h"
#include "log_capture.h"
#include "network/network.h"
#include "rendering/matrix_upload.h"
#include "simulation/camera.h"
#include "test_util.h"

namespace {

// One voxel entry of a KV6 file.
struct FileVoxel {
	int x, y;
	uint8_t r, g, b;
	uint16_t z; // from the top, as the file counts
	uint8_t vis;
	uint8_t normal;
};

// A KV6 image built by hand. Voxels must be listed in column order (x, then
// y). listed_voxels < 0 writes them all; otherwise only that many entries
// and that count go into the file while the column counts stay true.
struct Kv6File {
	// The file's own axes: z runs downward, so zpiv is measured from the top just as FileVoxel::z
	// is.
	int xsiz, ysiz, zsiz;
	float xpiv, ypiv, zpiv;
	std::vector<FileVoxel> voxels;
	int listed_voxels = -1;

	// Lays the image out little-endian: a 32-byte header (magic, three sizes at offsets 4, 8 and
	// 12, three pivots, voxel count at 28), 8 bytes per voxel, a 32-bit count per x, then a 16-bit
	// count per (x, y). The sample comes to 32 + 24 + 8 + 12 = 76 bytes. The rejection cases patch
	// the header by these offsets, so the order here must not change.
	std::vector<uint8_t> bytes() const {
		std::vector<uint8_t> out;
		auto u32 = [&](uint32_t v) {
			for(int i = 0; i < 4; i++)
				out.push_back((uint8_t)(v >> (8 * i)));
		};
		// Goes through memcpy to get the float's bit pattern; a cast would convert the value
		// instead.
		auto f32 = [&](float f) {
			uint32_t v;
			memcpy(&v, &f, 4);
			u32(v);
		};
		int listed = listed_voxels < 0 ? (int)voxels.size() : listed_voxels;
		out.insert(out.end(), {'K', 'v', 'x', 'l'});
		u32(xsiz);
		u32(ysiz);
		u32(zsiz);
		f32(xpiv);
		f32(ypiv);
		f32(zpiv);
		u32(listed);
		for(int i = 0; i < listed; i++) {
			const FileVoxel& v = voxels[i];
			// The fourth colour byte is not part of the colour.
			out.insert(out.end(), {v.b, v.g, v.r, 0x80, (uint8_t)v.z, (uint8_t)(v.z >> 8), v.vis, v.normal});
		}
		// Counts come from the full voxel list, not from listed, which is what lets a file
		// contradict itself. The sample gives 2 and 1.
		for(int x = 0; x < xsiz; x++) {
			uint32_t n = 0;
			for(const FileVoxel& v : voxels)
				n += v.x == x;
			u32(n);
		}
		// y varies fastest, matching the voxel order. The sample's six entries are 2, 0, 0 for x =
		// 0 and 0, 0, 1 for x = 1.
		for(int x = 0; x < xsiz; x++)
			for(int y = 0; y < ysiz; y++) {
				uint16_t n = 0;
				for(const FileVoxel& v : voxels)
					n += v.x == x && v.y == y;
				out.push_back((uint8_t)n);
				out.push_back((uint8_t)(n >> 8));
			}
		return out;
	}
};

// Two voxels share column (0, 0) and four columns are empty, so a loader that loses its place in
// the column tables puts the third voxel at the wrong x or y.
const Kv6File sample = {
    2,
    3,
    4,
    1.0f,
    1.5f,
    3.0f,
    {
        {0, 0, 10, 20, 30, 3, 0x10, 7},
        {0, 0, 0, 0, 0, 0, 0x3F, 255},
        {1, 2, 200, 100, 50, 1, 0x21, 0},
    },
};

void write_file(const char* path, const std::vector<uint8_t>& bytes) {
	std::ofstream f(path, std::ios::binary);
	f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

TEST(Kv6Loading, VoxelsSizesAndPivotsReadBack) {
	std::vector<uint8_t> bytes = sample.bytes();
	Kv6Model m = {};
	ASSERT_TRUE(kv6_load(&m, bytes.data(), bytes.size(), "sample.kv6"));
	EXPECT_EQ(m.xsiz, 2);
	EXPECT_EQ(m.ysiz, 3);
	EXPECT_EQ(m.zsiz, 4);
	EXPECT_FLOAT_EQ(m.xpiv, 1.0f);
	EXPECT_FLOAT_EQ(m.ypiv, 1.5f);
	EXPECT_FLOAT_EQ(m.zpiv, 1.0f) << "measured from the bottom: 4 - 3";
	ASSERT_EQ(m.voxel_count, 3);
	const struct {
		int x, y, height, vis;
		// The normal index sits in the top byte above red, green and blue: 7, 10, 20, 30 becomes
		// 0x070A141E. Height is zsiz - 1 - z, so file depths 3, 0 and 1 turn into 0, 3 and 2.
		uint32_t color;
	} expected[] = {
	    {0, 0, 0, 0x10, 0x070A141Eu}, // height 4 - 3 - 1
	    {0, 0, 3, 0x3F, 0xFF000000u},
	    {1, 2, 2, 0x21, 0x00C86432u},
	};
	for(int i = 0; i < 3; i++) {
		EXPECT_EQ(m.voxels[i].x, expected[i].x) << i;
		EXPECT_EQ(m.voxels[i].y, expected[i].y) << i;
		EXPECT_EQ(m.voxels[i].z, expected[i].height) << i;
		EXPECT_EQ(m.voxels[i].visfaces, expected[i].vis) << i;
		EXPECT_EQ(m.voxels[i].color, expected[i].color) << i;
	}
	kv6_free(&m);
}

TEST(Kv6Loading, EveryTruncationIsRejectedWithoutReadingPastIt) {
	std::vector<uint8_t> bytes = sample.bytes();
	LogCapture log;
	// Lengths 0 to 75 cut the header, the voxel list and both column tables at each of their
	// bytes. A failed load must also leave the model empty, with no pointer for a caller to free.
	for(size_t n = 0; n < bytes.size(); n++) {
		// An exact-size heap copy, so that the sanitizer build catches any
		// read beyond it.
		uint8_t* copy = (uint8_t*)malloc(n ? n : 1);
		memcpy(copy, bytes.data(), n);
		Kv6Model m = {};
		EXPECT_FALSE(kv6_load(&m, copy, n, "cut.kv6")) << "length " << n;
		EXPECT_EQ(m.voxel_count, 0) << "length " << n;
		EXPECT_EQ(m.voxels, nullptr) << "length " << n;
		free(copy);
	}
	EXPECT_NE(log.text().find("Rejected KV6 model cut.kv6"), std::string::npos);
}

TEST(Kv6Loading, CountsBeyondTheDataAreRejected) {
	Kv6File more_in_columns = sample;
	more_in_columns.listed_voxels = 2; // the columns still hold three
	const struct {
		const char* name;
		const Kv6File* file;
		// Zero can mean "none" because offset 0 holds the magic, which these cases leave intact.
		int offset; // header field overwritten with value; 0 for none
		// Each value trips a different limit: 60000 fits in 16 bits but needs a column table far
		// longer than the file, 70000 does not fit in 16 bits, and 100000000 voxels would need 800
		// million bytes.
		int32_t value;
	} cases[] = {
	    {"columns hold more than listed", &more_in_columns, 0, 0},
	    {"column table past the end", &sample, 4, 60000},
	    {"negative size", &sample, 8, -5},
	    {"size beyond 16 bits", &sample, 12, 70000},
	    {"negative voxel count", &sample, 28, -1},
	    {"voxel count past the end", &sample, 28, 100000000},
	};
	for(const auto& c : cases) {
		std::vector<uint8_t> bytes = c.file->bytes();
		if(c.offset)
			memcpy(bytes.data() + c.offset, &c.value, 4);
		uint8_t* copy = (uint8_t*)malloc(bytes.size());
		memcpy(copy, bytes.data(), bytes.size());
		LogCapture log;
		Kv6Model m = {};
		EXPECT_FALSE(kv6_load(&m, copy, bytes.size(), "bad.kv6")) << c.name;
		EXPECT_EQ(m.voxel_count, 0) << c.name;
		EXPECT_NE(log.text().find("WARN"), std::string::npos) << c.name;
		EXPECT_NE(log.text().find("Rejected KV6 model bad.kv6"), std::string::npos) << c.name;
		free(copy);
	}
	// The unmodified file passes, so the cases above fail for their own reason.
	std::vector<uint8_t> good = sample.bytes();
	Kv6Model m = {};
	EXPECT_TRUE(kv6_load(&m, good.data(), good.size(), "sample.kv6"));
	kv6_free(&m);
}

TEST(Kv6Loading, TableLoadsEveryFileAndKeepsForeignFilesEmpty) {
	TempDir dir;
	std::filesystem::create_directory("kv6");
	for(const Kv6ModelFile& row : kv6_model_files)
		write_file(row.filename, sample.bytes());
	// Replaces one of the valid files just written, so this has to follow the loop. Its first four
	// bytes are not the Kvxl magic; the model must stay empty yet still get its scale, and the
	// other rows must load regardless.
	write_file("kv6/cp.kv6", {'N', 'o', 't', 'K', 'V', '6', 0, 0});
	kv6_load_all();
	for(const Kv6ModelFile& row : kv6_model_files) {
		EXPECT_FLOAT_EQ(row.model->scale, row.scale) << row.filename;
		EXPECT_EQ(row.model->voxel_count, row.model == &mdl_base ? 0 : 3) << row.filename;
		EXPECT_EQ(row.model->tintable, row.model == &mdl_block) << row.filename;
		EXPECT_EQ(row.model->built, 0) << row.filename;
	}
	int team_colored = 0;
	for(const Kv6ModelFile& row : kv6_model_files)
		team_colored += row.team_colored;
	// Pins the number of team-coloured rows, so changing that flag in the table means updating
	// this count too.
	EXPECT_EQ(team_colored, 9);
	for(const Kv6ModelFile& row : kv6_model_files)
		kv6_free(row.model);
}

// A corner is (coordinate - pivot) * scale. For x that is (3 - 1) * 0.5 = 1, and the far side lies
// one scale step further at 1.5. Each face bit is tried alone, so its four vertices must all lie
// on one plane and carry that face's brightness factor.
TEST(Kv6Geometry, EachFaceBitGivesOneShadedQuadOnItsSide) {
	Kv6Model m = {};
	m.scale = 0.5f;
	m.xpiv = 1.0f;
	m.ypiv = 2.0f;
	m.zpiv = 3.0f;
	const struct {
		uint8_t bit;
		int axis; // 0 x, 1 height, 2 y
		float plane;
		float factor;
	} faces[] = {
	    // The voxel at (3, 5, height 4): A = 1, B = 0.5, C = 1.5.
	    {0x10, 1, 1.0f, 1.0f}, {0x20, 1, 0.5f, 0.6f},  {0x04, 2, 1.5f, 0.95f},
	    {0x08, 2, 2.0f, 0.9f}, {0x01, 0, 1.0f, 0.85f}, {0x02, 0, 1.5f, 0.8f},
	};
	// Room for the worst case of six faces with four vertices each, which the 0x3F voxel below
	// fills completely.
	float vertices[24 * 3];
	uint8_t colors[24 * 4];
	int8_t normals[24 * 3];
	for(const auto& f : faces) {
		Kv6Voxel v = {3, 5, 4, f.bit, (255u << 24) | 0xC86432};
		ASSERT_EQ(kv6_voxel_quads(&m, &v, 2, vertices, colors, normals), 4) << (int)f.bit;
		for(int i = 0; i < 4; i++) {
			EXPECT_FLOAT_EQ(vertices[i * 3 + f.axis], f.plane) << (int)f.bit << " vertex " << i;
			// The product is truncated, not rounded: 50 * 0.95 = 47.5 is stored as 47.
			EXPECT_EQ(colors[i * 4 + 0], (uint8_t)(200 * f.factor)) << (int)f.bit;
			EXPECT_EQ(colors[i * 4 + 1], (uint8_t)(100 * f.factor)) << (int)f.bit;
			EXPECT_EQ(colors[i * 4 + 2], (uint8_t)(50 * f.factor)) << (int)f.bit;
			EXPECT_EQ(colors[i * 4 + 3], 255);
			EXPECT_EQ(normals[i * 3 + 1], -128) << "the voxel's own normal, not the face's";
		}
	}
	Kv6Voxel all = {0, 0, 0, 0x3F, 0};
	EXPECT_EQ(kv6_voxel_quads(&m, &all, 0, vertices, colors, normals), 24);
	Kv6Voxel none = {0, 0, 0, 0, 0};
	EXPECT_EQ(kv6_voxel_quads(&m, &none, 0, vertices, colors, normals), 0);
}

// The file's z becomes the negated y of the result, so index 255, pointing down, gives y = -128. A
// signed byte has no +128, which is why the upward entry stops at 127.
TEST(Kv6Geometry, NormalsAreWorldAxesInSignedBytes) {
	const struct {
		int index;
		int8_t x, y, z;
	} cases[] = {
	    {255, 0, -128, 0}, // straight along the file's z, which points down
	    {0, 11, 127, 0},   // the first spiral entry, near the file's -z
	};
	for(const auto& c : cases) {
		int8_t n[3];
		kv6_normal(c.index, n);
		EXPECT_EQ(n[0], c.x) << c.index;
		EXPECT_EQ(n[1], c.y) << c.index;
		EXPECT_EQ(n[2], c.z) << c.index;
	}
	for(int i = 0; i < 256; i++) {
		int8_t n[3];
		kv6_normal(i, n);
		float length = sqrtf((float)(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
		// The tolerance absorbs rounding to whole bytes: (11, 127, 0) has length 127.5, within 2.5
		// of 128.
		EXPECT_NEAR(length, 128.0f, 2.5f) << "entry " << i << " turned or wrapped";
	}
}

// Black is judged by the colour bytes alone; the 0x07 on top is the normal index. Variants 0 and 1
// take three quarters of the team colour, truncated: 200 gives 150, and 10 gives 7. Variant 2
// stays black, and a voxel with a colour of its own ignores the team.
TEST(Kv6Colors, BlackVoxelsTakeTheTeamColours) {
	gamestate.team_1 = Team{"Blue", 200, 100, 40};
	gamestate.team_2 = Team{"Green", 10, 20, 255};
	const Kv6Voxel black = {0, 0, 0, 0, 0x07000000};
	const Kv6Voxel red = {0, 0, 0, 0, 0x00FF0000};
	const struct {
		const Kv6Voxel* voxel;
		int variant;
		uint8_t r, g, b;
		int palette = 0;
	} cases[] = {
	    {&black, 0, 150, 75, 30},
	    {&black, 1, 7, 15, 191},
	    {&black, 2, 0, 0, 0},
	    {&red, 0, 255, 0, 0},
	    {&red, 1, 255, 0, 0},
	    // With the team palette on: the colour-blind-safe pair (0, 114, 178)
	    // and (230, 159, 0), whatever the server's colours.
	    {&black, 0, 0, 85, 133, 1},
	    {&black, 1, 172, 119, 0, 1},
	    {&black, 2, 0, 0, 0, 1},
	    {&red, 1, 255, 0, 0, 1},
	};
	for(const auto& c : cases) {
		settings.team_palette = c.palette;
		uint8_t out[4];
		kv6_voxel_color(c.voxel, c.variant, out);
		EXPECT_EQ(out[0], c.r) << c.variant << " palette " << c.palette;
		EXPECT_EQ(out[1], c.g) << c.variant << " palette " << c.palette;
		EXPECT_EQ(out[2], c.b) << c.variant << " palette " << c.palette;
		EXPECT_EQ(out[3], 255);
	}
	// The setting is global, so leaving the palette on would change the team colours in later
	// tests.
	settings.team_palette = 0;
}

// The pivot is the centre of a 2-voxel cube at scale 0.5, so the box reaches 0.5 each way; shifted
// by 0.25 it spans -0.25 to 0.75 in x.
TEST(Kv6Bounds, ScreenBoxAndRayFollowTheModelBox) {
	Kv6Model m = {};
	m.xsiz = m.ysiz = m.zsiz = 2;
	m.xpiv = m.ypiv = m.zpiv = 1.0f;
	m.scale = 0.5f;
	for(float* mat : {model_matrix, view_matrix, projection_matrix}) {
		matrix_use(mat);
		matrix_set_identity();
	}
	matrix_use(model_matrix);
	matrix_translate(0.25f, 0.0f, 0.0f);
	// Minimum x and y come first and maximum x and y from index 3. They start at opposite extremes
	// so that the first projected corner replaces both.
	float box[6] = {2147483648.0f, 2147483648.0f, 0, -2147483648.0f, -2147483648.0f, 0};
	kv6_screen_bounds(&m, box);
	EXPECT_FLOAT_EQ(box[0], -0.25f);
	EXPECT_FLOAT_EQ(box[1], -0.5f);
	EXPECT_FLOAT_EQ(box[3], 0.75f);
	EXPECT_FLOAT_EQ(box[4], 0.5f);
	EXPECT_EQ(box[2], 0.0f);
	EXPECT_EQ(box[5], 0.0f);
	// The call must undo any matrix it saves and leave the model matrix active, since the code
	// that follows edits whichever matrix is active.
	EXPECT_EQ(saved_matrix_count, 0);
	EXPECT_EQ(active_matrix, (float*)model_matrix);
	EXPECT_FLOAT_EQ(model_matrix[12], 0.25f) << "the model matrix is left alone";

	matrix_set_identity();
	matrix_translate(10.0f, 0.0f, 0.0f);
	const struct {
		// Origin, then direction. The box now spans 9.5 to 10.5 in x and -0.5 to 0.5 in y and z,
		// so a ray along x at y = 0.7 passes over it and one pointing along -x has it behind.
		float ray[6];
		bool hit;
	} rays[] = {
	    {{0, 0, 0, 1, 0, 0}, true},     {{0, 0, 0, -1, 0, 0}, false}, {{0, 0, 0, 0, 1, 0}, false},
	    {{0, 0.7f, 0, 1, 0, 0}, false}, {{10, 5, 0, 0, -1, 0}, true},
	};
	for(const auto& r : rays)
		EXPECT_EQ(kv6_ray_hits_box(&m, r.ray), r.hit)
		    << r.ray[0] << " " << r.ray[1] << " dir " << r.ray[3] << " " << r.ray[4];
	matrix_set_identity();
}

// Drawing under a hidden context: one voxel filling the middle of a 64 x 64
// view, projected with identity matrices.
// One hidden context serves the whole suite: every new connection to the X
// server is one more chance for it to refuse.
class Kv6Drawing : public testing::Test {
  protected:
	static GlContext* context;
	// Bound when each test object is constructed, which happens after SetUpTestSuite, so the
	// pointer is already set.
	GlContext& ctx = *context;
	// Copied at construction, before SetUp changes anything. TearDown puts it back even when there
	// is no context.
	Settings saved = settings;

	static void SetUpTestSuite() {
		context = new GlContext(64, 64);
	}
	static void TearDownTestSuite() {
		delete context;
		context = nullptr;
		// GL programs belong to the context that made them, so none may be carried over into a
		// context created later.
		kv6_forget_program();
	}

	void SetUp() override {
		if(!ctx.ok())
			return;
		settings.window_height = 64;
		settings.multisamples = 0;
		camera_fov = 70.0f;
		gamestate.team_1 = Team{"Red", 200, 0, 0};
		gamestate.team_2 = Team{"Blue", 0, 0, 200};
		glViewport(0, 0, 64, 64);
		for(float* mat : {model_matrix, view_matrix, projection_matrix}) {
			matrix_use(mat);
			matrix_set_identity();
		}
		matrix_use(model_matrix);
		// Points shrink with their eye distance without the shader.
		matrix_translate(0, 0, -0.5f);
		matrix_upload_projection();
		matrix_upload_modelview();
		kv6_lighting(-1, -1, -1);
	}
	void TearDown() override {
		settings = saved;
	}

	// A unit cube centred on its pivot with all six faces visible. At scale 0.5 it spans -0.25 to
	// 0.25, which is pixels 24 to 40 of the 64-pixel view, so the centre pixel falls inside it.
	// The caller drops the meshes and frees the model.
	static Kv6Model voxel_model(uint8_t r, uint8_t g, uint8_t b) {
		Kv6File file = {1, 1, 1, 0.5f, 0.5f, 0.5f, {{0, 0, r, g, b, 0, 0x3F, 255}}};
		std::vector<uint8_t> bytes = file.bytes();
		Kv6Model m = {};
		kv6_load(&m, bytes.data(), bytes.size(), "voxel.kv6");
		m.scale = 0.5f;
		return m;
	}

	// Centre pixel after drawing the model for team on grey.
	std::array<int, 3> draw(Kv6Model* m, uint8_t team) {
		// Grey rather than black, so that a model drawn in black can be told from one that was not
		// drawn.
		glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		kv6_render(m, team);
		uint8_t px[4];
		glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
		return {px[0], px[1], px[2]};
	}
};

GlContext* Kv6Drawing::context = nullptr;

// Points or quads, each with and without buffers: the four drawing paths must agree on colour.
const struct {
	int voxlap_models;
	int use_buffers;
} styles[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};

TEST_F(Kv6Drawing, BlackVoxelsDrawInTeamColours) {
	REQUIRE_GL(ctx);
	for(const auto& style : styles) {
		settings.voxlap_models = style.voxlap_models;
		displaylist_use_buffers = style.use_buffers;
		Kv6Model m = voxel_model(0, 0, 0);
		SCOPED_TRACE(testing::Message() << "points " << style.voxlap_models << " buffers " << style.use_buffers);
		// Both 0 and 255 select team 1. The same model is then drawn for the other teams without
		// dropping its meshes, so one team's colours must not leak into another's.
		for(int team : {0, 255}) {
			auto px = draw(&m, (uint8_t)team);
			EXPECT_GT(px[0], 40) << "team " << team << " shows team 1's red";
			EXPECT_EQ(px[1], 0) << "team " << team;
			EXPECT_EQ(px[2], 0) << "team " << team;
		}
		auto blue = draw(&m, 1);
		EXPECT_EQ(blue[0], 0);
		EXPECT_GT(blue[2], 40) << "team 1 shows team 2's blue";
		auto plain = draw(&m, 2);
		EXPECT_EQ(plain, (std::array<int, 3>{0, 0, 0})) << "team 2 keeps black";
		// Done before the next pass switches style, so no mesh built for one style is drawn under
		// another.
		kv6_drop_meshes(&m);
		EXPECT_EQ(m.built, 0);
		kv6_free(&m);
	}
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Kv6Drawing, BlockIsTintedFromItsUntintedColours) {
	REQUIRE_GL(ctx);
	for(const auto& style : styles) {
		settings.voxlap_models = style.voxlap_models;
		displaylist_use_buffers = style.use_buffers;
		SCOPED_TRACE(testing::Message() << "points " << style.voxlap_models << " buffers " << style.use_buffers);
		Kv6Model plain = voxel_model(100, 100, 100);
		Kv6Model block = voxel_model(100, 100, 100);
		block.tintable = 1;
		auto reference = draw(&plain, 0);
		ASSERT_GT(reference[0], 20);

		// The default block colour leaves the stored colours as they are.
		block.tint_r = block.tint_g = block.tint_b = 111.0f / 255.0f;
		auto same = draw(&block, 0);
		for(int k = 0; k < 3; k++)
			EXPECT_NEAR(same[k], reference[k], 2) << "channel " << k;

		// Stored colours are scaled by tint / (111 / 255), so a full tint multiplies by about 2.3
		// and a zero tint removes the channel. Hence red more than doubles while the other two
		// vanish.
		block.tint_r = 1.0f;
		block.tint_g = block.tint_b = 0.0f;
		auto red = draw(&block, 1);
		EXPECT_GT(red[0], reference[0] * 2) << "100 / 0.4335 = 230 before lighting";
		EXPECT_EQ(red[1], 0);
		EXPECT_EQ(red[2], 0);

		// Tinting again starts from the untinted copy, not the last result.
		block.tint_g = 1.0f;
		block.tint_r = block.tint_b = 0.0f;
		auto green = draw(&block, 2);
		EXPECT_EQ(green[0], 0);
		// The red tint had left green at 0, so scaling that result again could not produce this
		// brightness.
		EXPECT_GT(green[1], reference[1] * 2);

		kv6_drop_meshes(&plain);
		kv6_drop_meshes(&block);
		EXPECT_EQ(block.colors, nullptr) << "the kept arrays go with the meshes";
		kv6_free(&plain);
		kv6_free(&block);
	}
}

TEST_F(Kv6Drawing, NewTeamColoursRebuildOnlyTeamColouredModels) {
	REQUIRE_GL(ctx);
	settings.voxlap_models = 0;
	displaylist_use_buffers = 1;
	mdl_head = voxel_model(0, 0, 0);
	mdl_rifle = voxel_model(0, 0, 0);
	EXPECT_GT(draw(&mdl_head, 0)[0], 40);
	// Drawn only so that the rifle has a mesh; otherwise the check that it survives would have
	// nothing to test.
	draw(&mdl_rifle, 0);

	gamestate.team_1 = Team{"Green", 0, 200, 0};
	kv6_drop_team_meshes();
	EXPECT_EQ(mdl_head.built, 0);
	EXPECT_NE(mdl_rifle.built, 0) << "weapons keep their meshes";
	auto head = draw(&mdl_head, 0);
	EXPECT_EQ(head[0], 0);
	EXPECT_GT(head[1], 40) << "the head shows the new colour";

	// A style change rebuilds everything on the next draw.
	kv6_drop_all_meshes();
	EXPECT_EQ(mdl_rifle.built, 0);
	settings.voxlap_models = 1;
	// The rebuilt rifle picks up green as well, since team colours are read when its mesh is
	// built.
	EXPECT_GT(draw(&mdl_rifle, 0)[1], 40);
	kv6_drop_all_meshes();
	kv6_free(&mdl_head);
	kv6_free(&mdl_rifle);
}

} // namespace
