// Packet sequences that once broke a handler, each fed through the dispatcher
// as the server would send it, with the state it must leave behind.
#include <climits>
#include <functional>

#include "network_fixture.h"

namespace {

struct Packet {
	uint8_t id;
	std::vector<uint8_t> payload;
};

struct RegressionCase {
	const char* name;
	std::vector<Packet> packets;
	std::function<void()> check;
};

void PrintTo(const RegressionCase& c, std::ostream* os) {
	*os << c.name;
}

std::vector<uint8_t> join(int id, int team, uint32_t score, const char* name) {
	return Bytes().u8(id).u8(team).u8(0).u8(2).u32(score).u8(0).u8(0).u8(0).text(name);
}

std::vector<uint8_t> ctf_state(int own) {
	return Bytes().u8(own).fill(9).text("Blue", false).fill(6).text("Green", false).fill(5).u8(0).fill(52);
}

const RegressionCase regression_cases[] = {
    // Scores used to wrap past INT_MAX (undefined behaviour, then a negative
    // score on the board); they stop at the largest value instead.
    {"KillByTopScorerKeepsItsScore",
     {{9, join(6, 0, INT_MAX, "Ada")}, {9, join(7, 1, 0, "Bob")}, {16, Bytes().u8(7).u8(6).u8(0).u8(5)}},
     [] { EXPECT_EQ(players[6].score, INT_MAX); }},
    {"IntelCaptureNearTopScoreStopsAtTheTop",
     {{15, ctf_state(0)}, {9, join(6, 0, INT_MAX - 3, "Ada")}, {23, Bytes().u8(6).u8(0)}},
     [] {
	     EXPECT_EQ(players[6].score, INT_MAX);
	     EXPECT_EQ(gamestate.gamemode_data.ctf.team_1_score, 1);
     }},
    {"JoinScoreBeyondIntRangeIsNotNegative",
     {{9, join(6, 0, 0xFFFFFFFFu, "Ada")}},
     [] { EXPECT_EQ(players[6].score, INT_MAX); }},
    {"JoinScoreInRangeIsKept", {{9, join(6, 0, 1234, "Ada")}}, [] { EXPECT_EQ(players[6].score, 1234); }},
};

class DispatchRegression : public testing::TestWithParam<RegressionCase> {};

TEST_P(DispatchRegression, EndsInSoundState) {
	network_test_reset();
	LogCapture log;
	for(const Packet& p : GetParam().packets)
		dispatch(p.id, p.payload);
	GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Sequences, DispatchRegression, testing::ValuesIn(regression_cases),
                         [](const testing::TestParamInfo<RegressionCase>& info) { return info.param.name; });

} // namespace
