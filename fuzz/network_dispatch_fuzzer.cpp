// libFuzzer target for the packet dispatcher: every input is a sequence of
// server packets, handed one by one to network_dispatch with the state of a
// live connection (map allocated, players cleared, a hidden GL context when
// there is a display, sends swallowed by the send hook). With
// --write-corpus=DIR it writes the starting corpus instead and exits.
//
// Input framing, repeated until the input ends:
//   u16 little-endian length L, then L bytes: the packet (id byte + payload).
// L = 0 is an empty packet. When fewer than L bytes are left, the rest is the
// last packet; a single trailing byte is ignored.
//
// Every input starts from the same state: the players, the game state, the
// message log and the transfer state are reset, and the cells a packet changed
// are copied back from the map the fuzzer starts with. That keeps a crash
// reproducible from its input alone.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <libdeflate.h>
#include <string>
#include <vector>

#include "app/main.h"
#include "core/log.h"
#include "fuzz_util.h"
#include "interface/chat.h"
#include "network/bytes.h"
#include "network/network.h"
#include "simulation/camera.h"
#include "simulation/player.h"
#include "world/chunk.h"
#include "world/map.h"

namespace {

constexpr size_t MAP_CELLS = (size_t)map_extent_x * map_extent_y * map_extent_z;

// The map every input starts on, and the GL window when there is a display.
uint32_t* baseline_map = nullptr;
GLFWwindow* window = nullptr;

// --- The map the fuzzer plays on: flat ground four blocks deep with a tower
// every 64 blocks, so that building, digging and blasts all find something. ---

uint8_t* seed_map_image(size_t* length) {
	size_t capacity = (size_t)map_extent_x * map_extent_z * 8;
	uint8_t* image = (uint8_t*)malloc(capacity);
	CHECK_ALLOCATION_ERROR(image);
	uint8_t* at = image;
	for(int y = 0; y < map_extent_z; y++)
		for(int x = 0; x < map_extent_x; x++) {
			bool tower = x % 64 < 4 && y % 64 < 4;
			uint8_t top = tower ? 48 : 60; // wire z of the top block
			const uint8_t column[8] = {0, top, top, 0, 0x40, (uint8_t)(tower ? 0x80 : 0xA0), 0x60, 0x7F};
			memcpy(at, column, sizeof(column));
			at += sizeof(column);
		}
	*length = (size_t)(at - image);
	return image;
}

// --- Seed corpus: packets in the framing above. ---

struct Packets {
	std::vector<uint8_t> bytes;

	Packets& packet(uint8_t id, const std::vector<uint8_t>& payload) {
		size_t length = payload.size() + 1;
		bytes.push_back((uint8_t)(length & 0xFF));
		bytes.push_back((uint8_t)(length >> 8));
		bytes.push_back(id);
		bytes.insert(bytes.end(), payload.begin(), payload.end());
		return *this;
	}
	Packets& empty() {
		bytes.push_back(0);
		bytes.push_back(0);
		return *this;
	}
};

std::vector<uint8_t> state_data(int own, int mode) {
	Bytes p;
	p.u8(own).u8(0x80).u8(0xC0).u8(0xE0);  // fog: blue, green, red
	p.u8(0xFF).u8(0x40).u8(0x20);          // team 1: blue, green, red
	p.u8(0x20).u8(0xFF).u8(0x40);          // team 2
	p.name10("Blue").name10("Greenhorns"); // a name of all ten characters
	p.u8(mode);
	if(mode == 0) {
		p.u8(1).u8(2).u8(10).u8(0);  // scores, limit, nothing carried
		p.f32(100).f32(200).f32(59); // team 1's intel
		p.f32(400).f32(300).f32(59); // team 2's intel
		p.f32(80).f32(256).f32(59);  // bases
		p.f32(430).f32(256).f32(59);
	} else if(mode == 1) {
		p.u8(3);
		for(int i = 0; i < 16; i++)
			p.f32(i < 3 ? 300.0f - 100 * i : 0).f32(i < 3 ? 70.0f + 150 * i : 0).f32(59).u8(i < 3 ? i % 2 : 0);
	} else {
		for(int i = 0; i < 52; i++)
			p.u8(i);
	}
	return p;
}

std::vector<uint8_t> create_player(int id, int weapon, int team, float x, float y, float z, const char* name) {
	return Bytes().u8(id).u8(weapon).u8(team).f32(x).f32(y).f32(z).text(name);
}

std::vector<uint8_t> player_join(int id, int team, int weapon, const char* name) {
	return Bytes().u8(id).u8(team).u8(weapon).u8(2).i32(7).u8(0x10).u8(0x20).u8(0x30).text(name);
}

std::vector<uint8_t> block_action(int id, int action, int x, int y, int z) {
	return Bytes().u8(id).u8(action).i32(x).i32(y).i32(z);
}

// The map transfer: start (short or long form), the zlib stream of the starting
// map (or of its first half only) in pieces, the game state.
Packets map_transfer(bool long_form, int mode, bool whole = true) {
	size_t length = 0;
	uint8_t* image = seed_map_image(&length);
	if(!whole)
		length /= 2;
	libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
	CHECK_ALLOCATION_ERROR(compressor);
	std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor, length));
	stream.resize(libdeflate_zlib_compress(compressor, image, length, stream.data(), stream.size()));
	libdeflate_free_compressor(compressor);
	uint32_t crc = libdeflate_crc32(0, image, length);
	free(image);

	Packets out;
	Bytes start;
	start.i32((int32_t)stream.size());
	if(long_form) {
		// Most significant byte first: the name the finished download is saved under.
		start.u8(crc >> 24).u8(crc >> 16).u8(crc >> 8).u8(crc).text("flatland");
	}
	out.packet(18, start);
	for(size_t at = 0; at < stream.size(); at += 1024) {
		size_t n = std::min<size_t>(1024, stream.size() - at);
		out.packet(19, std::vector<uint8_t>(stream.begin() + (long)at, stream.begin() + (long)(at + n)));
	}
	out.packet(15, state_data(5, mode));
	return out;
}

