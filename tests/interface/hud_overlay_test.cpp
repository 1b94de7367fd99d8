// The share of the map the loading bar fills: what the server announced
// bounds it, whatever arrives. The scoreboard's team lines in both modes.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "interface/hud.h"
#include "network/network.h"

namespace {

TEST(LoadingBar, ShareStaysWithinTheFrame) {
	const struct {
		int received, expected;
		float share;
	} cases[] = {
	    {0, 0, 0.0f},       // nothing announced yet
	    {5000, 0, 0.0f},    // bytes before the size: still unknown
	    {100, -4, 0.0f},    // a nonsensical size
	    {0, 1000, 0.0f},    //
	    {250, 1000, 0.25f}, //
	    {1000, 1000, 1.0f}, //
	    {5000, 1000, 1.0f}, // more than announced: a full bar, not a longer one
	    {-20, 1000, 0.0f},  //
	};
	for(const auto& c : cases)
		EXPECT_FLOAT_EQ(hud_loading_progress(c.received, c.expected), c.share) << c.received << "/" << c.expected;
}

// In territory mode a team's line counts the territories it owns out of all
// of them; entries past the count the state packet gave are stale and count
// for nobody. In intel mode it is the captures out of the limit.
TEST(ScoreLines, TerritoriesOwnedOrCapturesOutOfTheLimit) {
	const struct {
		const char* name;
		int mode;
		std::vector<int> owners; // territory mode: the owner of each territory
		int scores[2], limit;    // intel mode
		const char* lines[2];
	} cases[] = {
	    {"territories of both teams and nobody", GAMEMODE_TC, {0, 1, 1, 255, 1}, {}, 0, {"1-5", "3-5"}},
	    {"all one team's", GAMEMODE_TC, {1, 1}, {}, 0, {"0-2", "2-2"}},
	    {"no territories", GAMEMODE_TC, {}, {}, 0, {"0-0", "0-0"}},
	    {"intel", GAMEMODE_CTF, {}, {3, 7}, 10, {"3-10", "7-10"}},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		gamestate = GameState{};
		gamestate.gamemode = (uint8_t)c.mode;
		if(c.mode == GAMEMODE_TC) {
			ModeTc& tc = gamestate.gamemode_data.tc;
			// Team 0 owns every slot; the count decides which are real.
			for(Territory& t : tc.territory)
				t.team = 0;
			tc.territory_count = (uint8_t)c.owners.size();
			for(size_t i = 0; i < c.owners.size(); i++)
				tc.territory[i].team = (uint8_t)c.owners[i];
		} else {
			ModeCtf& ctf = gamestate.gamemode_data.ctf;
			ctf.team_1_score = (uint8_t)c.scores[0];
			ctf.team_2_score = (uint8_t)c.scores[1];
			ctf.capture_limit = (uint8_t)c.limit;
		}
		for(int team = 0; team < 2; team++) {
			char line[16];
			hud_score_line(team, line, sizeof(line));
			EXPECT_EQ(std::string(line), c.lines[team]) << "team " << team;
		}
	}
	gamestate = GameState{};
}

} // namespace
