// Address parsing, disconnect reasons, dispatch, and what bad input from a
// server does: one log line, nothing changed, nothing read out of bounds.
#include <functional>
#include <limits>
#include <random>

#include "network_fixture.h"
#include "test_util.h"

namespace {

struct AddressCase {
	const char* address;
	int accepted;
	const char* host;
	int port;
};

TEST(NetworkAddress, ParsesSchemeHostAndPort) {
	const uint32_t loopback = 127u | 0u << 8 | 0u << 16 | 1u << 24;
	std::string numeric = "orq://" + std::to_string(loopback);
	std::string numeric_port = numeric + ":4000";
	const AddressCase cases[] = {
	    {numeric.c_str(), 1, "127.0.0.1", 32887},
	    {numeric_port.c_str(), 1, "127.0.0.1", 4000},
	    {"orq://10.0.0.1:1234", 1, "10.0.0.1", 1234},
	    {"orq://game.example", 1, "game.example", 32887},
	    {"orq://localhost:7", 1, "localhost", 7}, // a name without a dot is no number
	    // 10.0.0.200: its highest byte makes the number negative as a signed
	    // 32-bit integer, the form LAN answers are written in; the unsigned
	    // form names the same host.
	    {"orq://-939524086:32886", 1, "10.0.0.200", 32886},
	    {"orq://3355443210:32886", 1, "10.0.0.200", 32886},
	    {"orq://-:5", 1, "-", 5},
	    {"orq://", 1, "", 32887},
	    {"-orq://10.0.0.1:99", 1, "10.0.0.1", 99},
	    {"10.0.0.1:1234", 0, "", 0},
	    {"", 0, "", 0},
	};
	for(const AddressCase& c : cases) {
		char host[NETWORK_HOST_MAX] = "";
		int port = 0;
		int accepted = network_parse_address(c.address, host, sizeof(host), &port);
		EXPECT_EQ(accepted, c.accepted) << c.address;
		if(c.accepted) {
			EXPECT_STREQ(host, c.host) << c.address;
			EXPECT_EQ(port, c.port) << c.address;
		}
	}
}

TEST(NetworkAddress, LongHostIsCutToTheBuffer) {
	std::string address = "orq://" + std::string(300, 'a') + ".b:5";
	char host[16];
	int port = 0;
	ASSERT_TRUE(network_parse_address(address.c_str(), host, sizeof(host), &port));
	EXPECT_EQ(strlen(host), 15u);
	EXPECT_EQ(port, 5);
}

TEST(NetworkAddress, ConnectWithoutSchemeFailsQuietly) {
	network_test_reset();
	LogCapture log;
	EXPECT_EQ(network_connect("10.0.0.1:1234"), 0);
	EXPECT_EQ(log.lines(), 0);
}

TEST(NetworkDisconnect, CodesAndTheServersOwnReason) {
	network_test_reset();
	const std::pair<int, const char*> cases[] = {
	    {1, "Banned"},  {2, "Connection limit"}, {3, "Wrong protocol"}, {4, "Server full"}, {5, "Server shutdown"},
	    {7, "Unknown"}, {10, "Kicked"},          {20, "Invalid name"},  {0, "Unknown"},     {21, "Unknown"},
	};
	for(auto [code, text] : cases)
		EXPECT_STREQ(network_disconnect_text(code), text) << code;
	snprintf(disconnect_reason, sizeof(disconnect_reason), "Map change");
	EXPECT_STREQ(network_disconnect_text(3), "Map change");
}

// A close with code 0 after seconds of silence is a time-out; a server heard
// from just before, another code or its own reason keep their texts.
TEST(NetworkDisconnect, SilenceBeforeACloseIsATimeOut) {
	network_test_reset();
	const char* lost = "Connection lost: the server stopped answering";
	const struct {
		int code;
		float silent;
		const char* reason; // the server's own, in the chat before the close
		const char* text;
	} cases[] = {
	    {0, 30.0f, "", lost},      {0, NETWORK_SILENCE_LOST, "", lost},
	    {0, 0.1f, "", "Unknown"},  {5, 30.0f, "", "Server shutdown"},
	    {7, 30.0f, "", "Unknown"}, {0, 30.0f, "Map change", "Map change"},
	};
	for(const auto& c : cases) {
		snprintf(disconnect_reason, sizeof(disconnect_reason), "%s", c.reason);
		EXPECT_STREQ(network_closed_text(c.code, c.silent), c.text) << c.code << " after " << c.silent << " s";
	}
	disconnect_reason[0] = 0;
}

TEST(NetworkDispatch, IdsWithoutHandlerAreLoggedAndDropped) {
	network_test_reset();
	for(int id : {29, 32, 34, 59, 61, 200, 255}) {
		LogCapture log;
		dispatch((uint8_t)id, Bytes().u8(1).u8(2));
		char expected[64];
		snprintf(expected, sizeof(expected), "Invalid packet id %i, length: 2", id);
		EXPECT_TRUE(log.has(expected)) << log.text();
		EXPECT_EQ(log.lines(), 1);
	}
	LogCapture log;
	network_dispatch(nullptr, 0);
	EXPECT_EQ(log.lines(), 0);
}

// Packets of every id with random payloads, each in a buffer of exactly its
// length: under the address sanitizer any read past a payload fails the test.
TEST(NetworkDispatch, RandomPacketsStayInsideTheirPayloads) {
	TempDir dir;
	network_test_reset();
	network_test_player(1, "Me", 0);
	own_id = 1;
	std::mt19937 random(12345);
	LogCapture log;
	SendCapture sent;
	for(int i = 0; i < 20000; i++) {
		size_t length = 1 + random() % (i % 10 == 0 ? 600 : 40);
		std::vector<uint8_t> packet(length);
		for(uint8_t& b : packet)
			b = (uint8_t)random();
		packet[0] = (uint8_t)(random() % 40);
		// Valid names and texts now and then, so that the text paths run too.
		if(length > 12 && random() % 4 == 0)
			packet[length - 1] = 0;
		network_dispatch(packet.data(), packet.size());
	}
	EXPECT_EQ(network_connected, 1);
	for(const Player& p : players)
		EXPECT_LT(strnlen(p.name, sizeof(p.name)), sizeof(p.name));
	EXPECT_LT(strnlen(disconnect_reason, sizeof(disconnect_reason)), sizeof(disconnect_reason));
}

// --- Bad input: each row is a packet outside the protocol. The players, the
// game state and the local stocks must come out unchanged, with exactly one
// log line naming the packet.

struct BadCase {
	const char* name;
	uint8_t id;
	std::vector<uint8_t> payload;
	const char* logged;
};

void PrintTo(const BadCase& c, std::ostream* os) {
	*os << c.name;
}

std::vector<uint8_t> short_of(size_t full) {
	return std::vector<uint8_t>(full - 1, 1);
}

const float NaN = std::numeric_limits<float>::quiet_NaN();
const float INF = std::numeric_limits<float>::infinity();

std::vector<uint8_t> entries_24(float bad) {
	Bytes b;
	for(int i = 0; i < 3; i++)
		b.f32(10.0f + i).f32(20.0f).f32(30.0f).f32(1.0f).f32(0.0f).f32(i == 2 ? bad : 0.0f);
	return b;
}

std::vector<uint8_t> ctf_state_with_base_x(float x) {
	return Bytes()
	    .u8(1)
	    .fill(9)
	    .text("Blue", false)
	    .fill(6)
	    .text("Green", false)
	    .fill(5)
	    .u8(GAMEMODE_CTF)
	    .fill(28)
	    .f32(x)
	    .f32(0.0f)
	    .f32(0.0f)
	    .fill(12);
}

const BadCase bad_cases[] = {
    {"ShortPosition", 0, short_of(12), "PacketPositionData"},
    {"ShortOrientation", 1, short_of(12), "PacketOrientationData"},
    {"WorldUpdateOver256Entries", 2, std::vector<uint8_t>(257 * 24, 0), "PacketWorldUpdate"},
    {"WorldUpdateOver256IdEntries", 2, std::vector<uint8_t>(257 * 25 + 25 * 24, 0), "PacketWorldUpdate"},
    {"ShortInput", 3, short_of(2), "PacketInputData"},
    {"ShortWeaponInput", 4, short_of(2), "PacketWeaponInput"},
    {"ShortSetHp", 5, short_of(14), "PacketSetHp"},
    {"ShortGrenade", 6, short_of(29), "PacketGrenade"},
    {"ShortSetTool", 7, short_of(2), "PacketSetTool"},
    {"ShortSetColor", 8, short_of(4), "PacketSetColor"},
    {"ShortPlayerJoin", 9, short_of(11), "PacketPlayerJoin"},
    {"ShortMoveObject", 11, short_of(14), "PacketMoveObject"},
    {"ShortCreatePlayer", 12, short_of(15), "PacketCreatePlayer"},
    {"ShortBlockAction", 13, short_of(14), "PacketBlockAction"},
    {"BlockActionFarOutside", 13, Bytes().u8(1).u8(3).i32(INT32_MIN).i32(5).i32(INT32_MAX), "PacketBlockAction"},
    {"ShortBlockLine", 14, short_of(25), "PacketBlockLine"},
    {"BlockLineFarOutside", 14, Bytes().u8(1).i32(0).i32(0).i32(0).i32(INT32_MAX).i32(0).i32(0), "PacketBlockLine"},
    {"ShortStateData", 15, short_of(31), "PacketStateData"},
    {"StateDataShortOfModeData", 15, std::vector<uint8_t>(82, 0), "PacketStateData"},
    {"ShortKillAction", 16, short_of(4), "PacketKillAction"},
    {"ChatUnder2Bytes", 17, Bytes().u8(1), "PacketChatMessage"},
    {"ShortMapStart", 18, short_of(4), "PacketMapStart"},
    {"ChunkOutsideTransfer", 19, Bytes().u8(1).u8(2), "PacketMapChunk"},
    {"ShortPlayerLeft", 20, {}, "PacketPlayerLeft"},
    {"ShortTerritoryCapture", 21, short_of(3), "PacketTerritoryCapture"},
    {"ShortProgressBar", 22, short_of(7), "PacketProgressBar"},
    {"ShortIntelCapture", 23, short_of(2), "PacketIntelCapture"},
    {"ShortIntelPickup", 24, {}, "PacketIntelPickup"},
    {"ShortIntelDrop", 25, short_of(13), "PacketIntelDrop"},
    {"ShortFogColor", 27, short_of(4), "PacketFogColor"},
    {"ShortWeaponReload", 28, short_of(3), "PacketWeaponReload"},
    {"ShortChangeWeapon", 30, short_of(2), "PacketChangeWeapon"},
    {"EchoLongerThanSendBuffer", 31, std::vector<uint8_t>(NETWORK_SEND_BUFFER_SIZE, 7), "PacketEchoRequest"},

    // Floats a server sends that are not numbers: the packet is dropped whole
    // before any of it is used or truncated to a cell.
    {"PositionNotANumber", 0, Bytes().f32(NaN).f32(1.0f).f32(2.0f), "PacketPositionData"},
    {"OrientationInfinite", 1, Bytes().f32(0.0f).f32(INF).f32(0.0f), "PacketOrientationData"},
    {"WorldUpdateLastEntryNotANumber", 2, entries_24(NaN), "PacketWorldUpdate"},
    {"WorldUpdateWithIdInfinite", 2,
     Bytes()
         .u8(1)
         .f32(10.0f)
         .f32(20.0f)
         .f32(30.0f)
         .f32(1.0f)
         .f32(0.0f)
         .f32(0.0f)
         .u8(2)
         .f32(-INF)
         .f32(20.0f)
         .f32(30.0f)
         .f32(1.0f)
         .f32(0.0f)
         .f32(0.0f),
     "PacketWorldUpdate"},
    {"SetHpSourceNotANumber", 5, Bytes().u8(40).u8(1).f32(NaN).f32(0.0f).f32(0.0f), "PacketSetHp"},
    {"GrenadeFuseNotANumber", 6, Bytes().u8(2).f32(NaN).f32(1).f32(2).f32(3).f32(0).f32(0).f32(0), "PacketGrenade"},
    {"GrenadeVelocityInfinite", 6, Bytes().u8(2).f32(1.0f).f32(1).f32(2).f32(3).f32(0).f32(INF).f32(0),
     "PacketGrenade"},
    {"CreatePlayerPositionInfinite", 12, Bytes().u8(2).u8(0).u8(1).f32(INF).f32(0.0f).f32(0.0f).text("Eve"),
     "PacketCreatePlayer"},
    {"MoveObjectNotANumber", 11, Bytes().u8(2).u8(0).f32(NaN).f32(0.0f).f32(0.0f), "PacketMoveObject"},
    {"IntelDropNotANumber", 25, Bytes().u8(2).f32(0.0f).f32(NaN).f32(0.0f), "PacketIntelDrop"},
    {"ProgressBarInfinite", 22, Bytes().u8(0).u8(1).u8(2).f32(INF), "PacketProgressBar"},
    {"StateDataBaseNotANumber", 15, ctf_state_with_base_x(NaN), "PacketStateData"},
};

class BadInput : public testing::TestWithParam<BadCase> {};

TEST_P(BadInput, IsLoggedOnceAndChangesNothing) {
	network_test_reset();
	own_id = 1;
	network_test_player(1, "Me", 0);
	network_test_player(2, "Other", 1);
	network_in_game = 1;
	static Player players_before[PLAYER_SLOTS];
	memcpy(players_before, players, sizeof(players));
	GameState state_before = gamestate;
	int stocks_before[] = {own_health, own_blocks, own_grenades, own_ammo, own_ammo_reserve};
	float fog_before[4];
	memcpy(fog_before, fog_color, sizeof(fog_color));

	LogCapture log;
	SendCapture sent;
	dispatch(GetParam().id, GetParam().payload);

	EXPECT_EQ(memcmp(players_before, players, sizeof(players)), 0);
	EXPECT_EQ(memcmp(&state_before, &gamestate, sizeof(gamestate)), 0);
	int stocks_after[] = {own_health, own_blocks, own_grenades, own_ammo, own_ammo_reserve};
	EXPECT_EQ(memcmp(stocks_before, stocks_after, sizeof(stocks_after)), 0);
	EXPECT_EQ(memcmp(fog_before, fog_color, sizeof(fog_color)), 0);
	EXPECT_EQ(network_in_game, 1);
	EXPECT_EQ(network_downloading_map, 0);
	EXPECT_STREQ(chat[0][1], "");
	EXPECT_STREQ(chat[1][1], "");
	EXPECT_TRUE(sent.packets.empty());
	EXPECT_EQ(log.lines(), 1) << log.text();
	EXPECT_TRUE(log.has(GetParam().logged)) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Packets, BadInput, testing::ValuesIn(bad_cases),
                         [](const testing::TestParamInfo<BadCase>& info) { return info.param.name; });

// The count is cut once, where the state arrives; every reader then sees the
// whole table and nothing past it.
TEST(BadInput, TooManyTerritoriesAreClampedToTheTable) {
	network_test_reset();
	ModeTc tc = {};
	tc.territory_count = 200;
	std::vector<uint8_t> payload = Bytes().u8(0).fill(9).fill(20, 'x').u8(GAMEMODE_TC).raw(&tc, sizeof(tc));
	LogCapture log;
	dispatch(15, payload);
	EXPECT_EQ(gamestate.gamemode_data.tc.territory_count, TERRITORY_MAX);
	EXPECT_EQ(network_territory_count(), TERRITORY_MAX);
	EXPECT_EQ(log.count("PacketStateData names 200 territories, keeping 16"), 1) << log.text();
	// The last entry of the table is live; an index past the table is ignored.
	dispatch(11, Bytes().u8(TERRITORY_MAX - 1).u8(1).f32(7).f32(8).f32(9));
	EXPECT_FLOAT_EQ(gamestate.gamemode_data.tc.territory[TERRITORY_MAX - 1].x, 7);
	dispatch(21, Bytes().u8(20).u8(0).u8(1));
	EXPECT_STREQ(chat[0][1], "");

	// Another mode's data shares the bytes: its first byte is no count.
	ModeCtf ctf = {};
	ctf.team_1_score = 9;
	dispatch(15, Bytes().u8(0).fill(9).fill(20, 'x').u8(GAMEMODE_CTF).raw(&ctf, sizeof(ctf)));
	EXPECT_EQ(network_territory_count(), 0);
}

} // namespace