// Own id 5 on team 0, player 6 on team 0, player 7 on team 1.
Packets joined(int mode = 0) {
	Packets out;
	out.packet(15, state_data(5, mode));
	out.packet(9, player_join(6, 0, 1, "Ada"));
	out.packet(9, player_join(7, 1, 2, "Grace"));
	out.packet(12, create_player(5, 0, 0, 256.5f, 256.5f, 58.0f, "Self"));
	return out;
}

struct Seed {
	const char* name;
	Packets packets;
};

std::vector<Seed> seed_corpus(void) {
	std::vector<Seed> seeds;
	seeds.push_back({"map_transfer_short_start", map_transfer(false, 0)});
	seeds.push_back({"map_transfer_long_start_tc", map_transfer(true, 1)});
	seeds.push_back({"map_transfer_half_image", map_transfer(false, 0, false)});
	{
		Packets p;
		p.packet(18, Bytes().raw("\x00\x00\x08\x00", 4)); // 512 KiB announced, nothing sent
		p.packet(19, Bytes().u8(0x78).u8(0x9C).u8(0x03).u8(0x00));
		p.packet(15, state_data(0, 0));
		seeds.push_back({"map_transfer_bad_stream", p});
	}
	seeds.push_back({"state_ctf", Packets().packet(15, state_data(3, 0))});
	seeds.push_back({"state_tc", Packets().packet(15, state_data(3, 1))});
	seeds.push_back({"state_unknown_mode", Packets().packet(15, state_data(3, 2))});
	seeds.push_back({"join_and_spawn", joined()});
	{
		Packets p = joined();
		p.packet(12, create_player(6, 1, 0, 250, 250, 58, "Ada"));
		p.packet(12, create_player(7, 2, 1, 260, 260, 58, "Grace"));
		Bytes by_slot;
		for(int i = 0; i < 8; i++)
			by_slot.f32(240.0f + i).f32(250).f32(58).f32(1).f32(0).f32(0);
		p.packet(2, by_slot);
		Bytes by_id;
		for(int id : {6, 7})
			by_id.u8(id).f32(245).f32(255).f32(57.5f).f32(0).f32(1).f32(0);
		p.packet(2, by_id);
		seeds.push_back({"world_update", p});
	}
	{
		// One entry more than there are player slots, in either entry size.
		Packets p = joined();
		p.packet(2, std::vector<uint8_t>(257 * 24, 0x41));
		p.packet(2, std::vector<uint8_t>(257 * 25, 0x06));
		seeds.push_back({"world_update_too_many", p});
	}
	{
		Packets p = joined();
		p.packet(12, create_player(6, 1, 0, 250, 250, 58, "Ada"));
		p.packet(0, Bytes().f32(100).f32(120).f32(50));
		p.packet(1, Bytes().f32(0).f32(1).f32(0));
		p.packet(3, Bytes().u8(6).u8(0x1F));
		p.packet(3, Bytes().u8(5).u8(0x10));
		p.packet(4, Bytes().u8(6).u8(3));
		p.packet(7, Bytes().u8(6).u8(1));
		p.packet(7, Bytes().u8(6).u8(4));
		p.packet(8, Bytes().u8(6).u8(10).u8(20).u8(30));
		p.packet(5, Bytes().u8(70).u8(1).f32(250).f32(250).f32(58));
		p.packet(6, Bytes().u8(6).f32(2.5f).f32(250).f32(250).f32(55).f32(0.5f).f32(0).f32(-0.2f));
		p.packet(28, Bytes().u8(5).u8(10).u8(40));
		p.packet(28, Bytes().u8(6).u8(20).u8(60));
		p.packet(30, Bytes().u8(6).u8(2));
		p.packet(30, Bytes().u8(5).u8(2));
		seeds.push_back({"player_state", p});
	}
	{
		Packets p = joined();
		p.packet(8, Bytes().u8(6).u8(10).u8(20).u8(30));
		p.packet(13, block_action(6, 0, 100, 100, 59));
		p.packet(13, block_action(6, 1, 100, 100, 59));
		p.packet(13, block_action(6, 1, 10, 10, 63));
		p.packet(13, block_action(6, 2, 0, 0, 61));
		p.packet(13, block_action(6, 3, 511, 511, 60));
		p.packet(13, block_action(6, 9, 5, 5, 60));
		p.packet(13, block_action(6, 0, 600, 5, 60)); // off the map
		seeds.push_back({"block_action", p});
	}
	{
		Packets p = joined();
		p.packet(14, Bytes().u8(6).i32(10).i32(10).i32(59).i32(10).i32(10).i32(59));
		p.packet(14, Bytes().u8(6).i32(10).i32(10).i32(59).i32(40).i32(20).i32(40));
		p.packet(14, Bytes().u8(7).i32(0).i32(0).i32(0).i32(511).i32(511).i32(63));
		seeds.push_back({"block_line", p});
	}
	{
		Packets p = joined();
		for(int kind = 0; kind <= 7; kind++)
			p.packet(16, Bytes().u8(kind % 2 ? 6 : 7).u8(kind % 2 ? 7 : 6).u8(kind).u8(5));
		p.packet(16, Bytes().u8(5).u8(7).u8(1).u8(8)); // the local player dies
		p.packet(16, Bytes().u8(6).u8(6).u8(4).u8(5)); // a fall
		seeds.push_back({"kill_action", p});
	}
	{
		Packets p = joined();
		p.packet(17, Bytes().u8(6).u8(0).text("hello all"));
		p.packet(17, Bytes().u8(7).u8(1).text("team only"));
		p.packet(17, Bytes().u8(40).u8(1).text("from nobody"));
		p.packet(17, Bytes().u8(0).u8(2).text("server notice"));
		p.packet(17, Bytes().u8(255).u8(2).text("Come back later"));
		p.packet(17, Bytes().u8(6).u8(0).raw("unterminated", 12));
		seeds.push_back({"chat_message", p});
	}
	{
		Packets p = joined(0);
		p.packet(24, Bytes().u8(6));
		p.packet(25, Bytes().u8(6).f32(300).f32(200).f32(59));
		p.packet(24, Bytes().u8(7));
		p.packet(23, Bytes().u8(7).u8(0));
		p.packet(11, Bytes().u8(0).u8(0).f32(100).f32(200).f32(59));
		p.packet(11, Bytes().u8(3).u8(1).f32(420).f32(250).f32(59));
		p.packet(23, Bytes().u8(6).u8(1));
		seeds.push_back({"gamemode_ctf", p});
	}
	{
		Packets p = joined(1);
		p.packet(22, Bytes().u8(1).u8(0).u8((uint8_t)-3).f32(0.4f));
		p.packet(22, Bytes().u8(2).u8(1).u8(5).f32(1.7f));
		p.packet(21, Bytes().u8(0).u8(0).u8(1));
		p.packet(11, Bytes().u8(2).u8(0).f32(300).f32(70).f32(59));
		p.packet(11, Bytes().u8(9).u8(0).f32(300).f32(70).f32(59));
		p.packet(21, Bytes().u8(2).u8(1).u8(0));
		seeds.push_back({"gamemode_tc", p});
	}
	{
		// Scores at the top of their range, then a kill and a capture.
		Packets p = joined(0);
		p.packet(9, Bytes().u8(6).u8(0).u8(1).u8(2).i32(0x7FFFFFFF).u8(0).u8(0).u8(0).text("Ada"));
		p.packet(9, Bytes().u8(7).u8(1).u8(0).u8(2).i32(-1).u8(0).u8(0).u8(0).text("Grace"));
		p.packet(16, Bytes().u8(7).u8(6).u8(0).u8(5));
		p.packet(23, Bytes().u8(7).u8(1));
		seeds.push_back({"score_limits", p});
	}
	{
		Packets p;
		p.packet(33, {});
		p.packet(31, Bytes().i32(0x12345678).text("echo"));
		p.packet(31, {});
		seeds.push_back({"handshake", p});
	}
	{
		Packets p = joined();
		p.packet(26, Bytes().u8(5));
		p.packet(27, Bytes().u8(0).u8(200).u8(100).u8(50));
		p.packet(10, Bytes().u8(6).u8(0).u8(1));
		p.packet(20, Bytes().u8(7));
		p.packet(29, Bytes().u8(5).u8(1));
		p.packet(32, Bytes().u8(1));
		p.packet(200, Bytes().u8(1).u8(2));
		p.empty();
		p.packet(5, Bytes().u8(1)); // shorter than its record
		seeds.push_back({"misc_and_invalid", p});
	}
	return seeds;
}

