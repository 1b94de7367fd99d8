#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/file.h"
#include "test_util.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr size_t CELLS = (size_t)map_extent_x * map_extent_y * map_extent_z;
constexpr int COLUMNS = map_extent_x * map_extent_z;

uint32_t cell(const uint32_t* cells, int x, int y, int z) {
	return cells[(size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z)];
}

uint32_t rgb(int r, int g, int b) {
	return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}

// A whole image: the given columns (by index z * 512 + x) and, everywhere else,
// a flat ground with one grey surface voxel at depth 40.
std::vector<uint8_t> image(const std::map<int, std::vector<uint8_t>>& columns) {
	const std::vector<uint8_t> ground = {0, 40, 40, 0, 0x80, 0x80, 0x80, 0};
	std::vector<uint8_t> out;
	for(int i = 0; i < COLUMNS; i++) {
		auto it = columns.find(i);
		const std::vector<uint8_t>& c = it == columns.end() ? ground : it->second;
		out.insert(out.end(), c.begin(), c.end());
	}
	return out;
}

struct Decoded {
	std::vector<uint32_t> cells = std::vector<uint32_t>(CELLS, 0);
	uint32_t at(int x, int y, int z) const {
		return cell(cells.data(), x, y, z);
	}
	// Depth d of the column, as the image counts it.
	uint32_t depth(int x, int z, int d) const {
		return at(x, 63 - d, z);
	}
	bool earth(int x, int z, int d) const {
		uint32_t c = depth(x, z, d);
		return c != AIR && (c >> 24) == 0;
	}
};

// Decodes from an exactly sized heap copy, so that any read past the end is
// caught by the address sanitizer.
std::unique_ptr<Decoded> decode(const std::vector<uint8_t>& data, size_t length) {
	auto out = std::make_unique<Decoded>();
	std::unique_ptr<uint8_t[]> copy(new uint8_t[length ? length : 1]);
	memcpy(copy.get(), data.data(), length);
	vxl_decode(copy.get(), length, out->cells.data());
	return out;
}

std::unique_ptr<Decoded> decode(const std::vector<uint8_t>& data) {
	return decode(data, data.size());
}

class VxlTest : public testing::Test {
  protected:
	static void SetUpTestSuite() {
		map_alloc();
	}
	void SetUp() override {
		random_reset();
	}
};

using VxlDecode = VxlTest;
using VxlEncode = VxlTest;

TEST_F(VxlDecode, SpanWithoutAirAtTheTop) {
	auto m = decode(image({{0, {0, 0, 2, 0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}}}));
	EXPECT_EQ(m->depth(0, 0, 0), rgb(3, 2, 1));
	EXPECT_EQ(m->depth(0, 0, 1), rgb(6, 5, 4));
	EXPECT_EQ(m->depth(0, 0, 2), rgb(9, 8, 7));
	for(int d = 3; d < 64; d++)
		EXPECT_TRUE(m->earth(0, 0, d)) << d;
}

TEST_F(VxlDecode, SingleSpanIsAirThenSurfaceThenEarth) {
	auto m = decode(image({{7, {0, 10, 11, 0, 1, 1, 1, 0, 2, 2, 2, 0}}}));
	for(int d = 0; d < 10; d++)
		EXPECT_EQ(m->depth(7, 0, d), AIR) << d;
	EXPECT_EQ(m->depth(7, 0, 10), rgb(1, 1, 1));
	EXPECT_EQ(m->depth(7, 0, 11), rgb(2, 2, 2));
	for(int d = 12; d < 64; d++)
		EXPECT_TRUE(m->earth(7, 0, d)) << d;
	// The next column is read right after this one's colours.
	EXPECT_EQ(m->depth(8, 0, 40), rgb(0x80, 0x80, 0x80));
	EXPECT_EQ(m->depth(8, 0, 39), AIR);
}

TEST_F(VxlDecode, EmptyTopRunOnTheLastSpanKeepsEarth) {
	// Surface at 10, interior to 19, air 20 ... 29, then ground from 30 with no
	// top colours at all.
	auto m = decode(image({{0, {2, 10, 10, 0, 5, 5, 5, 0, 0, 30, 29, 20}}}));
	for(int d = 0; d < 10; d++)
		EXPECT_EQ(m->depth(0, 0, d), AIR);
	EXPECT_EQ(m->depth(0, 0, 10), rgb(5, 5, 5));
	for(int d = 11; d < 20; d++)
		EXPECT_TRUE(m->earth(0, 0, d)) << d;
	for(int d = 20; d < 30; d++)
		EXPECT_EQ(m->depth(0, 0, d), AIR) << d;
	for(int d = 30; d < 64; d++)
		EXPECT_TRUE(m->earth(0, 0, d)) << d;
	EXPECT_EQ(m->depth(1, 0, 40), rgb(0x80, 0x80, 0x80));
}

