// Every packet the client sends, byte for byte, and the periodic sends with
// their change detection.
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "core/config.h"
#include "interface/hud.h"
#include "network_fixture.h"
#include "platform/window.h"

namespace {

struct OutboundCase {
	const char* name;
	std::function<void()> send;
	std::vector<uint8_t> expected; // id byte and payload
};

void PrintTo(const OutboundCase& c, std::ostream* os) {
	*os << c.name;
}

// The local player is id 3, at world (10, 20, 30), looking along (0.6, -0.8, 0).
void local_player() {
	own_id = 3;
	Player& p = network_test_player(3, "Me", 0);
	p.position = {10, 20, 30};
	p.look = {0.6f, -0.8f, 0};
	p.color = {0x11, 0x22, 0x33};
	p.keys = KEY_FORWARD | KEY_SPRINT;
	p.buttons = 0xFF;
	p.tool = TOOL_BLOCK;
	own_ammo = 7;
	own_ammo_reserve = 35;
}

const OutboundCase outbound_cases[] = {
    {"PositionInServerFrame", network_send_position, Bytes().u8(0).f32(10).f32(30).f32(43)},
    {"OrientationInServerFrame", network_send_orientation, Bytes().u8(1).f32(0.6f).f32(0).f32(0.8f)},
    {"InputCarriesTheKeys", network_send_input, Bytes().u8(3).u8(3).u8(KEY_FORWARD | KEY_SPRINT)},
    {"WeaponInputCarriesOnlyTheTwoButtons", network_send_weapon_input, Bytes().u8(4).u8(3).u8(3)},
    {"HitNamesThePlayerHit", [] { network_send_hit(7, 4); }, Bytes().u8(5).u8(7).u8(4)},
    {"GrenadeInServerFrame", [] { network_send_grenade(2.5f, 10, 20, 30, 1, 2, 3); },
     Bytes().u8(6).u8(3).f32(2.5f).f32(10).f32(30).f32(43).f32(1).f32(3).f32(-2)},
    {"ToolIsTheHeldTool", network_send_tool, Bytes().u8(7).u8(3).u8(TOOL_BLOCK)},
    {"ColourAsBlueGreenRed", network_send_color, Bytes().u8(8).u8(3).u8(0x33).u8(0x22).u8(0x11)},
    {"JoinOfFiveLetterNameIs17PayloadBytes",
     [] {
	     snprintf(settings.name, sizeof(settings.name), "Alice");
	     network_send_join(1, 2);
     },
     Bytes().u8(9).u8(3).u8(1).u8(2).u8(TOOL_GUN).u32(0).u8(0x33).u8(0x22).u8(0x11).text("Alice")},
    {"BlockActionInServerFrame", [] { network_send_block_action(1, 10, 5, 20); },
     Bytes().u8(13).u8(3).u8(1).i32(10).i32(20).i32(58)},
    {"BlockLineInServerFrame", [] { network_send_block_line(1, 2, 3, 4, 5, 6); },
     Bytes().u8(14).u8(3).i32(1).i32(3).i32(61).i32(4).i32(6).i32(58)},
    {"TeamChatOfTwoLettersIs5PayloadBytes", [] { network_send_chat(1, "hi"); }, Bytes().u8(17).u8(3).u8(1).text("hi")},
    {"ReloadCarriesLocalStocks", network_send_reload, Bytes().u8(28).u8(3).u8(7).u8(35)},
    {"ChangeTeam", [] { network_send_change_team(255); }, Bytes().u8(29).u8(3).u8(255)},
    {"ChangeWeapon", [] { network_send_change_weapon(2); }, Bytes().u8(30).u8(3).u8(2)},
};

class Outbound : public testing::TestWithParam<OutboundCase> {};

TEST_P(Outbound, PacketHasExactBytes) {
	network_test_reset();
	local_player();
	memset(network_stats, 0, sizeof(network_stats));
	SendCapture sent;
	GetParam().send();
	ASSERT_EQ(sent.packets.size(), 1u);
	EXPECT_EQ(sent.packets[0], GetParam().expected);
	EXPECT_EQ(network_stats[0].outgoing, (int)GetParam().expected.size());
}

INSTANTIATE_TEST_SUITE_P(Packets, Outbound, testing::ValuesIn(outbound_cases),
                         [](const testing::TestParamInfo<OutboundCase>& info) { return info.param.name; });

TEST(OutboundSend, NothingLeavesWhileDisconnected) {
	network_test_reset();
	local_player();
	memset(network_stats, 0, sizeof(network_stats));
	std::vector<std::vector<uint8_t>> packets;
	static std::vector<std::vector<uint8_t>>* sink;
	sink = &packets;
	network_on_send = [](const uint8_t* p, int n) { sink->emplace_back(p, p + n); };
	network_send_chat(0, "hello");
	network_send_position();
	network_on_send = nullptr;
	EXPECT_TRUE(packets.empty());
	EXPECT_EQ(network_stats[0].outgoing, 0);
}

TEST(OutboundSend, OverlongChatIsCutToFitTheSendBuffer) {
	network_test_reset();
	local_player();
	SendCapture sent;
	network_send_chat(0, std::string(600, 'x').c_str());
	ASSERT_EQ(sent.packets.size(), 1u);
	EXPECT_EQ(sent.packets[0].size(), (size_t)NETWORK_SEND_BUFFER_SIZE);
	EXPECT_EQ(sent.packets[0].back(), 0);
}

// What a player types, and the name config.ini gives (UTF-8), reach the
// server as code page 437: a character without a byte there is left out,
// never sent as a control byte or a zero that would end the text.
TEST(OutboundSend, TypedTextAndTheNameGoOutAsCodePage437) {
	const struct {
		const char* what;
		std::u32string typed;
		std::string utf8; // the same text in config.ini
		std::string wire;
	} cases[] = {
	    {"ASCII", U"gg wp", "gg wp", "gg wp"},
	    {"Latin letters", U"caf\u00e9 \u00fc\u00df", "caf\u00e9 \u00fc\u00df", "caf\x82 \x81\xe1"},
	    {"box drawing", U"\u2554\u2550\u2557", "\u2554\u2550\u2557", "\xc9\xcd\xbb"},
	    {"Cyrillic", U"a\u0416b", "a\u0416b", "ab"},
	    {"U+0100, whose low byte is zero", U"x\u0100y", "x\u0100y", "xy"},
	    {"CJK", U"\u4e2d\u6587!", "\u4e2d\u6587!", "!"},
	    {"an emoji", U"hi\U0001F600", "hi\U0001F600", "hi"},
	    {"a lone surrogate", std::u32string(U"a") + (char32_t)0xD800 + U"b",
	     "a\xed\xa0\x80"
	     "b",
	     "ab"},
	    {"a zero and controls", std::u32string(U"a") + (char32_t)0 + U"\u001b\tb", "a\x1b\tb", "ab"},
	};
	for(const auto& c : cases) {
		network_test_reset();
		local_player();
		SendCapture sent;
		char line[256] = "";
		for(char32_t cp : c.typed)
			hud_text_append(line, sizeof(line), (unsigned int)cp);
		network_send_chat(0, line);
		ASSERT_EQ(sent.with_id(17).size(), 1u) << c.what;
		EXPECT_EQ(sent.with_id(17)[0], Bytes().u8(17).u8(3).u8(0).text(c.wire.c_str()).v) << c.what;

		TempDir dir;
		std::ofstream("config.ini") << "[client]\nname = " << c.utf8 << "\n";
		settings_defaults(&settings);
		config_load();
		network_send_join(0, 0);
		ASSERT_EQ(sent.with_id(9).size(), 1u) << c.what;
		std::vector<uint8_t> join = sent.with_id(9)[0];
		EXPECT_EQ(std::string(join.begin() + 1 + sizeof(PacketPlayerJoin), join.end() - 1), c.wire) << c.what;
		// And the file keeps it in UTF-8.
		config_save();
		settings_defaults(&settings);
		config_load();
		EXPECT_STREQ(settings.name, c.wire.c_str()) << c.what << " after a save";
	}
	// The name's limit counts bytes on the wire: fifteen, of two in UTF-8.
	TempDir dir;
	std::ofstream("config.ini")
	    << ("[client]\nname = "
	        "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\n");
	settings_defaults(&settings);
	config_load();
	EXPECT_EQ(std::string(settings.name), std::string(15, '\x82'));
	settings_defaults(&settings);
}

TEST(OutboundSend, ShotResendsChangedButtonsThenAimEveryBullet) {
	network_test_reset();
	local_player();
	network_reset_sent();
	players[3].buttons = BUTTON_PRIMARY;
	SendCapture sent;
	for(int bullet = 0; bullet < 8; bullet++)
		network_send_shot();
	ASSERT_EQ(sent.packets.size(), 9u);
	EXPECT_EQ(sent.packets[0], std::vector<uint8_t>({4, 3, BUTTON_PRIMARY}));
	EXPECT_EQ(sent.with_id(1).size(), 8u);
}

// The periodic sends run on real time: each test steps the local player for a
// few seconds and counts what left.
class PeriodicSends : public testing::Test {
  protected:
	ClockRunning clock;
	void SetUp() override {
		network_test_reset();
		local_player();
		players[3].buttons = 0;
		network_in_game = 1;
		network_reset_sent();
		// The clock starts with the test: a slow start-up (a loaded machine)
		// must not count as time already waited since the last send.
		glfwSetTime(0.0);
	}
	// Calls the periodic part every 10 ms for seconds, letting step move the
	// player first.
	void run(SendCapture& sent, float seconds, const std::function<void(float)>& step = nullptr) {
		(void)sent;
		float start = clock_now();
		while(clock_now() - start < seconds) {
			if(step)
				step(clock_now() - start);
			network_send_changes();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
};

TEST_F(PeriodicSends, StationaryPlayerSendsNoFurtherPositions) {
	REQUIRE_CLOCK(clock);
	SendCapture sent;
	run(sent, 1.3f);
	ASSERT_EQ(sent.with_id(0).size(), 1u); // the first position after joining
	EXPECT_EQ(sent.with_id(7).size(), 1u); // the first tool is always sent
	EXPECT_EQ(sent.with_id(3).size(), 1u); // keys differ from the initial 0
	run(sent, 2.2f);
	EXPECT_EQ(sent.with_id(0).size(), 1u);
	EXPECT_EQ(sent.with_id(7).size(), 1u);
	EXPECT_EQ(sent.with_id(1).size(), 1u);
}

TEST_F(PeriodicSends, MovingPlayerSendsAboutOnePositionPerSecond) {
	REQUIRE_CLOCK(clock);
	SendCapture sent;
	run(sent, 3.5f, [](float t) { players[3].position.x = 10 + t; });
	size_t count = sent.with_id(0).size();
	EXPECT_GE(count, 2u);
	EXPECT_LE(count, 3u);
}

TEST_F(PeriodicSends, TurnsBelowHalfADegreeSendNothing) {
	REQUIRE_CLOCK(clock);
	SendCapture sent;
	run(sent, 0.2f);
	ASSERT_EQ(sent.with_id(1).size(), 1u);
	float a = 0.3f * 3.14159265f / 180.0f;
	players[3].look = {std::cos(a), 0, std::sin(a)};
	// Starting from (0.6, -0.8, 0): a large turn first, then a small one.
	run(sent, 0.2f);
	ASSERT_EQ(sent.with_id(1).size(), 2u);
	float b = 0.6f * 3.14159265f / 180.0f;
	players[3].look = {std::cos(b), 0, std::sin(b)};
	run(sent, 0.3f);
	EXPECT_EQ(sent.with_id(1).size(), 2u) << "0.3 degrees is below the threshold";
	float c = 1.0f * 3.14159265f / 180.0f;
	players[3].look = {std::cos(c), 0, std::sin(c)};
	run(sent, 0.2f);
	EXPECT_EQ(sent.with_id(1).size(), 3u);
}

TEST_F(PeriodicSends, NothingWhileDeadOrSpectatingAndToolOnlyIfChanged) {
	REQUIRE_CLOCK(clock);
	SendCapture sent;
	run(sent, 0.1f);
	size_t before = sent.packets.size();
	ASSERT_EQ(sent.with_id(7).size(), 1u);

	players[3].is_alive = 0;
	players[3].keys = KEY_JUMP;
	players[3].tool = TOOL_SPADE;
	run(sent, 1.2f, [](float t) { players[3].position.x = 10 + t; });
	players[3].is_alive = 1;
	players[3].team = TEAM_SPECTATOR;
	run(sent, 0.2f);
	EXPECT_EQ(sent.packets.size(), before);

	// Respawned holding the tool that was last sent: no tool packet.
	players[3].team = 0;
	players[3].tool = TOOL_BLOCK;
	run(sent, 0.1f);
	EXPECT_EQ(sent.with_id(7).size(), 1u);
	EXPECT_EQ(sent.with_id(3).size(), 2u);
}

} // namespace
