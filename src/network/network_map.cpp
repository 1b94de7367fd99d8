// Map transfer (PacketMapStart, PacketMapChunk), the map cache under cache/,
// and the game state from PacketStateData.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <libdeflate.h>
#include <string>

#include "core/config.h"
#include "core/cp437.h"
#include "core/file.h"
#include "core/log.h"
#include "network/network_local.h"
#include "simulation/player.h"
#include "world/chunk.h"
#include "world/map.h"

GameState gamestate;

// Transfer state: from PacketMapStart to PacketStateData.
uint8_t* map_download_buffer = nullptr;
int map_download_capacity = 0;
int map_download_received = 0;
int map_download_expected = 0;
int network_map_from_cache = 0;

// A compressed stream is never much larger than what it inflates to; chunks
// beyond this are refused so that a server cannot make us grow without end.
static constexpr size_t MAP_DOWNLOAD_MAX = MAP_INFLATED_MAX + MAP_BUFFER_STEP;

static void map_download_free(void) {
	free(map_download_buffer);
	map_download_buffer = nullptr;
	map_download_capacity = 0;
}

void network_reset_transfer(void) {
	map_download_free();
	map_download_received = 0;
	map_download_expected = 0;
	network_downloading_map = 0;
	network_map_from_cache = 0;
}

int network_state_received = 0;
char network_map_name[21];

void network_reset_map(void) {
	network_reset_transfer();
	network_state_received = 0;
	network_effect_map_reset();
}

void network_reset_game(void) {
	memset(&gamestate, 0, sizeof(gamestate));
	network_state_received = 0;
	network_map_name[0] = 0;
	own_id = 0;
	network_stocks_full();
	// A death or a wound of the last connection shows nothing in the next.
	own_death_time = 0.0f;
	own_respawn_time = 0;
	own_damage_time = 0.0f;
}

// Whether the spans of all 512 x 512 columns lie inside the image. A short
// image is refused whole rather than decoded in part over the current map.
static bool map_image_complete(const uint8_t* data, size_t length) {
	size_t pos = 0;
	for(int column = 0; column < map_extent_x * map_extent_z; column++)
		if(!vxl_skip_column(data, length, &pos))
			return false;
	return true;
}

// --- The cache's index ---

namespace {

// A file of the cache, named by itself: no directories, no hidden names.
bool cache_file_name(const std::string& file) {
	return !file.empty() && file[0] != '.' && file.find('/') == std::string::npos &&
	       file.size() + strlen("cache/") < sizeof(MapCacheEntry::path);
}

// The index's lines as entries, in file order, whether or not their files are
// there.
std::vector<MapCacheEntry> index_lines(void) {
	std::vector<MapCacheEntry> entries;
	if(!file_readable(MAP_CACHE_INDEX))
		return entries;
	size_t length = 0;
	char* data = (char*)file_load(MAP_CACHE_INDEX, &length);
	if(!data)
		return entries;
	std::string text(data, length);
	free(data);
	for(size_t at = 0; at < text.size();) {
		size_t end = text.find('\n', at);
		if(end == std::string::npos)
			end = text.size();
		std::string line = text.substr(at, end - at);
		at = end + 1;
		if(!line.empty() && line.back() == '\r')
			line.pop_back();
		size_t tab = line.find('\t');
		if(tab == std::string::npos || tab == 0)
			continue;
		std::string file = line.substr(tab + 1);
		if(!cache_file_name(file))
			continue;
		MapCacheEntry entry = {};
		cp437_from_utf8(line.substr(0, tab).c_str(), entry.name, sizeof(entry.name));
		if(!entry.name[0])
			continue; // nothing of the name has a place in the game's text
		snprintf(entry.path, sizeof(entry.path), "cache/%s", file.c_str());
		entries.push_back(entry);
	}
	return entries;
}

} // namespace

std::vector<MapCacheEntry> network_map_cache_index(void) {
	std::vector<MapCacheEntry> found;
	for(const MapCacheEntry& entry : index_lines()) {
		if(!file_exists(entry.path))
			continue;
		found.erase(std::remove_if(found.begin(), found.end(),
		                           [&](const MapCacheEntry& e) { return !strcmp(e.name, entry.name); }),
		            found.end());
		found.push_back(entry);
	}
	return found;
}

