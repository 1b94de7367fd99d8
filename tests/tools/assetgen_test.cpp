// Checks the asset generator's output in the build folder with independent
// readers: KV6 structure and the fit of the soldier's parts, picture sizes and
// layouts the client relies on, the flag atlas, WAV formats, the fonts, and
// that the generator is deterministic and reports failure.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <lodepng.h>
#include <map>
#include <set>
#include <sndfile.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path build_dir = TELLURIN_BUILD_DIR;

std::vector<uint8_t> read_bytes(const fs::path& path) {
	std::ifstream in(path, std::ios::binary);
	return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t u32(const std::vector<uint8_t>& d, size_t o) {
	return (uint32_t)d[o] | (uint32_t)d[o + 1] << 8 | (uint32_t)d[o + 2] << 16 | (uint32_t)d[o + 3] << 24;
}

float f32(const std::vector<uint8_t>& d, size_t o) {
	uint32_t v = u32(d, o);
	float f;
	memcpy(&f, &v, 4);
	return f;
}

struct Kv6 {
	int xs, ys, zs;
	float xpiv, ypiv, zpiv; // zpiv measured from the bottom, as the client keeps it
	struct Voxel {
		int x, y, z, vis;
		uint32_t color;
	};
	std::vector<Voxel> voxels;
	std::string error; // empty when the file is consistent
};

// Parses and validates one KV6 image; every inconsistency is reported.
Kv6 parse_kv6(const std::vector<uint8_t>& d) {
	Kv6 m = {};
	if(d.size() < 32 || memcmp(d.data(), "Kvxl", 4)) {
		m.error = "no KV6 header";
		return m;
	}
	m.xs = (int)u32(d, 4), m.ys = (int)u32(d, 8), m.zs = (int)u32(d, 12);
	m.xpiv = f32(d, 16), m.ypiv = f32(d, 20), m.zpiv = m.zs - f32(d, 24);
	uint32_t n = u32(d, 28);
	size_t xlen_at = 32 + 8 * (size_t)n, ylen_at = xlen_at + 4 * (size_t)m.xs;
	size_t end = ylen_at + 2 * (size_t)m.xs * m.ys;
	if(m.xs <= 0 || m.ys <= 0 || m.zs <= 0 || d.size() != end + 4 + 768 || memcmp(&d[end], "SPal", 4)) {
		m.error = "sizes, voxel count and file length disagree";
		return m;
	}
	size_t v = 0;
	for(int x = 0; x < m.xs; x++) {
		uint32_t column_sum = 0;
		for(int y = 0; y < m.ys; y++) {
			int count = d[ylen_at] | d[ylen_at + 1] << 8;
			ylen_at += 2;
			column_sum += count;
			int last_z = -1;
			for(int i = 0; i < count; i++, v++) {
				if(v >= n) {
					m.error = "column counts exceed the voxel count";
					return m;
				}
				size_t o = 32 + 8 * v;
				int z = d[o + 4] | d[o + 5] << 8;
				if(z >= m.zs || z <= last_z) {
					m.error = "voxel heights out of range or out of order";
					return m;
				}
				last_z = z;
				m.voxels.push_back({x, y, z, d[o + 6], u32(d, o) & 0xFFFFFF});
			}
		}
		if(column_sum != u32(d, xlen_at + 4 * x)) {
			m.error = "xlen disagrees with the ylen table";
			return m;
		}
	}
	if(v != n)
		m.error = "ylen table does not cover every voxel";
	return m;
}

Kv6 load_kv6(const char* name) {
	return parse_kv6(read_bytes(build_dir / "kv6" / name));
}

struct ModelRow {
	const char* file;
	bool team_coloured;
};

const ModelRow models[] = {
    {"playerdead.kv6", true},   {"playerhead.kv6", true}, {"playertorso.kv6", true},
    {"playertorsoc.kv6", true}, {"playerarms.kv6", true}, {"playerleg.kv6", true},
    {"playerlegc.kv6", true},   {"intel.kv6", true},      {"cp.kv6", true},
    {"semi.kv6", false},        {"smg.kv6", false},       {"shotgun.kv6", false},
    {"spade.kv6", false},       {"block.kv6", false},     {"grenade.kv6", false},
    {"semitracer.kv6", false},  {"smgtracer.kv6", false}, {"shotguntracer.kv6", false},
    {"semicasing.kv6", false},  {"smgcasing.kv6", false}, {"shotguncasing.kv6", false},
};

TEST(AssetgenModels, EveryModelIsAConsistentKv6WithHonestFaceBits) {
	for(const ModelRow& row : models) {
		SCOPED_TRACE(row.file);
		Kv6 m = load_kv6(row.file);
		ASSERT_EQ(m.error, "");
		ASSERT_GE(m.voxels.size(), 10u);
		std::set<std::tuple<int, int, int>> stored;
		for(const auto& v : m.voxels)
			stored.insert({v.x, v.y, v.z});
		// A face marked visible must have nothing stored in front of it; a
		// stored voxel shows at least one face.
		const int dirs[6][4] = {{1, -1, 0, 0}, {2, 1, 0, 0},   {4, 0, -1, 0},
		                        {8, 0, 1, 0},  {16, 0, 0, -1}, {32, 0, 0, 1}};
		std::set<uint32_t> palette;
		for(const auto& v : m.voxels) {
			EXPECT_NE(v.vis, 0);
			for(const auto& d : dirs)
				if(v.vis & d[0]) {
					EXPECT_FALSE(stored.count({v.x + d[1], v.y + d[2], v.z + d[3]}));
				}
			palette.insert(v.color);
		}
		// Shaded material, not one flat colour.
		EXPECT_GE(palette.size(), 3u);
	}
}

TEST(AssetgenModels, OnlyTeamModelsHavePureBlackVoxels) {
	for(const ModelRow& row : models) {
		SCOPED_TRACE(row.file);
		Kv6 m = load_kv6(row.file);
		ASSERT_EQ(m.error, "");
		bool black = std::any_of(m.voxels.begin(), m.voxels.end(), [](const Kv6::Voxel& v) { return v.color == 0; });
		EXPECT_EQ(black, row.team_coloured);
	}
}

// The client hangs the parts from one point B: head on it, torso below it,
// legs from the torso's height (0.6 of it crouched), 0.1 units per voxel.
// The ground is 3.1 below B standing and 2.15 crouched.
TEST(AssetgenModels, SoldierPartsMeetAtTheirOffsets) {
	struct Pose {
		const char* torso;
		const char* leg;
		float leg_drop; // share of the torso height the legs hang below B
		float ground;
	};
	const Pose poses[] = {{"playertorso.kv6", "playerleg.kv6", 1.0f, -3.1f},
	                      {"playertorsoc.kv6", "playerlegc.kv6", 0.6f, -2.15f}};
	Kv6 head = load_kv6("playerhead.kv6");
	for(const Pose& p : poses) {
		SCOPED_TRACE(p.torso);
		Kv6 t = load_kv6(p.torso), g = load_kv6(p.leg);
		ASSERT_EQ(t.error + g.error + head.error, "");
		float torso_top = (t.zs - t.zpiv) * 0.1f, torso_bottom = -t.zpiv * 0.1f;
		float hip = -t.zs * 0.1f * p.leg_drop;
		float leg_top = hip + (g.zs - g.zpiv) * 0.1f, feet = hip - g.zpiv * 0.1f;
		EXPECT_NEAR(feet, p.ground, 0.1f);
		EXPECT_GE(leg_top, torso_bottom - 0.1f);
		EXPECT_LE(leg_top, torso_top);
		EXPECT_NEAR(-head.zpiv * 0.1f, torso_top, 0.1f); // head sits on the shoulders
		EXPECT_LE(g.xs, t.xs / 2);                       // legs side by side under the torso
	}
	// The corpse lies on the ground: drawn 0.25 above a point just over it.
	Kv6 dead = load_kv6("playerdead.kv6");
	EXPECT_NEAR(0.25f - dead.zpiv * 0.1f, 0.0f, 0.15f);
	// Markers stand on the block they are placed on.
	EXPECT_EQ(load_kv6("intel.kv6").zpiv, 0.0f);
	EXPECT_EQ(load_kv6("cp.kv6").zpiv, 0.0f);
	// Guns are held at the pivot, 1.0 ahead of the shoulder: the stock must
	// not reach behind the shoulder, and the cases leave 6 voxels behind the
	// pivot, which must be on the gun.
	for(const char* gun : {"semi.kv6", "smg.kv6", "shotgun.kv6"}) {
		SCOPED_TRACE(gun);
		Kv6 m = load_kv6(gun);
		EXPECT_LE(m.ypiv * 0.05f, 1.0f);
		EXPECT_GE(m.ypiv - 6, 0.0f);
		EXPECT_GT(m.ys, m.xs * 5); // long along y: the muzzle points forward
	}
}

struct Png {
	unsigned w = 0, h = 0;
	std::vector<unsigned char> px;
	uint8_t alpha(unsigned x, unsigned y) const {
		return px[(y * w + x) * 4 + 3];
	}
};

Png load_png(const std::string& name) {
	Png p;
	unsigned char* data = nullptr;
	if(lodepng_decode32_file(&data, &p.w, &p.h, (build_dir / "png" / name).c_str()) == 0)
		p.px.assign(data, data + p.w * p.h * 4);
	free(data);
	return p;
}

TEST(AssetgenPictures, EveryPictureDecodesAtItsSize) {
	struct Row {
		const char* file;
		unsigned w, h;
	};
	const Row rows[] = {
	    {"splash.png", 512, 384},     {"health.png", 32, 32},   {"block.png", 32, 32},
	    {"grenade.png", 32, 32},      {"semiammo.png", 32, 32}, {"smgammo.png", 32, 32},
	    {"shotgunammo.png", 32, 32},  {"semi.png", 1024, 768},  {"smg.png", 1024, 768},
	    {"shotgun.png", 1024, 768},   {"white.png", 8, 8},      {"target.png", 16, 16},
	    {"indicator.png", 200, 200},  {"player.png", 32, 32},   {"medical.png", 32, 32},
	    {"intel.png", 32, 32},        {"command.png", 32, 32},  {"tracer.png", 32, 32},
	    {"ui/wait.png", 64, 64},      {"ui/join.png", 32, 32},  {"ui/reload.png", 32, 32},
	    {"ui/bg.png", 512, 512},      {"ui/input.png", 32, 32}, {"ui/box_empty.png", 32, 32},
	    {"ui/box_check.png", 32, 32}, {"ui/arrow.png", 32, 32}, {"ui/flags.png", 256, 256},
	    {"ui/alert.png", 64, 64},
	};
	for(const Row& r : rows) {
		SCOPED_TRACE(r.file);
		Png p = load_png(r.file);
		ASSERT_FALSE(p.px.empty());
		EXPECT_EQ(p.w, r.w);
		EXPECT_EQ(p.h, r.h);
		// Nothing is blank.
		unsigned opaque = 0;
		for(unsigned i = 0; i < p.w * p.h; i++)
			opaque += p.px[i * 4 + 3] > 128;
		EXPECT_GT(opaque, 0u);
	}
}

TEST(AssetgenPictures, LayoutsTheHudReliesOn) {
	// Sights cover the screen except for the view through them.
	for(const char* sight : {"semi.png", "smg.png", "shotgun.png"}) {
		SCOPED_TRACE(sight);
		Png p = load_png(sight);
		ASSERT_EQ(p.w * 3, p.h * 4);
		EXPECT_EQ(p.alpha(0, 0), 255);
		EXPECT_EQ(p.alpha(p.w - 1, p.h - 1), 255);
		EXPECT_LT(p.alpha(p.w / 2 - 30, p.h / 2 - 30), 40);
	}
	// The middle third of the input field is stretched: its columns must match.
	Png input = load_png("ui/input.png");
	for(unsigned y = 0; y < input.h; y++)
		for(unsigned x = input.w / 4 + 1; x < input.w * 3 / 4; x++)
			ASSERT_EQ(memcmp(&input.px[(y * input.w + x) * 4], &input.px[(y * input.w + input.w / 4) * 4], 4), 0);
	// Rotated markers point up when unrotated: their first opaque pixels are
	// at the top, in the middle.
	for(const char* marker : {"player.png", "indicator.png", "tracer.png"}) {
		SCOPED_TRACE(marker);
		Png p = load_png(marker);
		unsigned first_row = p.h;
		for(unsigned y = 0; y < p.h && first_row == p.h; y++)
			for(unsigned x = 0; x < p.w; x++)
				if(p.alpha(x, y) > 128) {
					first_row = y;
					EXPECT_NEAR((int)x, (int)p.w / 2, (int)p.w / 8);
					break;
				}
		EXPECT_LT(first_row, p.h / 8);
	}
}

TEST(AssetgenFlags, CellsFollowTheCodeOrder) {
	Png atlas = load_png("ui/flags.png");
	ASSERT_EQ(atlas.w, 256u);
	ASSERT_EQ(atlas.h, 256u);
	auto cell = [&](int k) {
		std::vector<unsigned char> c;
		int x0 = (k % 14) * 18, y0 = (k / 14) * 12;
		for(int y = 0; y < 12; y++)
			c.insert(c.end(), &atlas.px[((y0 + y) * 256 + x0) * 4], &atlas.px[((y0 + y) * 256 + x0 + 18) * 4]);
		return c;
	};
	auto colourful = [](const std::vector<unsigned char>& c) {
		int n = 0;
		for(size_t i = 0; i < c.size(); i += 4)
			n += std::max({c[i], c[i + 1], c[i + 2]}) - std::min({c[i], c[i + 1], c[i + 2]}) > 60;
		return n > 20;
	};
	// Every code cell and the unknown-code cell (u 0, v 0.9375) is opaque;
	// the rest is empty.
	for(int k = 0; k < 21 * 14; k++) {
		std::vector<unsigned char> c = cell(k);
		bool used = k < 251 || k == 280;
		for(size_t i = 3; i < c.size(); i += 4)
			ASSERT_EQ(c[i], used ? 255 : 0) << "cell " << k;
	}
	int flags = 0;
	for(int k = 0; k < 251; k++)
		flags += colourful(cell(k));
	EXPECT_GE(flags, 60);
	// US (index 232) and GB (77) are flags; LAN (126) and the unknown cell are set
	// apart from each other and from a neutral cell such as AD (0).
	EXPECT_TRUE(colourful(cell(232)));
	EXPECT_TRUE(colourful(cell(77)));
	EXPECT_NE(cell(126), cell(280));
	EXPECT_NE(cell(126), cell(0));
	EXPECT_NE(cell(0), cell(280));
}

TEST(AssetgenSounds, EveryFileIs16BitWithHeadroom) {
	const char* names[] = {
	    "footstep1",     "footstep2", "footstep3",    "footstep4",     "wade1",     "wade2",     "wade3",
	    "wade4",         "jump",      "land",         "waterjump",     "waterland", "explode",   "waterexplode",
	    "grenadebounce", "pin",       "fallhurt",     "pickup",        "horn",      "semishoot", "semireload",
	    "smgshoot",      "smgreload", "shotgunshoot", "shotgunreload", "cock",      "hitground", "hitplayer",
	    "build",         "woosh",     "whack",        "death",         "beep1",     "beep2",     "switch",
	    "empty",         "intro",     "debris",       "bounce",        "impact",    "hitmarker",
	};
	ASSERT_EQ(std::size(names), 41u);
	for(const char* name : names) {
		SCOPED_TRACE(name);
		SF_INFO info = {};
		SNDFILE* f = sf_open((build_dir / "wav" / (std::string(name) + ".wav")).c_str(), SFM_READ, &info);
		ASSERT_NE(f, nullptr);
		EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
		// One stereo file exercises the client's mix-down; the rest are mono.
		EXPECT_EQ(info.channels, strcmp(name, "intro") ? 1 : 2);
		EXPECT_GT(info.frames, 0);
		EXPECT_LE(info.frames / (double)info.samplerate, 2.5);
		std::vector<short> samples((size_t)(info.frames * info.channels));
		EXPECT_EQ(sf_readf_short(f, samples.data(), info.frames), info.frames);
		sf_close(f);
		int peak = 0;
		for(short s : samples)
			peak = std::max(peak, std::abs((int)s));
		EXPECT_LT(peak, 32000); // no clipping
		EXPECT_GT(peak, 8000);  // and clearly audible
	}
}

TEST(AssetgenFonts, BothFacesAreTrueTypeOutlines) {
	for(const char* name : {"Fixedsys.ttf", "Terminal.ttf"}) {
		SCOPED_TRACE(name);
		std::vector<uint8_t> d = read_bytes(build_dir / "fonts" / name);
		ASSERT_GT(d.size(), 10000u);
		EXPECT_TRUE(u32(d, 0) == 0x00000100u || !memcmp(d.data(), "true", 4));
		// Outline glyphs live in a 'glyf' table; bitmap-only fonts have none.
		bool glyf = false;
		int tables = d[4] << 8 | d[5];
		for(int i = 0; i < tables; i++)
			glyf |= !memcmp(&d[12 + 16 * i], "glyf", 4);
		EXPECT_TRUE(glyf);
	}
}

std::string tool(void) {
	return (build_dir / "tools" / "assetgen").string();
}

std::map<std::string, std::vector<uint8_t>> tree(const fs::path& root) {
	std::map<std::string, std::vector<uint8_t>> files;
	for(const auto& e : fs::recursive_directory_iterator(root))
		if(e.is_regular_file())
			files[fs::relative(e.path(), root).string()] = read_bytes(e.path());
	return files;
}

TEST(AssetgenRun, WritesTheSameBytesEveryRun) {
	char a[] = "/tmp/assetgen-a-XXXXXX", b[] = "/tmp/assetgen-b-XXXXXX";
	ASSERT_TRUE(mkdtemp(a) && mkdtemp(b));
	EXPECT_EQ(std::system((tool() + " " + a).c_str()), 0);
	EXPECT_EQ(std::system((tool() + " " + b).c_str()), 0);
	auto first = tree(a), second = tree(b);
	EXPECT_EQ(first.size(), 21u + 28u + 41u + 2u);
	EXPECT_TRUE(first == second);
	fs::remove_all(a);
	fs::remove_all(b);
}

TEST(AssetgenRun, FailureIsReported) {
	// No output folder, and an output folder that cannot be made.
	EXPECT_NE(std::system((tool() + " 2>/dev/null").c_str()), 0);
	EXPECT_NE(std::system((tool() + " /dev/null/assets 2>/dev/null").c_str()), 0);
}

} // namespace