TEST_F(VxlDecode, OverhangColoursSitAboveTheNextAir) {
	std::vector<uint8_t> column = {4,  5,  5,  0,  50, 50, 50, 0, // top colour at 5
	                               10, 10, 10, 0,  11, 11, 11, 0, // underside
	                               0,  20, 20, 12, 20, 20, 20, 0};
	auto m = decode(image({{3 * 512 + 9, column}}));
	EXPECT_EQ(m->depth(9, 3, 5), rgb(50, 50, 50));
	for(int d = 6; d < 10; d++)
		EXPECT_TRUE(m->earth(9, 3, d)) << d;
	EXPECT_EQ(m->depth(9, 3, 10), rgb(10, 10, 10));
	EXPECT_EQ(m->depth(9, 3, 11), rgb(11, 11, 11));
	for(int d = 12; d < 20; d++)
		EXPECT_EQ(m->depth(9, 3, d), AIR) << d;
	EXPECT_EQ(m->depth(9, 3, 20), rgb(20, 20, 20));
	EXPECT_TRUE(m->earth(9, 3, 21));
}

TEST_F(VxlDecode, FourthColourByteIsIgnored) {
	auto m = decode(image({{0, {0, 30, 31, 0, 0x11, 0x22, 0x33, 0xAB, 0x44, 0x55, 0x66, 0xFF}}}));
	EXPECT_EQ(m->depth(0, 0, 30), 0x00112233u);
	EXPECT_EQ(m->depth(0, 0, 31), 0x00445566u);
}

TEST_F(VxlDecode, EarthFollowsTheDepthGradientWithNoise) {
	// Noise is drawn once per voxel, column by column, top to bottom, and the
	// generator ends up exactly one decode further on.
	std::vector<uint8_t> noise(CELLS);
	for(uint8_t& n : noise)
		n = (uint8_t)(random_next() % 8);
	int after = random_next();
	random_reset();
	auto m = decode(image({{0, {0, 1, 0, 0}}, {5 * 512 + 3, {0, 1, 0, 0}}}));
	EXPECT_EQ(random_next(), after);

	EXPECT_EQ(m->depth(0, 0, 0), AIR);
	int n = noise[1];
	EXPECT_EQ(m->depth(0, 0, 1), rgb(0x62 + n, 0x6F + n, 0x5B + n));
	n = noise[(5 * 512 + 3) * 64 + 13];
	EXPECT_EQ(m->depth(3, 5, 13), rgb(0x6E + n, 0x57 + n, 0x47 + n));
	n = noise[(5 * 512 + 3) * 64 + 63];
	EXPECT_EQ(m->depth(3, 5, 63), rgb(0x36 + n, 0x25 + n, 0x1D + n));
	n = noise[CELLS - 1];
	EXPECT_EQ(m->depth(511, 511, 63), rgb(0x3E + n, 0x2D + n, 0x1D + n));
	n = noise[(300 * 512 + 77) * 64 + 50];
	EXPECT_EQ(m->depth(77, 300, 50), rgb(0x50 + n, 0x2E + n, 0x26 + n));
}

TEST_F(VxlDecode, EarthDependsOnTheGeneratorPosition) {
	std::vector<uint8_t> data = image({});
	auto first = decode(data);
	// One decode draws 2^24 values; the noise (three bits of the generator)
	// repeats with a period that divides it, so only a shifted position shows.
	random_next();
	auto second = decode(data);
	EXPECT_EQ(first->depth(100, 100, 40), second->depth(100, 100, 40));
	int differing = 0;
	for(int d = 41; d < 64; d++)
		differing += first->depth(100, 100, d) != second->depth(100, 100, d);
	EXPECT_GT(differing, 0);
}