namespace {

// One line of the index. The name goes out as UTF-8, where the bytes below
// 0x20 (a tab or a line end from a server) are their symbols: nothing in a
// name breaks its line.
std::string index_line(const char* name, const char* file) {
	char utf8[4 * sizeof(MapCacheEntry::name)];
	cp437_to_utf8(name, utf8, sizeof(utf8));
	return std::string(utf8) + "\t" + file + "\n";
}

} // namespace

void network_map_cache_note(const char* name, const char* path) {
	const char* slash = strrchr(path, '/');
	const char* file = slash ? slash + 1 : path;
	if(!name[0] || !cache_file_name(file))
		return;
	char noted[sizeof(MapCacheEntry::name)];
	snprintf(noted, sizeof(noted), "%s", name);
	std::string text;
	for(const MapCacheEntry& entry : network_map_cache_index())
		if(strcmp(entry.name, noted) != 0)
			text += index_line(entry.name, entry.path + strlen("cache/"));
	text += index_line(noted, file);
	if(!file_replace(MAP_CACHE_INDEX, text.data(), text.size()))
		log_warn("Could not write %s", MAP_CACHE_INDEX);
}

// Decodes a cached map into the store; false when there is no such file, it
// cannot be read (file_load logs why) or it does not hold a whole map. Each
// false means the map is downloaded.
static bool map_cache_load(const char* path) {
	if(!file_exists(path))
		return false;
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load(path, &length);
	if(!data)
		return false;
	bool complete = map_image_complete(data, length);
	if(complete) {
		vxl_decode(data, length, map_voxels);
		chunk_mark_all();
	} else {
		log_warn("%s is not a complete map image; downloading the map instead", path);
	}
	free(data);
	return complete;
}

void network_read_PacketMapStart(const uint8_t* data, int length) {
	PacketMapStart p = {};
	if(length < 4) {
		log_warn("PacketMapStart too short: %i of 4 bytes, dropped", length);
		return;
	}
	memcpy(&p.map_size, data, 4);

	network_reset_map();
	network_map_name[0] = 0;
	map_download_buffer = (uint8_t*)malloc(MAP_BUFFER_STEP);
	CHECK_ALLOCATION_ERROR(map_download_buffer);
	map_download_capacity = (int)MAP_BUFFER_STEP;
	network_in_game = 0;
	network_downloading_map = 1;
	map_download_expected = (int)p.map_size;

	if(length > 4 && length < (int)sizeof(PacketMapStart))
		log_warn("PacketMapStart of %i bytes has no complete crc32; the cache is not consulted", length);

	if(length >= (int)sizeof(PacketMapStart)) {
		memcpy(p.crc32, data + 4, 4);
		char name[256];
		snprintf(name, sizeof(name), "%.*s", length - (int)sizeof(PacketMapStart), (const char*)data + 8);
		uint32_t crc =
		    (uint32_t)p.crc32[0] | (uint32_t)p.crc32[1] << 8 | (uint32_t)p.crc32[2] << 16 | (uint32_t)p.crc32[3] << 24;
		log_info("map name: %s", log_server_string(name).text);
		snprintf(network_map_name, sizeof(network_map_name), "%.20s", name);
		log_info("map crc32: 0x%08X", crc);

		// A finished download is saved under its CRC-32 printed most
		// significant digit first. Servers differ in the byte order of the
		// field, so the arrival order is tried first and then the field read
		// little-endian: one of the two is the saved name.
		char path[32];
		snprintf(path, sizeof(path), "cache/%02X%02X%02X%02X.vxl", p.crc32[0], p.crc32[1], p.crc32[2], p.crc32[3]);
		log_info("%s", path);
		bool found = map_cache_load(path);
		const char* found_path = path;
		char saved[32];
		if(!found) {
			snprintf(saved, sizeof(saved), "cache/%08X.vxl", crc);
			if(strcmp(saved, path) != 0 && map_cache_load(saved)) {
				log_info("%s", saved);
				found = true;
				found_path = saved;
			}
		}
		network_map_from_cache = found;
		// A map cached before the index was kept, or under another name,
		// is noted now.
		if(found)
			network_map_cache_note(network_map_name, found_path);

		if(network_connected) {
			PacketMapCached cached{(uint8_t)network_map_from_cache};
			network_send(PacketMapCached::id, &cached, sizeof(cached));
		}
	}

	network_effect_camera_overview();
}

