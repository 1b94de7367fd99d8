// Intel, base, territory and progress-bar packets against the game state.
#include <cmath>
#include <functional>

#include "network_fixture.h"

namespace {

// Sends hand-built packets through the client's dispatcher and checks what they change in the
// global game state, the chat, the notice and the sounds. Each row of the table is one test: the
// state is reset, the game mode set, the row's setup run, the packet dispatched and the result
// checked. The order matters because all rows share the same globals. Rows also cover packets that
// must change nothing, such as one that belongs to the other game mode.
struct ModeCase {
	// Becomes part of the gtest name, so it must be unique and made of letters, digits and
	// underscores.
	const char* name;
	int gamemode;
	std::function<void()> setup;
	uint8_t id;
	std::vector<uint8_t> payload;
	std::function<void(const SoundCapture&)> check;
};

// gtest finds this through the argument's namespace and prints the name on a failure instead of
// the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) {
	*os << c.name;
}

ModeCtf& ctf() {
	return gamestate.gamemode_data.ctf;
}
ModeTc& tc() {
	return gamestate.gamemode_data.tc;
}

// Three territories make 2 the last valid index and 3 the first one outside.
void territories() {
	tc().territory_count = 3;
	tc().territory[2] = {300, 70, 30, 0};
}

// Ids and team numbers differ (player 1 is on team 0, player 2 on team 1), so a handler that mixes
// them up is caught. Team 255 is the spectator.
void players_on_teams() {
	network_test_player(1, "Ann", 0);
	network_test_player(2, "Ben", 1);
	network_test_player(3, "Cat", 255);
}

const float NaN = std::nanf("");