int write_corpus(const char* dir) {
	for(const Seed& seed : seed_corpus()) {
		if(!fuzz_write_input(dir, seed.name, seed.packets.bytes))
			return 1;
		printf("%s/%s: %zu bytes\n", dir, seed.name, seed.packets.bytes.size());
	}
	return 0;
}

// --- State of a fresh connection, restored before every input. ---

void swallow_send(const uint8_t* packet, int length) {
	(void)packet;
	(void)length;
}

void restore_map(void) {
	if(chunk_queue_length >= CHUNK_COUNT) {
		memcpy(map_voxels, baseline_map, MAP_CELLS * sizeof(uint32_t));
	} else {
		for(int i = 0; i < chunk_queue_length; i++) {
			int cx = chunk_queue[i] % CHUNKS_PER_SIDE * CHUNK_WIDTH;
			int cz = chunk_queue[i] / CHUNKS_PER_SIDE * CHUNK_WIDTH;
			for(int y = 0; y < map_extent_y; y++)
				for(int z = cz; z < cz + CHUNK_WIDTH; z++) {
					size_t at = (size_t)cx + (size_t)map_extent_x * ((size_t)z + (size_t)y * map_extent_z);
					memcpy(map_voxels + at, baseline_map + at, CHUNK_WIDTH * sizeof(uint32_t));
				}
		}
	}
	chunk_queue_length = 0;
}