void network_read_PacketMapChunk(const uint8_t* data, int length) {
	if(!map_download_buffer) {
		log_warn("PacketMapChunk outside a map transfer, dropped");
		return;
	}
	if((size_t)map_download_received + (size_t)length > MAP_DOWNLOAD_MAX) {
		log_warn("PacketMapChunk beyond %zu bytes of map data, dropped", MAP_DOWNLOAD_MAX);
		return;
	}
	while(map_download_received + length > map_download_capacity) {
		map_download_capacity += (int)MAP_BUFFER_STEP;
		map_download_buffer = (uint8_t*)realloc(map_download_buffer, (size_t)map_download_capacity);
		CHECK_ALLOCATION_ERROR(map_download_buffer);
	}
	memcpy(map_download_buffer + map_download_received, data, (size_t)length);
	map_download_received += length;
}

// Inflates the received stream into a new buffer; null when it is not a
// complete zlib stream or would inflate beyond any VXL image.
static uint8_t* map_inflate(const uint8_t* data, size_t length, size_t* inflated) {
	libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
	CHECK_ALLOCATION_ERROR(decompressor);

	// Inflating restarts from the beginning after every growth, so the buffer
	// doubles in whole steps: a large map costs a few passes, not one per MiB.
	size_t capacity = MAP_BUFFER_STEP;
	uint8_t* out = (uint8_t*)malloc(capacity);
	CHECK_ALLOCATION_ERROR(out);
	while(true) {
		libdeflate_result result = libdeflate_zlib_decompress(decompressor, data, length, out, capacity, inflated);
		if(result == LIBDEFLATE_SUCCESS)
			break;
		if(result == LIBDEFLATE_INSUFFICIENT_SPACE && capacity < MAP_INFLATED_MAX) {
			capacity = std::min(capacity * 2, MAP_INFLATED_MAX);
			out = (uint8_t*)realloc(out, capacity);
			CHECK_ALLOCATION_ERROR(out);
			continue;
		}
		if(result == LIBDEFLATE_INSUFFICIENT_SPACE)
			log_warn("Map data inflates beyond %zu bytes; keeping the current map", MAP_INFLATED_MAX);
		else
			log_warn("Map data is not a complete zlib stream; keeping the current map");
		free(out);
		out = nullptr;
		break;
	}
	libdeflate_free_decompressor(decompressor);
	return out;
}

static void map_cache_save(const uint8_t* data, size_t length, const char* name) {
	char path[32];
	snprintf(path, sizeof(path), "cache/%08X.vxl", (unsigned)libdeflate_crc32(0, data, length));
	log_info("%s", path);
	FILE* f = fopen(path, "wb");
	if(!f) {
		log_warn("Could not write %s", path);
		return;
	}
	bool written = fwrite(data, 1, length, f) == length;
	written = fclose(f) == 0 && written;
	if(!written) {
		log_warn("Could not write %s", path);
		return;
	}
	network_map_cache_note(name, path);
}

static void team_set(Team* team, const char* name, uint8_t red, uint8_t green, uint8_t blue) {
	memcpy(team->name, name, 10);
	team->name[10] = 0;
	team->red = red;
	team->green = green;
	team->blue = blue;
}

TeamColor network_team_color(int team) {
	static constexpr TeamColor safe[2] = {{0, 114, 178}, {230, 159, 0}};
	if(settings.team_palette == 1)
		return safe[team == 0 ? 0 : 1];
	const Team& t = network_team(team);
	return {t.red, t.green, t.blue};
}

