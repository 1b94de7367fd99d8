// Map transfer, the map cache and the game state, driven through the
// handlers with hand-made packets.
#include <filesystem>
#include <fstream>
#include <functional>
#include <libdeflate.h>

#include "../../tools/sandbox_server/server.h"
#include "core/file.h"
#include "interface/hud.h"
#include "network_fixture.h"
#include "test_util.h"

namespace {

// Builds a state packet: own id, fog colour, both team colours, two names of 10 bytes, the mode
// and its data. For a mode other than the two handled here no data follows, so the packet ends at
// the mode byte.
std::vector<uint8_t> state_payload(int player_id, int gamemode, const char* team_1 = "Blue",
                                   const char* team_2 = "Green") {
	Bytes b;
	b.u8(player_id).u8(255).u8(128).u8(64); // fog blue, green, red
	b.u8(10).u8(20).u8(30).u8(40).u8(50).u8(60);
	char names[20] = {};
	// A name of ten letters fills its field and leaves no zero behind it. The ABCDEFGHIJ test
	// relies on this: the handler has to add the terminator itself.
	memcpy(names, team_1, strnlen(team_1, 10));
	memcpy(names + 10, team_2, strnlen(team_2, 10));
	b.raw(names, 20).u8(gamemode);
	if(gamemode == GAMEMODE_CTF)
		b.fill(sizeof(ModeCtf), 0);
	else if(gamemode == GAMEMODE_TC)
		b.u8(2).fill(sizeof(ModeTc) - 1, 0);
	return b;
}

// The crc is taken over the inflated map and not over the stream that is sent, so the cache name
// does not depend on how the map was compressed.
uint32_t crc_of(const std::vector<uint8_t>& map) {
	return libdeflate_crc32(0, map.data(), map.size());
}

std::string cache_name(uint32_t crc) {
	char name[32];
	snprintf(name, sizeof(name), "cache/%08X.vxl", crc);
	return name;
}

enum CrcOrder { CRC_NONE, CRC_BIG_ENDIAN, CRC_LITTLE_ENDIAN };

// The short form is the four size bytes alone, with neither crc nor map name. In the long form
// 0x12345678 goes out as 12 34 56 78 in big-endian order and as 78 56 34 12 in little-endian, and
// the name follows.
std::vector<uint8_t> map_start(uint32_t size, uint32_t crc, CrcOrder order) {
	Bytes b;
	b.u32(size);
	if(order == CRC_NONE)
		return b;
	if(order == CRC_BIG_ENDIAN)
		b.u8(crc >> 24).u8(crc >> 16).u8(crc >> 8).u8(crc);
	else
		b.u32(crc);
	return b.text("island");
}

// The last piece may be shorter: 20000 bytes go out as 8192, 8192 and 3616.
void send_chunks(const std::vector<uint8_t>& stream, size_t piece = 8192) {
	for(size_t at = 0; at < stream.size(); at += piece)
		dispatch(19, std::vector<uint8_t>(stream.begin() + (long)at,
		                                  stream.begin() + (long)std::min(stream.size(), at + piece)));
}

// Surface colour of the sandbox's smooth flat map at column (x, z).
uint32_t flat_color(int x, int z) {
	// Column (5, 7) gives red 45, green 127 and blue 60, or 0x3C7F2D. The colour varies with x and
	// z, so there a map decoded with the two swapped does not match.
	return (uint32_t)(40 + (x & 15)) | (uint32_t)(120 + (z & 15)) << 8 | 60u << 16;
}

void clear_map() {
	memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
}

class MapTransfer : public testing::Test {
  protected:
	TempDir dir;
	void SetUp() override {
		network_test_reset();
		clear_map();
		// Some tests put a file into the cache before the first packet, so the directory has to be
		// there from the start.
		std::filesystem::create_directory("cache");
	}
	void TearDown() override {
		network_test_reset();
	}
};

TEST_F(MapTransfer, StateDataFillsTeamsFogAndLocalStocks) {
	// What the state must reset is first set to something else, so that a value left untouched
	// shows.
	players[6].color = {1, 2, 3};
	own_health = 5;
	own_blocks = 0;
	own_grenades = 0;
	network_downloading_map = 1;
	chat_notice_duration = 3.0f;
	SoundCapture sounds;
	dispatch(15, state_payload(6, GAMEMODE_CTF, "ABCDEFGHIJ", "Green"));

	EXPECT_STREQ(gamestate.team_1.name, "ABCDEFGHIJ");
	EXPECT_STREQ(gamestate.team_2.name, "Green");
	EXPECT_EQ(gamestate.team_1.red, 30);
	EXPECT_EQ(gamestate.team_1.blue, 10);
	EXPECT_EQ(gamestate.team_2.red, 60);
	EXPECT_FLOAT_EQ(fog_color[0], 64 / 255.0f);
	EXPECT_FLOAT_EQ(fog_color[2], 1.0f);
	EXPECT_EQ(own_id, 6);
	EXPECT_EQ(own_health, 100);
	EXPECT_EQ(own_blocks, 50);
	EXPECT_EQ(own_grenades, 3);
	EXPECT_EQ(players[6].color.red, 111);
	EXPECT_EQ(network_downloading_map, 0);
	EXPECT_FLOAT_EQ(chat_notice_duration, 0.0f);
	EXPECT_EQ(camera_mode, CAMERA_OVERVIEW);
	EXPECT_EQ(hud_select_screen, 1) << "the team choice opens";
	EXPECT_TRUE(sounds.has(&sound_intro));
}

TEST_F(MapTransfer, UnknownGameModeIsLoggedButTheRestApplies) {
	LogCapture log;
	dispatch(15, state_payload(4, 2, "Red", "Gold"));
	EXPECT_TRUE(log.has("Unknown gamemode!")) << log.text();
	EXPECT_STREQ(gamestate.team_1.name, "Red");
	EXPECT_EQ(gamestate.gamemode, 2);
	EXPECT_EQ(own_id, 4);
}

TEST_F(MapTransfer, TerritoryModeCopiesTheTerritories) {
	dispatch(15, state_payload(0, GAMEMODE_TC));
	// The mode's data begins with the byte 2 that state_payload writes, which is the count checked
	// next.
	EXPECT_EQ(gamestate.gamemode, GAMEMODE_TC);
	EXPECT_EQ(gamestate.gamemode_data.tc.territory_count, 2);
}

TEST_F(MapTransfer, ShortStartSkipsTheCacheAndLoadsAtStateData) {
	std::vector<uint8_t> map = sandbox_flat_map(32, 1, 1);
	std::vector<uint8_t> stream = sandbox_compress(map);
	SendCapture sent;
	dispatch(18, map_start(524288, 0, CRC_NONE));
	EXPECT_EQ(network_downloading_map, 1);
	EXPECT_EQ(map_download_received / 1024, 0);
	EXPECT_EQ(map_download_expected / 1024, 512);
	EXPECT_TRUE(sent.packets.empty()) << "no PacketMapCached for the short form";

	send_chunks(stream);
	EXPECT_EQ(map_get(5, 32, 7), AIR) << "nothing is decoded before the state arrives";
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	EXPECT_EQ(map_get(5, 32, 7), flat_color(5, 7));
	EXPECT_EQ(map_get(5, 33, 7), AIR);
	// The server sent no crc, so the file's name has to come from one computed over the inflated
	// map.
	EXPECT_TRUE(file_exists(cache_name(crc_of(map)).c_str()));
	EXPECT_EQ(map_download_buffer, nullptr);
}

TEST_F(MapTransfer, BufferGrowsOneMiBAtATime) {
	// Three MiB are announced but one is allocated: the buffer follows the bytes that come, not
	// the number in the packet. No state packet follows, so the filler is never decoded.
	dispatch(18, map_start(3u << 20, 0, CRC_NONE));
	EXPECT_EQ(map_download_capacity, (int)MAP_BUFFER_STEP);
	std::vector<uint8_t> piece(600 * 1024, 0x55);
	dispatch(19, piece);
	EXPECT_EQ(map_download_capacity, (int)MAP_BUFFER_STEP);
	// Together this is 1200 KiB, over the 1024 of the first step. The 1536 KiB after it make 2736,
	// which fits into three steps of 1024.
	dispatch(19, piece);
	EXPECT_EQ(map_download_capacity, 2 * (int)MAP_BUFFER_STEP);
	dispatch(19, std::vector<uint8_t>(1536 * 1024, 0x55));
	EXPECT_EQ(map_download_capacity, 3 * (int)MAP_BUFFER_STEP);
	EXPECT_EQ(map_download_received, (1200 + 1536) * 1024);
}

// A map downloaded once is found again at the next PacketMapStart, whichever
// byte order the server writes the crc in.
class MapCache : public MapTransfer, public testing::WithParamInterface<CrcOrder> {};

TEST_P(MapCache, SecondVisitLoadsTheMapFromTheCache) {
	std::vector<uint8_t> map = sandbox_flat_map(20, 1, 1);
	uint32_t crc = crc_of(map);
	std::vector<uint8_t> stream = sandbox_compress(map);

	{
		SendCapture sent;
		dispatch(18, map_start((uint32_t)stream.size(), crc, GetParam()));
		ASSERT_EQ(sent.with_id(31).size(), 1u);
		// The byte after the id tells the server whether the map was found in the cache; with 0
		// the map still has to be sent.
		EXPECT_EQ(sent.with_id(31)[0], std::vector<uint8_t>({31, 0}));
		send_chunks(stream);
		dispatch(15, state_payload(0, GAMEMODE_CTF));
	}
	ASSERT_TRUE(file_exists(cache_name(crc).c_str()));
	ASSERT_EQ(map_get(3, 20, 3), flat_color(3, 3));

	// Without this the map left from the first visit would satisfy the check below.
	clear_map();
	SendCapture sent;
	dispatch(18, map_start((uint32_t)stream.size(), crc, GetParam()));
	EXPECT_EQ(network_map_from_cache, 1);
	ASSERT_EQ(sent.with_id(31).size(), 1u);
	EXPECT_EQ(sent.with_id(31)[0], std::vector<uint8_t>({31, 1}));
	EXPECT_EQ(map_get(3, 20, 3), flat_color(3, 3)) << "decoded at PacketMapStart";

	// The server sends nothing more than the state: the map stays.
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	EXPECT_EQ(map_get(3, 20, 3), flat_color(3, 3));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, MapCache, testing::Values(CRC_BIG_ENDIAN, CRC_LITTLE_ENDIAN),
                         [](const testing::TestParamInfo<CrcOrder>& info) {
	                         return info.param == CRC_BIG_ENDIAN ? "BigEndian" : "LittleEndian";
                         });

// The index beside the cached maps names each by the server's map name: a
// map downloaded is noted, and one found in the cache that the index did
// not know (cached by an earlier version) is noted when it is used.
TEST_F(MapTransfer, CachedMapsAreNotedInTheIndexByName) {
	std::vector<uint8_t> map = sandbox_flat_map(20, 1, 1);
	uint32_t crc = crc_of(map);
	std::vector<uint8_t> stream = sandbox_compress(map);
	dispatch(18, map_start((uint32_t)stream.size(), crc, CRC_BIG_ENDIAN));
	send_chunks(stream);
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	std::string file = cache_name(crc).substr(strlen("cache/"));
	EXPECT_EQ(file_text(MAP_CACHE_INDEX), "island\t" + file + "\n");
	std::vector<MapCacheEntry> index = network_map_cache_index();
	ASSERT_EQ(index.size(), 1u);
	EXPECT_STREQ(index[0].name, "island");
	EXPECT_EQ(index[0].path, cache_name(crc));

	std::filesystem::remove(MAP_CACHE_INDEX);
	// Neither chunks nor a state follow this start, so finding the map in the cache must be enough
	// to note its name.
	dispatch(18, map_start((uint32_t)stream.size(), crc, CRC_BIG_ENDIAN));
	EXPECT_EQ(network_map_from_cache, 1);
	EXPECT_EQ(file_text(MAP_CACHE_INDEX), "island\t" + file + "\n");
}

// What the index file holds, and what is read from it: names in UTF-8 as
// code page 437, spaces kept, lines that are no name and file passed over,
// and maps whose file is gone left out.
TEST_F(MapTransfer, CacheIndexReadsNamesAndSkipsWhatItCannotUse) {
	for(const char* file : {"AAAAAAAA.vxl", "BBBBBBBB.vxl", "CCCCCCCC.vxl", "DDDDDDDD.vxl"})
		std::ofstream(std::string("cache/") + file) << "map";
	// The first line ends in CR LF and the last has no line end, yet both are read. Files with a
	// directory in front are refused, and so is the Cyrillic name, which has no character in code
	// page 437.
	std::ofstream(MAP_CACHE_INDEX) << "river town\tAAAAAAAA.vxl\r\n"
	                               << "J\u00fcrgen's \u2554\u2557\tBBBBBBBB.vxl\n"
	                               << "no tab here\n"
	                               << "\tCCCCCCCC.vxl\n"
	                               << "elsewhere\t../config.ini\n"
	                               << "deeper\tsub/DDDDDDDD.vxl\n"
	                               << "\u0416\u0416\tDDDDDDDD.vxl\n"
	                               << "gone\t99999999.vxl\n"
	                               << "twice\tCCCCCCCC.vxl\n"
	                               << "twice\tDDDDDDDD.vxl\n"
	                               << "\xff\xfe broken\tAAAAAAAA.vxl";
	std::vector<std::string> read;
	for(const MapCacheEntry& e : network_map_cache_index())
		read.push_back(std::string(e.name) + "=" + e.path);
	// Of the two lines for the same name the later wins, so "twice" has the D file. One file may
	// stand under two names, as the A file does. The bytes that are not UTF-8 are dropped, which
	// leaves the space before "broken".
	EXPECT_EQ(read,
	          (std::vector<std::string>{"river town=cache/AAAAAAAA.vxl", "J\x81rgen's \xc9\xbb=cache/BBBBBBBB.vxl",
	                                    "twice=cache/DDDDDDDD.vxl", " broken=cache/AAAAAAAA.vxl"}));

	// A note replaces the name's line, drops what is gone and writes the
	// game's text back as UTF-8.
	network_map_cache_note("river town", "cache/CCCCCCCC.vxl");
	// With its file gone, the line for "twice" is dropped by the next note. That note's name holds
	// a tab, which would be taken for the separator, so it is written as U+25CB, the character
	// code page 437 shows for byte 9.
	std::filesystem::remove("cache/DDDDDDDD.vxl");
	network_map_cache_note("tab\there", "cache/DDDDDDDD.vxl");
	EXPECT_EQ(file_text(MAP_CACHE_INDEX), "J\u00fcrgen's \u2554\u2557\tBBBBBBBB.vxl\n"
	                                      " broken\tAAAAAAAA.vxl\n"
	                                      "river town\tCCCCCCCC.vxl\n"
	                                      "tab\u25cbhere\tDDDDDDDD.vxl\n");
	// The file named by a note is not checked: the download has just
	// written it. Read back, the gone one is left out.
	read.clear();
	for(const MapCacheEntry& e : network_map_cache_index())
		read.push_back(e.name);
	EXPECT_EQ(read, (std::vector<std::string>{"J\x81rgen's \xc9\xbb", " broken", "river town"}));
}

TEST_F(MapTransfer, CrcOfAnotherMapFindsNothing) {
	std::vector<uint8_t> map = sandbox_flat_map(20, 1, 1);
	std::vector<uint8_t> stream = sandbox_compress(map);
	dispatch(18, map_start((uint32_t)stream.size(), crc_of(map), CRC_BIG_ENDIAN));
	send_chunks(stream);
	dispatch(15, state_payload(0, GAMEMODE_CTF));

	// The changed crc must not match in either byte order. A value xored with its own byte
	// reversal has equal outer bytes, and 0x01020304 has 01 and 04 there, so reversing the changed
	// crc cannot give the old one back.
	dispatch(18, map_start(100, crc_of(map) ^ 0x01020304, CRC_BIG_ENDIAN));
	EXPECT_EQ(network_map_from_cache, 0);
}

// Each stream is refused with one log line; the map loaded before stays and
// nothing is written to the cache.
struct BrokenStream {
	const char* name;
	std::function<std::vector<uint8_t>()> stream;
	// A part of the expected log line, which tells at which stage the stream was refused.
	const char* logged;
};

void PrintTo(const BrokenStream& c, std::ostream* os) {
	*os << c.name;
}

const BrokenStream broken_streams[] = {
    {"NotZlib", [] { return std::vector<uint8_t>(5000, 0xAB); }, "not a complete zlib stream"},
    {"CutShort",
     [] {
	     std::vector<uint8_t> s = sandbox_compress(sandbox_flat_map(40, 1, 1));
	     s.resize(s.size() / 2);
	     return s;
     },
     "not a complete zlib stream"},
    {"ImageRunsShort",
     [] {
	     std::vector<uint8_t> map = sandbox_flat_map(40, 1, 1);
	     // The stream itself is complete here and inflates without error, so the fault shows when
	     // the columns are read.
	     map.resize(map.size() - 100);
	     return sandbox_compress(map);
     },
     "ends before its last column"},
    {"InflatesBeyondAnyMap",
     [] {
	     // One byte over the limit. Zeros compress to very little, so the length of the stream
	     // gives no hint of it.
	     std::vector<uint8_t> zeros(MAP_INFLATED_MAX + 1, 0);
	     return sandbox_compress(zeros);
     },
     "inflates beyond"},
};

class MapStream : public MapTransfer, public testing::WithParamInterface<BrokenStream> {};

TEST_P(MapStream, BrokenStreamKeepsTheCurrentMap) {
	std::vector<uint8_t> old_map = sandbox_flat_map(20, 1, 1);
	// The announced size is 0 and the map still loads, so that number does not limit what may
	// come.
	dispatch(18, map_start(0, 0, CRC_NONE));
	send_chunks(sandbox_compress(old_map));
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	ASSERT_EQ(map_get(9, 20, 9), flat_color(9, 9));
	// The first map was cached as well. With the directory emptied, whatever is in it at the end
	// was written for the broken stream.
	std::filesystem::remove_all("cache");
	std::filesystem::create_directory("cache");

	std::vector<uint8_t> stream = GetParam().stream();
	dispatch(18, map_start((uint32_t)stream.size(), 0, CRC_NONE));
	send_chunks(stream, 65536);
	// Opened after the chunks, because the stream is decoded, and refused, when the state arrives.
	LogCapture log;
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	EXPECT_TRUE(log.has(GetParam().logged)) << log.text();
	EXPECT_EQ(map_get(9, 20, 9), flat_color(9, 9));
	// Two of the broken streams hold a map with its surface at 40, so one decoded halfway into the
	// current map could show here.
	EXPECT_EQ(map_get(9, 40, 9), AIR);
	EXPECT_TRUE(std::filesystem::is_empty("cache"));
	EXPECT_EQ(network_downloading_map, 0) << "the state still applies";
}

INSTANTIATE_TEST_SUITE_P(Streams, MapStream, testing::ValuesIn(broken_streams),
                         [](const testing::TestParamInfo<BrokenStream>& info) { return info.param.name; });

TEST_F(MapTransfer, IncompleteCacheFileIsNotUsed) {
	std::vector<uint8_t> map = sandbox_flat_map(20, 1, 1);
	uint32_t crc = crc_of(map);
	FILE* f = fopen(cache_name(crc).c_str(), "wb");
	// The file is named after the crc of the full map but holds a third of it, so it is found by
	// name and must then be refused for its content.
	fwrite(map.data(), 1, map.size() / 3, f);
	fclose(f);
	LogCapture log;
	dispatch(18, map_start(100, crc, CRC_BIG_ENDIAN));
	EXPECT_EQ(network_map_from_cache, 0);
	EXPECT_EQ(map_get(3, 20, 3), AIR);
	EXPECT_TRUE(log.has("not a complete map image")) << log.text();
}

// A directory in the place of the cached map (what root still cannot read, as
// it can a file of mode 000) is passed over with one line: the map comes down.
TEST_F(MapTransfer, UnreadableCacheFileIsDownloadedInstead) {
	std::vector<uint8_t> map = sandbox_flat_map(20, 1, 1);
	uint32_t crc = crc_of(map);
	std::vector<uint8_t> stream = sandbox_compress(map);
	std::filesystem::create_directory(cache_name(crc));
	LogCapture log;
	SendCapture sent;
	dispatch(18, map_start((uint32_t)stream.size(), crc, CRC_BIG_ENDIAN));
	EXPECT_EQ(network_map_from_cache, 0);
	EXPECT_EQ(network_downloading_map, 1);
	ASSERT_EQ(sent.with_id(31).size(), 1u);
	EXPECT_EQ(sent.with_id(31)[0], std::vector<uint8_t>({31, 0})) << "the map is asked for";
	EXPECT_EQ(log.count("Cannot load '" + cache_name(crc) + "'"), 1) << log.text();

	send_chunks(stream);
	// The directory still takes up the name under which this map would be cached. The map must be
	// loaded all the same.
	dispatch(15, state_payload(0, GAMEMODE_CTF));
	EXPECT_EQ(map_get(3, 20, 3), flat_color(3, 3));
}

TEST_F(MapTransfer, NewMapStartResetsPlayersAndLeavesTheGame) {
	network_test_player(4, "Bob", 1).score = 7;
	network_in_game = 1;
	camera_mode = CAMERA_FIRST_PERSON;
	// No chunk or state follows, so the start packet alone has to clear the players and leave the
	// game.
	dispatch(18, map_start(10, 0, CRC_NONE));
	EXPECT_EQ(players[4].is_connected, 0);
	EXPECT_EQ(players[4].score, 0);
	EXPECT_EQ(network_in_game, 0);
	EXPECT_EQ(camera_mode, CAMERA_OVERVIEW);
}

} // namespace