void reset_connection(void) {
	network_reset_connection();
	network_connected = 1;
	network_on_send = swallow_send;
	disconnect_reason[0] = 0;
	memset(chat, 0, sizeof(chat));
	memset(chat_line_color, 0, sizeof(chat_line_color));
	chat_notice_text[0] = 0;
	chat_notice_duration = 0.0f;
	camera_mode = CAMERA_OVERVIEW;
	camera_pos_x = camera_pos_y = camera_pos_z = 0.0f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	// No textures are loaded: fog packets set the colour without rebuilding
	// the 512 x 512 gradient, which would take nearly all of the run.
	window = fuzz_open_window();
	main_hook_network();
	network_init();
	map_alloc();
	vxl_decode_threads = 1;
	size_t length = 0;
	uint8_t* image = seed_map_image(&length);
	vxl_decode(image, length, map_voxels);
	free(image);
	baseline_map = (uint32_t*)malloc(MAP_CELLS * sizeof(uint32_t));
	CHECK_ALLOCATION_ERROR(baseline_map);
	memcpy(baseline_map, map_voxels, MAP_CELLS * sizeof(uint32_t));
	chunk_queue_length = 0;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	reset_connection();
	size_t at = 0;
	while(size - at >= 2) {
		size_t length = (size_t)data[at] | (size_t)data[at + 1] << 8;
		at += 2;
		if(length > size - at)
			length = size - at;
		// A copy of exactly the packet's size, so that a handler reading past
		// its payload is caught even when more packets follow.
		std::vector<uint8_t> packet(data + at, data + at + length);
		network_dispatch(packet.data(), packet.size());
		at += length;
	}
	restore_map();
	return 0;
}