// The positions of the mode data; an intel that is carried holds a player id
// where its position would be. The territory count is already cut to the table.
static bool mode_data_finite(int gamemode, const GameModeData& mode) {
	if(gamemode == GAMEMODE_CTF) {
		const ModeCtf& ctf = mode.ctf;
		const IntelLocation& i1 = ctf.team_1_intel_location;
		const IntelLocation& i2 = ctf.team_2_intel_location;
		return network_finite("PacketStateData",
		                      {ctf.team_1_base.x, ctf.team_1_base.y, ctf.team_1_base.z, ctf.team_2_base.x,
		                       ctf.team_2_base.y, ctf.team_2_base.z, (ctf.intels & 1) ? 0.0f : i1.pos.x,
		                       (ctf.intels & 1) ? 0.0f : i1.pos.y, (ctf.intels & 1) ? 0.0f : i1.pos.z,
		                       (ctf.intels & 2) ? 0.0f : i2.pos.x, (ctf.intels & 2) ? 0.0f : i2.pos.y,
		                       (ctf.intels & 2) ? 0.0f : i2.pos.z});
	}
	if(gamemode == GAMEMODE_TC) {
		const ModeTc& tc = mode.tc;
		for(int i = 0; i < tc.territory_count; i++)
			if(!network_finite("PacketStateData", {tc.territory[i].x, tc.territory[i].y, tc.territory[i].z}))
				return false;
	}
	return true;
}

void network_read_PacketStateData(const uint8_t* data, int length) {
	PacketStateData p;
	if(!network_read(data, length, &p, "PacketStateData"))
		return;
	const uint8_t* mode_data = data + sizeof(PacketStateData);
	int mode_length = length - (int)sizeof(PacketStateData);
	if((p.gamemode == GAMEMODE_CTF && mode_length < (int)sizeof(ModeCtf)) ||
	   (p.gamemode == GAMEMODE_TC && mode_length < (int)sizeof(ModeTc))) {
		log_warn("PacketStateData too short for game mode %i: %i bytes, dropped", p.gamemode, length);
		return;
	}
	// The one place a territory count enters the game state: it is cut to the
	// table here, so that every reader may trust it.
	GameModeData mode = {};
	int territories_named = 0;
	if(p.gamemode == GAMEMODE_CTF) {
		memcpy(&mode.ctf, mode_data, sizeof(ModeCtf));
	} else if(p.gamemode == GAMEMODE_TC) {
		memcpy(&mode.tc, mode_data, sizeof(ModeTc));
		territories_named = mode.tc.territory_count;
		if(territories_named > TERRITORY_MAX)
			mode.tc.territory_count = TERRITORY_MAX;
	}
	if(!mode_data_finite(p.gamemode, mode))
		return;

	team_set(&gamestate.team_1, p.team_1_name, p.team_1_red, p.team_1_green, p.team_1_blue);
	team_set(&gamestate.team_2, p.team_2_name, p.team_2_red, p.team_2_green, p.team_2_blue);
	gamestate.gamemode = p.gamemode;
	network_state_received = 1;
	if(p.gamemode == GAMEMODE_CTF || p.gamemode == GAMEMODE_TC)
		gamestate.gamemode_data = mode;
	else
		log_error("Unknown gamemode!");
	if(territories_named > TERRITORY_MAX)
		log_warn("PacketStateData names %i territories, keeping %i", territories_named, TERRITORY_MAX);

	network_play(&sound_intro);
	network_effect_fog(p.fog_red, p.fog_green, p.fog_blue);

	network_stocks_full();
	own_id = p.player_id;
	network_effect_weapon_refill();

	network_effect_notice_clear();
	network_effect_camera_overview();
	network_effect_select_screen(1);
	network_downloading_map = 0;
	players[own_id].color = {111, 111, 111};

	log_info("map data was %i bytes", map_download_received);
	if(!network_map_from_cache && map_download_buffer) {
		size_t inflated = 0;
		uint8_t* map = map_inflate(map_download_buffer, (size_t)map_download_received, &inflated);
		if(map && !map_image_complete(map, inflated)) {
			log_warn("Map image of %zu bytes ends before its last column; keeping the current map", inflated);
		} else if(map) {
			vxl_decode(map, inflated, map_voxels);
			map_cache_save(map, inflated, network_map_name);
			chunk_mark_all();
		}
		free(map);
	}
	map_download_free();

	network_effect_team_meshes();
	network_effect_game_known();
}