TEST_F(VxlDecode, TruncatedImageStopsAtTheEndOfTheBuffer) {
	std::vector<uint8_t> data =
	    image({{0, {4, 5, 5, 0, 50, 50, 50, 0, 10, 10, 10, 0, 11, 11, 11, 0, 0, 20, 20, 12, 20, 20, 20, 0}},
	           {1, {0, 10, 11, 0, 1, 1, 1, 0, 2, 2, 2, 0}}});
	const size_t small = 24 + 12 + 8;
	for(size_t length = 0; length <= small; length++) {
		auto m = decode(data, length);
		// Columns never reached keep the earth fill, all the way up.
		for(int d = 0; d < 64; d++)
			ASSERT_TRUE(m->earth(3, 0, d)) << "length " << length;
		ASSERT_TRUE(m->earth(511, 511, 0)) << "length " << length;
	}
	auto m = decode(data, small);
	EXPECT_EQ(m->depth(1, 0, 11), rgb(2, 2, 2));
	EXPECT_EQ(m->depth(2, 0, 40), rgb(0x80, 0x80, 0x80));
}

TEST_F(VxlDecode, MalformedSpansStayInsideTheColumn) {
	const std::vector<uint8_t> columns[] = {
	    // a top run reaching below the map's bottom
	    {0, 60, 70, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4,  4,  4,  0, 5,  5,  5,  0,
	     6, 6,  6,  0, 7, 7, 7, 0, 8, 8, 8, 0, 9, 9, 9, 0, 10, 10, 10, 0, 11, 11, 11, 0},
	    // depths far outside the map
	    {3, 200, 201, 0, 1, 1, 1, 0, 2, 2, 2, 0, 0, 250, 249, 250},
	    // more bottom colours than there is room above the next air start
	    {5, 10, 10, 0, 1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0, 4, 4, 4, 0, 0, 2, 1, 1},
	};
	auto plain = decode(image({}));
	for(const auto& column : columns) {
		// Second in its row, after a column that must stay as it is, and last in
		// its row, where a stray write would leave the row altogether.
		random_reset();
		auto m = decode(image({{513, column}, {511, column}}));
		for(int x : {0, 2, 510})
			for(int d = 0; d < 64; d++)
				ASSERT_EQ(m->depth(x, x == 510 ? 0 : 1, d), plain->depth(x, x == 510 ? 0 : 1, d)) << x << " " << d;
	}
	EXPECT_EQ(decode(image({{513, columns[1]}}))->depth(1, 1, 63), AIR);

	// A span length pointing far ahead makes the rest of the image unreadable;
	// the decoder still stays inside the buffer and the map.
	auto m = decode(image({{0, {255, 10, 9, 0}}}));
	EXPECT_TRUE(m->earth(511, 511, 63));
}