const ModeCase mode_cases[] = {
    {"MoveObjectReturnsCarriedIntel", GAMEMODE_CTF, [] { ctf().intels = 3; }, 11,
     Bytes().u8(0).u8(0).f32(1).f32(2).f32(3),
     [](auto&) {
	     // Bit 0 stands for team 1's intel being carried, bit 1 for team 2's. Object 0 is team 1's
	     // intel, so 3 loses bit 0 and becomes 2.
	     EXPECT_EQ(ctf().intels, 2);
	     EXPECT_FLOAT_EQ(ctf().team_1_intel_location.pos.x, 1);
	     EXPECT_FLOAT_EQ(ctf().team_1_intel_location.pos.z, 3);
     }},
    {"MoveObjectMovesTeam2Base", GAMEMODE_CTF, [] {}, 11, Bytes().u8(3).u8(1).f32(4).f32(5).f32(6),
     [](auto&) {
	     EXPECT_FLOAT_EQ(ctf().team_2_base.x, 4);
	     EXPECT_FLOAT_EQ(ctf().team_2_base.y, 5);
     }},
    {"MoveObjectSetsTerritoryAndOwner", GAMEMODE_TC, territories, 11, Bytes().u8(1).u8(1).f32(7).f32(8).f32(9),
     [](auto&) {
	     // In this mode the first byte is the index of a territory and the second its new owner.
	     EXPECT_FLOAT_EQ(tc().territory[1].x, 7);
	     EXPECT_EQ(tc().territory[1].team, 1);
     }},
    {"MoveObjectBeyondTerritoryCountIgnored", GAMEMODE_TC, territories, 11, Bytes().u8(3).u8(1).f32(7).f32(8).f32(9),
     [](auto&) { EXPECT_FLOAT_EQ(tc().territory[3].x, 0); }},

    {"TerritoryCaptureNamesTheGridCell", GAMEMODE_TC, territories, 21, Bytes().u8(2).u8(0).u8(1),
     [](const SoundCapture& sounds) {
	     EXPECT_EQ(tc().territory[2].team, 1);
	     // The letter comes from x and the digit from y: 300 falls in column E and 70 in row 2.
	     EXPECT_STREQ(chat[0][1], "Green have captured E2");
	     EXPECT_TRUE(sounds.has(&sound_pickup));
	     EXPECT_STREQ(chat_notice_text, "");
     }},
    {"WinningTerritoryCaptureShowsTheWinner", GAMEMODE_TC, territories, 21, Bytes().u8(2).u8(1).u8(0),
     [](const SoundCapture& sounds) {
	     EXPECT_STREQ(chat[0][1], "Blue have captured E2");
	     // The second byte of the packet marks the winning capture; it was 0 in the row above,
	     // which left the notice empty.
	     EXPECT_STREQ(chat_notice_text, "Blue Team Wins!");
	     EXPECT_TRUE(sounds.has(&sound_horn));
     }},
    {"TerritoryOffTheMapIsNamedAfterTheEdge", GAMEMODE_TC,
     [] {
	     tc().territory_count = 1;
	     // Both coordinates lie far outside the map: x is held at the first column, A, and y at
	     // the last row, 8.
	     tc().territory[0] = {-5000, 1e9f, 0, 0};
     },
     21, Bytes().u8(0).u8(0).u8(0), [](auto&) { EXPECT_STREQ(chat[0][1], "Blue have captured A8"); }},

    {"ProgressAbove1IsClamped", GAMEMODE_TC, territories, 22, Bytes().u8(2).u8(1).u8(-3).f32(1.7f),
     [](auto&) {
	     EXPECT_FLOAT_EQ(gamestate.progressbar.progress, 1.0f);
	     // The rate travels as one signed byte: -3 is sent as 253 and has to be read back as -3.
	     EXPECT_FLOAT_EQ(gamestate.progressbar.rate, -3.0f);
	     EXPECT_EQ(gamestate.progressbar.territory, 2);
	     EXPECT_EQ(gamestate.progressbar.team, 1);
     }},
    {"ProgressBelow0IsClamped", GAMEMODE_TC, territories, 22, Bytes().u8(2).u8(1).u8(2).f32(-0.2f),
     [](auto&) { EXPECT_FLOAT_EQ(gamestate.progressbar.progress, 0.0f); }},
    // Not a number is outside the protocol like any other server float: the
    // packet is dropped and the bar keeps its state.
    {"ProgressNotANumberIsDropped", GAMEMODE_TC, territories, 22, Bytes().u8(2).u8(1).u8(2).f32(NaN),
     [](auto&) {
	     EXPECT_FLOAT_EQ(gamestate.progressbar.progress, 0.0f);
	     // Still 0 although the packet named territory 2: the whole packet is dropped, not just
	     // its bad float.
	     EXPECT_EQ(gamestate.progressbar.territory, 0);
	     EXPECT_FLOAT_EQ(gamestate.progressbar.update, 0.0f);
     }},

    {"IntelPickupByTeam0CarriesTeam2Intel", GAMEMODE_CTF, players_on_teams, 24, Bytes().u8(1),
     [](const SoundCapture& sounds) {
	     // A player of team 0 takes the other team's intel, hence bit 1, and the carrier's id is
	     // stored with that intel.
	     EXPECT_EQ(ctf().intels, 2);
	     EXPECT_EQ(ctf().team_2_intel_location.player_id, 1);
	     EXPECT_STREQ(chat[0][1], "Ann has the Green Intel");
	     EXPECT_TRUE(sounds.has(&sound_pickup));
     }},
    {"IntelPickupBySpectatorChangesNothing", GAMEMODE_CTF, players_on_teams, 24, Bytes().u8(3),
     [](auto&) {
	     EXPECT_EQ(ctf().intels, 0);
	     EXPECT_STREQ(chat[0][1], "");
     }},
    {"IntelDropByTeam1LeavesTeam1IntelThere", GAMEMODE_CTF,
     [] {
	     players_on_teams();
	     ctf().intels = 1;
     },
     25, Bytes().u8(2).f32(10).f32(20).f32(30),
     [](auto&) {
	     EXPECT_EQ(ctf().intels, 0);
	     EXPECT_FLOAT_EQ(ctf().team_1_intel_location.pos.y, 20);
	     EXPECT_STREQ(chat[0][1], "Ben has dropped the Blue Intel");
     }},
    {"WinningCaptureByTeam1ShowsTeam2AndPlaysHorn", GAMEMODE_CTF,
     [] {
	     players_on_teams();
	     ctf().intels = 1;
     },
     23, Bytes().u8(2).u8(1),
     [](const SoundCapture& sounds) {
	     EXPECT_EQ(ctf().team_2_score, 1);
	     // The capture leaves the carried bit set.
	     EXPECT_EQ(ctf().intels, 1);
	     EXPECT_EQ(players[2].score, 10);
	     EXPECT_STREQ(chat[0][1], "Ben has captured the Blue Intel");
	     EXPECT_STREQ(chat_notice_text, "Green Team Wins!");
	     EXPECT_TRUE(sounds.has(&sound_horn));
     }},

    {"IntelPacketsChangeNothingInTerritoryMode", GAMEMODE_TC, players_on_teams, 23, Bytes().u8(1).u8(1),
     [](auto&) {
	     EXPECT_EQ(ctf().team_1_score, 0);
	     EXPECT_EQ(players[1].score, 0);
	     EXPECT_STREQ(chat[0][1], "");
     }},
    {"TerritoryPacketsChangeNothingInIntelMode", GAMEMODE_CTF, [] { ctf().team_1_score = 3; }, 22,
     Bytes().u8(0).u8(1).u8(2).f32(0.5f),
     [](auto&) {
	     EXPECT_FLOAT_EQ(gamestate.progressbar.progress, 0.0f);
	     // The score set up before would show it if the packet's values were written over the
	     // intel data.
	     EXPECT_EQ(ctf().team_1_score, 3);
     }},
};

class GameMode : public testing::TestWithParam<ModeCase> {};

TEST_P(GameMode, HandlerChangesTheState) {
	network_test_reset();
	const ModeCase& c = GetParam();
	gamestate.gamemode = (uint8_t)c.gamemode;
	c.setup();
	// Installed after the setup, so it records just the sounds of the packet under test.
	SoundCapture sounds;
	dispatch(c.id, c.payload);
	c.check(sounds);
}

INSTANTIATE_TEST_SUITE_P(Packets, GameMode, testing::ValuesIn(mode_cases),
                         [](const testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

} // namespace