TEST_F(VxlDecode, WaitsForReadersOfEveryColumn) {
	std::vector<uint8_t> data = image({});
	std::vector<uint32_t> cells(CELLS);
	std::atomic<bool> done{false};
	map_column_locks[COLUMNS - 1].lock_shared();
	std::thread decoder([&] {
		vxl_decode(data.data(), data.size(), cells.data());
		done = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_FALSE(done);
	map_column_locks[COLUMNS - 1].unlock_shared();
	decoder.join();
	EXPECT_TRUE(done);
	// And every lock is free again afterwards.
	for(int i = 0; i < COLUMNS; i += 4099) {
		ASSERT_TRUE(map_column_locks[i].try_lock());
		map_column_locks[i].unlock();
	}
}

TEST_F(VxlDecode, SameCellsOnOneThreadAndMany) {
	std::vector<uint8_t> data =
	    image({{0, {4, 5, 5, 0, 50, 50, 50, 0, 10, 10, 10, 0, 11, 11, 11, 0, 0, 20, 20, 12, 20, 20, 20, 0}},
	           {70000, {0, 10, 11, 0, 1, 1, 1, 0, 2, 2, 2, 0}}});
	for(size_t length : {data.size(), data.size() / 2 + 3}) {
		std::vector<std::unique_ptr<Decoded>> results;
		std::vector<int> next_values;
		for(int threads : {1, 3, 0}) {
			vxl_decode_threads = threads;
			random_reset();
			random_next();
			results.push_back(decode(data, length));
			next_values.push_back(random_next());
		}
		vxl_decode_threads = 0;
		EXPECT_TRUE(results[0]->cells == results[1]->cells) << "length " << length;
		EXPECT_TRUE(results[0]->cells == results[2]->cells) << "length " << length;
		EXPECT_EQ(next_values[0], next_values[1]);
		EXPECT_EQ(next_values[0], next_values[2]);
	}
}

// A scene with the shapes the format has to express.
void build_scene(uint32_t* cells) {
	std::fill(cells, cells + CELLS, AIR);
	auto put = [&](int x, int y, int z, uint32_t c) {
		cells[(size_t)x + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z)] = c;
	};
	for(int z = 0; z < 512; z++)
		for(int x = 0; x < 512; x++)
			for(int y = 0; y <= 20 + (x + z) % 7; y++)
				put(x, y, z, rgb(x % 256, y * 4, z % 256));
	for(int x = 100; x < 110; x++) // overhang with air below and above
		for(int y = 30; y < 34; y++)
			put(x, y, 50, rgb(200, 10, 10));
	for(int x = 200; x < 230; x++) // tunnel: side walls inside the ground
		for(int y = 8; y < 11; y++)
			put(x, y, 60, AIR);
	put(300, 63, 300, rgb(1, 2, 3)); // block at the very top, floating
	for(int y = 0; y < 64; y++)      // a full pillar at the map's corner
		put(511, y, 511, rgb(9, 9, 9));
	for(int y = 0; y < 5; y++) // a column open at the bottom
		put(400, y, 400, AIR);
}

// Solid cells with an air neighbour inside the map carry their colour; so does
// a solid cell at the top of the map.
bool visible(const uint32_t* cells, int x, int y, int z) {
	if(cell(cells, x, y, z) == AIR)
		return false;
	if(y == 63)
		return true;
	const int n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
	for(const auto& o : n) {
		int nx = x + o[0], ny = y + o[1], nz = z + o[2];
		if(nx < 0 || ny < 0 || nz < 0 || nx >= 512 || ny >= 64 || nz >= 512)
			continue;
		if(cell(cells, nx, ny, nz) == AIR)
			return true;
	}
	return false;
}

TEST_F(VxlEncode, RoundTripKeepsEveryVisibleCell) {
	std::vector<uint32_t> scene(CELLS);
	build_scene(scene.data());
	size_t length = 0;
	uint8_t* data = vxl_encode(scene.data(), &length);
	ASSERT_NE(data, nullptr);
	std::vector<uint8_t> bytes(data, data + length);
	free(data);
	auto m = decode(bytes);

	size_t wrong = 0, interior = 0;
	for(int y = 0; y < 64; y++)
		for(int z = 0; z < 512; z++)
			for(int x = 0; x < 512; x++) {
				uint32_t want = cell(scene.data(), x, y, z), got = m->at(x, y, z);
				if(want == AIR || visible(scene.data(), x, y, z)) {
					wrong += want != got;
				} else {
					wrong += got == AIR;
					interior += got != want;
				}
			}
	EXPECT_EQ(wrong, 0u);
	// Interior colours are not stored: the decoder makes earth of them.
	EXPECT_GT(interior, CELLS / 4);
	EXPECT_NE(m->at(5, 1, 5), cell(scene.data(), 5, 1, 5));
}

TEST_F(VxlEncode, FirstSpanOfEveryColumnHasNoAirStart) {
	std::vector<uint32_t> scene(CELLS);
	build_scene(scene.data());
	size_t length = 0;
	uint8_t* data = vxl_encode(scene.data(), &length);
	size_t pos = 0;
	for(int column = 0; column < COLUMNS; column++) {
		ASSERT_LE(pos + 4, length);
		EXPECT_EQ(data[pos + 3], 0) << "column " << column;
		while(data[pos] != 0)
			pos += data[pos] * 4;
		int top = data[pos + 2] >= data[pos + 1] ? data[pos + 2] - data[pos + 1] + 1 : 0;
		pos += 4 + top * 4;
	}
	EXPECT_EQ(pos, length);
	free(data);
}

TEST_F(VxlEncode, EmptyMapIsAirEverywhere) {
	std::vector<uint32_t> empty(CELLS, AIR);
	size_t length = 0;
	uint8_t* data = vxl_encode(empty.data(), &length);
	EXPECT_EQ(length, (size_t)COLUMNS * 4);
	std::vector<uint8_t> bytes(data, data + length);
	free(data);
	auto m = decode(bytes);
	EXPECT_TRUE(std::all_of(m->cells.begin(), m->cells.end(), [](uint32_t c) { return c == AIR; }));
}

std::vector<uint8_t> run_mapgen(const std::string& path, const char* seed) {
	std::string command =
	    std::string(TELLURIN_BUILD_DIR "/tools/mapgen ") + path + (seed ? " " : "") + (seed ? seed : "");
	EXPECT_EQ(system(command.c_str()), 0) << command;
	size_t length = 0;
	if(!file_exists(path.c_str()))
		return {};
	uint8_t* data = (uint8_t*)file_load(path.c_str(), &length);
	std::vector<uint8_t> bytes(data, data + length);
	free(data);
	return bytes;
}

using MapGenerator = VxlTest;

TEST_F(MapGenerator, GeneratedMapSurvivesDecodeAndEncode) {
	TempDir dir;
	std::vector<uint8_t> file = run_mapgen("map.vxl", nullptr);
	ASSERT_FALSE(file.empty());
	auto first = decode(file);

	// The generator writes the canonical form, so encoding what was decoded
	// gives back the very same bytes...
	size_t length = 0;
	uint8_t* data = vxl_encode(first->cells.data(), &length);
	std::vector<uint8_t> again(data, data + length);
	free(data);
	EXPECT_TRUE(again == file);

	// ... and decoding that with the generator at the same position gives back
	// every cell, earth included.
	random_reset();
	first = decode(file);
	random_reset();
	auto second = decode(again);
	EXPECT_TRUE(first->cells == second->cells);
}

TEST_F(MapGenerator, SameSeedSameMapOtherSeedOtherMap) {
	TempDir dir;
	std::vector<uint8_t> a = run_mapgen("a.vxl", nullptr);
	std::vector<uint8_t> b = run_mapgen("b.vxl", nullptr);
	std::vector<uint8_t> c = run_mapgen("c.vxl", "77");
	EXPECT_FALSE(a.empty());
	EXPECT_TRUE(a == b);
	EXPECT_FALSE(a == c);
	EXPECT_NE(system(TELLURIN_BUILD_DIR "/tools/mapgen x.vxl notanumber 2>/dev/null"), 0);
	EXPECT_FALSE(file_exists("x.vxl"));
}

TEST_F(MapGenerator, MapHasWaterOverhangsAndCaves) {
	TempDir dir;
	auto m = decode(run_mapgen("map.vxl", nullptr));
	int water = 0, overhangs = 0;
	for(int z = 0; z < 512; z++)
		for(int x = 0; x < 512; x++) {
			uint32_t bottom = m->at(x, 0, z);
			if(m->at(x, 1, z) == AIR && (bottom >> 16 & 0xFF) > (bottom & 0xFF) + 60)
				water++;
			bool solid_above = false;
			for(int y = 63; y > 0; y--) {
				bool solid = m->at(x, y, z) != AIR;
				if(!solid && solid_above && m->at(x, y - 1, z) != AIR) {
					overhangs++;
					break;
				}
				solid_above = solid_above || solid;
			}
		}
	EXPECT_GT(water, 512 * 512 / 20);
	EXPECT_GT(overhangs, 500);
}

} // namespace

// The top view read straight from an image is the minimap the chunk workers
// draw once the image is decoded into the map: pixel for pixel, grid
// included. A cut image gives none.
TEST_F(MapGenerator, TopViewOfTheImageIsTheMinimapOfTheDecodedMap) {
	TempDir dir;
	std::vector<uint8_t> file = run_mapgen("map.vxl", nullptr);
	ASSERT_FALSE(file.empty());
	std::vector<uint8_t> view((size_t)COLUMNS * 4, 7);
	ASSERT_TRUE(vxl_top_view(file.data(), file.size(), view.data()));

	vxl_decode(file.data(), file.size(), map_voxels);
	for(int i = 0; i < COLUMNS; i++)
		memcpy(map_overview_image + 4 * i, MAP_OVERVIEW_BLANK, 4);
	ChunkWorker worker{};
	for(int chunk = 0; chunk < CHUNK_COUNT; chunk++) {
		worker.chunk_x = chunk % CHUNKS_PER_SIDE * CHUNK_WIDTH;
		worker.chunk_z = chunk / CHUNKS_PER_SIDE * CHUNK_WIDTH;
		chunk_update_overview(&worker);
	}
	size_t differ = 0;
	for(size_t i = 0; i < view.size(); i++)
		differ += view[i] != map_overview_image[i];
	EXPECT_EQ(differ, 0u);
	EXPECT_EQ(memcmp(&view[(5 * 512 + 64) * 4], MAP_OVERVIEW_BLANK, 4), 0) << "grid column x = 64";

	std::vector<uint8_t> untouched(view.size(), 7);
	std::vector<uint8_t> cut = untouched;
	EXPECT_FALSE(vxl_top_view(file.data(), file.size() - 1, cut.data()));
	EXPECT_TRUE(cut == untouched);
	EXPECT_FALSE(vxl_top_view(file.data(), 0, cut.data()));
}
