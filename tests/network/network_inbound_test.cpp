// The server's player, world, chat and handshake packets, each on hand-made
// payloads, checking the state the handler must change.
#include <cmath>
#include <functional>

#include "core/config.h"
#include "network_fixture.h"
#include "rendering/texture.h"
#include "test_util.h"

namespace {

// The colour of the lines the client writes itself, a light red.
constexpr unsigned int RED = NETWORK_SYSTEM_COLOR;
constexpr unsigned int WHITE = 0xFFFFFF;

// One row of the table: setup prepares the state, the packet is dispatched, and check looks at the
// result. The payload leaves out the packet id, while packets in a SendCapture begin with theirs,
// as the echo case shows with {32, 1, 2, 3}.
struct InboundCase {
	const char* name;
	std::function<void()> setup;
	uint8_t id;
	std::vector<uint8_t> payload;
	std::function<void(const SendCapture&, const SoundCapture&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InboundCase. Without it a failing case is printed as the raw bytes of the struct.
void PrintTo(const InboundCase& c, std::ostream* os) {
	*os << c.name;
}

// The arguments are in world axes, with y up. Packets carry x, y and a z that grows downwards, and
// a position becomes (x, 63 - z, y): the first case sends (100, 200, 13) and expects (100, 50,
// 200). Directions swap the same axes without the 63, so (0.6, 0.8, 0.25) becomes (0.6, -0.25,
// 0.8).
void expect_vec(const PlayerVec3& v, float x, float y, float z) {
	EXPECT_FLOAT_EQ(v.x, x);
	EXPECT_FLOAT_EQ(v.y, y);
	EXPECT_FLOAT_EQ(v.z, z);
}

// Position and look of one player in packet axes, six floats or 24 bytes. It holds no id: the
// short form of the world update goes by the entry's place, and the long form puts an id byte in
// front, which makes 25.
std::vector<uint8_t> world_entry(float x, float y, float z, float ox, float oy, float oz) {
	return Bytes().f32(x).f32(y).f32(z).f32(ox).f32(oy).f32(oz);
}

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
	std::vector<uint8_t> out;
	for(const auto& p : parts)
		out.insert(out.end(), p.begin(), p.end());
	return out;
}

// Two remote players at rest at world (10, 40, 20) and (30, 40, 50); the
// local player is id 5.
void two_remote_players() {
	// This makes 5 the local player, so a case that needs another one must set own_id again after
	// calling this helper.
	own_id = 5;
	network_test_player(5, "Me", 0);
	// Players 0 and 3 share one spot and 1 and 7 the other. The same entries can then serve both
	// forms of the world update, and a handler that mixes up the forms moves the wrong pair.
	network_test_player(0, "Zero", 0).position = {10, 40, 20};
	network_test_player(1, "One", 1).position = {30, 40, 50};
	network_test_player(3, "Three", 0).position = {10, 40, 20};
	network_test_player(7, "Seven", 1).position = {30, 40, 50};
}

// Writes all 64 cells of the column, so what stood above top is cleared too. With top 5 the
// heights 0 to 5 are solid and 6 is the first free one.
void ground_at(int x, int z, int top) {
	for(int y = 0; y < 64; y++)
		map_set(x, y, z, y <= top ? 0x00112233u : AIR);
}

// In the checks chat[0] is the chat and chat[1] the kill log. A new line lands at index 1, so an
// empty string there means that no line was added.
const InboundCase inbound_cases[] = {
    {"PositionSetsLocalPlayerInWorldFrame", [] { own_id = 2; }, 0, Bytes().f32(100).f32(200).f32(13),
     [](auto&, auto&) { expect_vec(players[2].position, 100, 50, 200); }},
    {"OrientationSetsLocalLook", [] { own_id = 2; }, 1, Bytes().f32(0.6f).f32(0.8f).f32(0.25f),
     [](auto&, auto&) { expect_vec(players[2].look, 0.6f, -0.25f, 0.8f); }},

    {"WorldUpdateOf48BytesUpdatesPlayers0And1", two_remote_players, 2,
     concat({world_entry(11, 21, 23, 1, 0, 0), world_entry(31, 51, 23, 0, 1, 0)}),
     [](auto&, auto&) {
	     // 48 bytes are two entries of 24 and cannot be split into entries of 25, so the places 0
	     // and 1 are the ids. Height 40 is 63 - 23, and the second look, sent as (0, 1, 0),
	     // arrives as (0, 0, 1).
	     expect_vec(players[0].position, 11, 40, 21);
	     expect_vec(players[1].position, 31, 40, 51);
	     expect_vec(players[1].look, 0, 0, 1);
	     expect_vec(players[3].position, 10, 40, 20);
     }},
    {"WorldUpdateOf50BytesUpdatesTheNamedPlayers", two_remote_players, 2,
     concat({Bytes().u8(7), world_entry(31, 51, 23, 1, 0, 0), Bytes().u8(3), world_entry(11, 21, 23, 1, 0, 0)}),
     [](auto&, auto&) {
	     // 50 bytes are two entries of 25, each led by its id. Player 7 comes before 3, so the id
	     // byte and not the place must choose the player; 0 and 1 stay where they were.
	     expect_vec(players[7].position, 31, 40, 51);
	     expect_vec(players[3].position, 11, 40, 21);
	     expect_vec(players[0].position, 10, 40, 20);
	     expect_vec(players[1].position, 30, 40, 50);
     }},
    {"WorldUpdateOf49BytesUpdatesNobody", two_remote_players, 2,
     concat({world_entry(11, 21, 23, 1, 0, 0), world_entry(31, 51, 23, 0, 1, 0), Bytes().u8(0)}),
     [](auto&, auto&) {
	     // 49 is a multiple of neither 24 nor 25, so the whole packet is dropped, even though its
	     // first 48 bytes would make two entries.
	     expect_vec(players[0].position, 10, 40, 20);
	     expect_vec(players[1].position, 30, 40, 50);
     }},
    {"WorldUpdateIgnoresMovesBelowJitterThresholdButTurns", two_remote_players, 2,
     world_entry(10.05f, 20, 23, 0, 0, -1),
     [](auto&, auto&) {
	     // The move of 0.05 along x is dropped, while the next case moves 0.11 and is taken, so
	     // the threshold lies between the two. The look is applied whatever the distance: (0, 0,
	     // -1) in packet axes is straight up.
	     expect_vec(players[0].position, 10, 40, 20);
	     expect_vec(players[0].look, 0, 1, 0);
     }},
    {"WorldUpdateAppliesMovesJustAboveThreshold", two_remote_players, 2, world_entry(10.11f, 20, 23, 0, 0, -1),
     [](auto&, auto&) { expect_vec(players[0].position, 10.11f, 40, 20); }},
    {"WorldUpdateSkipsLocalDeadAndAbsentPlayers",
     [] {
	     two_remote_players();
	     // Must come after the helper, which sets own_id to 5. Each of the three entries now has
	     // its own reason to be skipped: player 0 is local, 1 is dead and 2 was never added.
	     own_id = 0;
	     players[1].is_alive = 0;
	     players[2].position = {5, 5, 5};
     },
     2, concat({world_entry(11, 21, 23, 1, 0, 0), world_entry(31, 51, 23, 0, 1, 0), world_entry(1, 1, 1, 1, 0, 0)}),
     [](auto&, auto&) {
	     expect_vec(players[0].position, 10, 40, 20);
	     expect_vec(players[1].position, 30, 40, 50);
	     expect_vec(players[2].position, 5, 5, 5);
     }},

    {"InputSetsRemoteKeysAndJump", two_remote_players, 3, Bytes().u8(3).u8(KEY_JUMP | KEY_FORWARD),
     [](auto&, auto&) {
	     EXPECT_EQ(players[3].keys, KEY_JUMP | KEY_FORWARD);
	     EXPECT_EQ(players[3].jump_request, 1);
     }},
    {"InputForLocalPlayerOnlyRequestsTheJump",
     [] {
	     two_remote_players();
	     players[5].keys = KEY_LEFT;
     },
     3, Bytes().u8(5).u8(KEY_JUMP),
     [](auto&, auto&) {
	     // The packet's byte has no KEY_LEFT, so overwriting the held keys would show here. For
	     // the local player just the jump is taken from it.
	     EXPECT_EQ(players[5].keys, KEY_LEFT);
	     EXPECT_EQ(players[5].jump_request, 1);
     }},
    {"WeaponInputReplacesTwoBitsOfRemotePlayer",
     [] {
	     two_remote_players();
	     // 0x80 in the old state and 0x40 in the packet lie outside the two button bits. The first
	     // must survive and the second must not get in, which leaves primary | 0x80.
	     players[3].buttons = BUTTON_SECONDARY | 0x80;
     },
     4, Bytes().u8(3).u8(BUTTON_PRIMARY | 0x40),
     [](auto&, auto&) { EXPECT_EQ(players[3].buttons, BUTTON_PRIMARY | 0x80); }},
    {"WeaponInputForLocalPlayerIgnored", two_remote_players, 4, Bytes().u8(5).u8(BUTTON_PRIMARY),
     [](auto&, auto&) { EXPECT_EQ(players[5].buttons, 0); }},

    {"SetHpOfAHitPlaysSoundAndRecordsSource", [] { own_health = 100; }, 5,
     Bytes().u8(42).u8(1).f32(7).f32(8).f32(60),
     [](auto&, const SoundCapture& sounds) {
	     EXPECT_EQ(own_health, 42);
	     EXPECT_TRUE(sounds.has(&sound_hitplayer));
	     // The source is a position and changes axes like the others: sent as (7, 8, 60), it is
	     // kept as x 7, height 63 - 60 = 3 and z 8.
	     EXPECT_FLOAT_EQ(own_damage_x, 7);
	     EXPECT_FLOAT_EQ(own_damage_y, 3);
	     EXPECT_FLOAT_EQ(own_damage_z, 8);
     }},
    {"SetHpOfFallDamagePlaysNothing", [] {}, 5, Bytes().u8(80).u8(0).f32(0).f32(0).f32(0),
     [](auto&, const SoundCapture& sounds) {
	     EXPECT_EQ(own_health, 80);
	     EXPECT_TRUE(sounds.played.empty());
     }},

    {"SetToolGrenade", two_remote_players, 7, Bytes().u8(3).u8(TOOL_GRENADE),
     [](auto&, auto&) { EXPECT_EQ(players[3].tool, TOOL_GRENADE); }},
    {"SetToolFourChangesNothing", two_remote_players, 7, Bytes().u8(3).u8(4),
     [](auto&, auto&) { EXPECT_EQ(players[3].tool, TOOL_GUN); }},
    {"SetColorStoresRedGreenBlue", two_remote_players, 8, Bytes().u8(3).u8(0x30).u8(0x20).u8(0x10),
     [](auto&, auto&) {
	     EXPECT_EQ(players[3].color.red, 0x10);
	     EXPECT_EQ(players[3].color.green, 0x20);
	     EXPECT_EQ(players[3].color.blue, 0x30);
     }},

    {"PlayerJoinAnnouncesNewPlayerAndFillsRecord", [] {}, 9,
     Bytes().u8(9).u8(1).u8(1).u8(TOOL_SPADE).u32(12).u8(3).u8(2).u8(1).text("Alice"),
     [](auto&, auto&) {
	     // The payload is id, team, gun, tool, a 32-bit score, blue, green, red and the name. The
	     // magazine is not sent but follows from the gun: 30 for gun 1 here, 6 for gun 2 in the
	     // next case.
	     const Player& p = players[9];
	     EXPECT_STREQ(chat[0][1], "Alice joined the Green team");
	     EXPECT_EQ(chat_line_color[0][1], (int)RED);
	     EXPECT_TRUE(p.is_connected && p.is_alive);
	     EXPECT_EQ(p.team, 1);
	     EXPECT_EQ(p.gun, 1);
	     EXPECT_EQ(p.tool, TOOL_SPADE);
	     EXPECT_EQ(p.score, 12);
	     EXPECT_EQ(p.color.red, 1);
	     EXPECT_EQ(p.color.blue, 3);
	     EXPECT_EQ(p.gun_magazine, 30);
	     EXPECT_STREQ(p.name, "Alice");
     }},
    {"PlayerJoinOfSpectatorWithLongNameCutsIt", [] {}, 9,
     Bytes().u8(9).u8(255).u8(2).u8(2).u32(0).u8(0).u8(0).u8(0).text("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
     [](auto&, auto&) {
	     // Of the 26 letters 19 are kept, A to S, and the chat line is built with the cut name as
	     // well.
	     EXPECT_STREQ(chat[0][1], "ABCDEFGHIJKLMNOPQRS joined the Spectator team");
	     EXPECT_STREQ(players[9].name, "ABCDEFGHIJKLMNOPQRS");
	     EXPECT_EQ(players[9].gun_magazine, 6);
     }},
    {"PlayerJoinOfKnownPlayerAddsNoLine", [] { network_test_player(9, "Alice", 0); }, 9,
     Bytes().u8(9).u8(0).u8(0).u8(2).u32(0).u8(0).u8(0).u8(0).text("Alice"),
     [](auto&, auto&) { EXPECT_STREQ(chat[0][1], ""); }},
    // Before our state packet the server lists who is there already.
    {"PlayerJoinBeforeTheStateAddsThePlayerWithoutALine", [] { network_state_received = 0; }, 9,
     Bytes().u8(9).u8(1).u8(0).u8(2).u32(3).u8(0).u8(0).u8(0).text("Alice"),
     [](auto&, auto&) {
	     // Just the line is left out. The record must still be filled in full, as the state packet
	     // that comes later carries no list of players.
	     EXPECT_STREQ(chat[0][1], "");
	     EXPECT_TRUE(players[9].is_connected);
	     EXPECT_STREQ(players[9].name, "Alice");
	     EXPECT_EQ(players[9].team, 1);
     }},

    {"CreatePlayerRemoteFacesItsTeamsWay", [] { own_id = 5; }, 12,
     Bytes().u8(4).u8(2).u8(1).f32(100).f32(200).f32(30).text("Bob"),
     [](auto&, auto&) {
	     // This payload has the gun before the team, the other way round than PlayerJoin: gun 2,
	     // team 1.
	     const Player& p = players[4];
	     EXPECT_STREQ(chat[0][1], "Bob joined the Green team");
	     expect_vec(p.position, 100, 33, 200);
	     expect_vec(p.look, -1, 0, 0);
	     // Set together with look, or it would still hold the direction from before the spawn.
	     expect_vec(p.look_smooth, -1, 0, 0);
	     EXPECT_EQ(p.tool, TOOL_GUN);
	     EXPECT_EQ(p.gun_magazine, 6);
	     EXPECT_EQ(p.color.green, 111);
	     // Creating a remote player must not count as the local player entering the game.
	     EXPECT_EQ(network_in_game, 0);
     }},
    {"CreatePlayerLocalOnTeam0StartsFirstPerson",
     [] {
	     own_id = 4;
	     own_blocks = 3;
     },
     12, Bytes().u8(4).u8(0).u8(0).f32(100).f32(200).f32(30).text("Me"),
     [](auto&, auto&) {
	     EXPECT_EQ(camera_mode, CAMERA_FIRST_PERSON);
	     // This is 3.1415 / 2. EXPECT_FLOAT_EQ accepts a difference of four units in the last
	     // place, so half of a more exact pi, 1.5707963, would not pass.
	     EXPECT_FLOAT_EQ(camera_yaw, 1.57075f);
	     EXPECT_FLOAT_EQ(camera_pitch, 1.57075f);
	     expect_vec(players[4].look, 1, 0, 0);
	     EXPECT_EQ(network_in_game, 1);
	     EXPECT_EQ(own_blocks, 50);
	     EXPECT_EQ(own_previous_tool, TOOL_GUN);
     }},
    {"CreatePlayerLocalSpectatorGetsFreeCameraAndStillJoins", [] { own_id = 4; }, 12,
     Bytes().u8(4).u8(0).u8(255).f32(100).f32(200).f32(30).text("Me"),
     [](auto&, auto&) {
	     // The free camera is put at the spawn point, with height 63 - 30 = 33, and its yaw is 1.5
	     // * 3.1415 = 4.71225.
	     EXPECT_EQ(camera_mode, CAMERA_FREE);
	     EXPECT_FLOAT_EQ(camera_pos_x, 100);
	     EXPECT_FLOAT_EQ(camera_pos_y, 33);
	     EXPECT_FLOAT_EQ(camera_pos_z, 200);
	     EXPECT_FLOAT_EQ(camera_yaw, 4.7122498f);
	     EXPECT_EQ(network_in_game, 1);
     }},

    {"BlockActionBuildUsesPlayersColourAndPlaysBuild",
     [] {
	     ground_at(10, 20, 5);
	     network_test_player(3, "B", 0).color = {0x11, 0x22, 0x33};
     },
     13, Bytes().u8(3).u8(0).i32(10).i32(20).i32(57),
     [](auto&, const SoundCapture& sounds) {
	     // The colour's first member lands in the low byte of the voxel, so {0x11, 0x22, 0x33}
	     // reads as 0x332211. The height is 63 - 57 = 6, on top of the ground.
	     EXPECT_EQ(map_get(10, 6, 20), 0x332211u);
	     EXPECT_TRUE(sounds.has(&sound_build));
     }},
    {"BlockActionDestroyAtHeight0ChangesNothing", [] { ground_at(10, 20, 5); }, 13,
     Bytes().u8(3).u8(1).i32(10).i32(20).i32(63), [](auto&, auto&) { EXPECT_NE(map_get(10, 0, 20), AIR); }},
    {"BlockActionDestroyRemovesOneBlock", [] { ground_at(10, 20, 5); }, 13,
     Bytes().u8(3).u8(1).i32(10).i32(20).i32(58),
     [](auto&, auto&) {
	     EXPECT_EQ(map_get(10, 5, 20), AIR);
	     EXPECT_NE(map_get(10, 4, 20), AIR);
     }},
    // The column beside holds what is left above the cut (a lone column
    // would fall as a cut-off structure).
    {"BlockActionColumnAtHeight2KeepsHeight1",
     [] {
	     ground_at(10, 20, 5);
	     ground_at(11, 20, 5);
     },
     13,
     Bytes().u8(3).u8(2).i32(10).i32(20).i32(61),
     [](auto&, auto&) {
	     // The action reaches one cell up and one down from its centre at height 63 - 61 = 2, so
	     // from 1 to 3. Height 1 is within reach and stays all the same, while 4 is out of reach.
	     EXPECT_NE(map_get(10, 1, 20), AIR);
	     EXPECT_EQ(map_get(10, 2, 20), AIR);
	     EXPECT_EQ(map_get(10, 3, 20), AIR);
	     EXPECT_NE(map_get(10, 4, 20), AIR);
     }},
    {"BlockActionGrenadeClearsCubeAboveHeight1",
     [] {
	     // Five by five columns around a hole of three by three leave a ring standing, which holds
	     // up the layer at height 5 above the hole.
	     for(int x = 8; x <= 12; x++)
		     for(int z = 18; z <= 22; z++)
			     ground_at(x, z, 5);
     },
     13, Bytes().u8(3).u8(3).i32(10).i32(20).i32(60),
     [](auto&, auto&) {
	     // The centre is at height 63 - 60 = 3, so the cube covers heights 2 to 4 and one cell to
	     // each side.
	     for(int x = 9; x <= 11; x++)
		     for(int z = 19; z <= 21; z++)
			     for(int y = 2; y <= 4; y++)
				     EXPECT_EQ(map_get(x, y, z), AIR) << x << " " << y << " " << z;
	     EXPECT_NE(map_get(10, 5, 20), AIR);
	     EXPECT_NE(map_get(8, 3, 20), AIR);
     }},
    {"BlockActionGrenadeOneCellPastTheEdgeClearsTheCellsInside",
     [] {
	     // The centre is at x -1, so the cube spans -2 to 0 and meets the map at x 0. The far edge
	     // at 511 is filled too, because a coordinate that wrapped round would clear cells there.
	     for(int z = 18; z <= 22; z++) {
		     ground_at(0, z, 5);
		     ground_at(511, z, 5);
	     }
     },
     13, Bytes().u8(3).u8(3).i32(-1).i32(20).i32(60),
     [](auto&, auto&) {
	     for(int z = 19; z <= 21; z++)
		     for(int y = 2; y <= 4; y++)
			     EXPECT_EQ(map_get(0, y, z), AIR) << y << " " << z;
	     EXPECT_NE(map_get(511, 3, 20), AIR) << "no wrap to the far side";
	     EXPECT_NE(map_get(0, 3, 18), AIR);
     }},
    {"BlockActionColumnAboveTheTopClearsTheTopCell", [] { ground_at(10, 20, 63); }, 13,
     Bytes().u8(3).u8(2).i32(10).i32(20).i32(-1),
     [](auto&, auto&) {
	     // -1 in the packet is height 64, one above the map, and the reach of 63 to 65 meets it in
	     // the top cell. A centre outside the map does not drop this action, as it does for a
	     // single block.
	     EXPECT_EQ(map_get(10, 63, 20), AIR);
	     EXPECT_NE(map_get(10, 62, 20), AIR);
     }},
    {"BlockActionTwoCellsPastTheEdgeIsDropped", [] { ground_at(0, 20, 5); }, 13,
     Bytes().u8(3).u8(3).i32(-2).i32(20).i32(60), [](auto&, auto&) { EXPECT_NE(map_get(0, 3, 20), AIR); }},
    {"BlockActionSingleBlockPastTheEdgeIsDropped", [] { ground_at(0, 20, 5); }, 13,
     Bytes().u8(3).u8(1).i32(-1).i32(20).i32(60), [](auto&, auto&) { EXPECT_NE(map_get(0, 3, 20), AIR); }},
    {"BlockLineOfOneCellSetsIt", [] { network_test_player(3, "B", 0).color = {1, 2, 3}; }, 14,
     Bytes().u8(3).i32(5).i32(6).i32(50).i32(5).i32(6).i32(50),
     [](auto&, auto&) { EXPECT_EQ(map_get(5, 13, 6), 0x030201u); }},
    {"BlockLineSetsEveryCellBetweenTheEnds", [] { network_test_player(3, "B", 0).color = {1, 2, 3}; }, 14,
     Bytes().u8(3).i32(5).i32(6).i32(50).i32(9).i32(6).i32(50),
     [](auto&, const SoundCapture& sounds) {
	     // Both ends belong to the line: x 5 to 9, at height 63 - 50 = 13.
	     for(int x = 5; x <= 9; x++)
		     EXPECT_EQ(map_get(x, 13, 6), 0x030201u) << x;
	     EXPECT_EQ(map_get(10, 13, 6), AIR);
	     EXPECT_TRUE(sounds.has(&sound_build));
     }},

    {"KillByRemoteSmgNamesTheWeaponInKillersTeamColour",
     [] {
	     two_remote_players();
	     players[1].gun = 1;
     },
     16, Bytes().u8(0).u8(1).u8(0).u8(5),
     [](auto&, auto&) {
	     // The payload is victim, killer, kind and respawn time. Kind 0 is worded after the
	     // killer's gun, so gun 1 gives SMG, while kind 1 gives Headshot.
	     EXPECT_STREQ(chat[1][1], "One killed Zero (SMG)");
	     EXPECT_EQ(chat_line_color[1][1], 0x00FF00);
	     EXPECT_EQ(players[0].is_alive, 0);
	     EXPECT_EQ(players[1].score, 1);
     }},
    {"KillByKillerOnNoTeamAddsNoLine",
     [] {
	     two_remote_players();
	     players[1].team = 255;
     },
     16, Bytes().u8(0).u8(1).u8(1).u8(5),
     [](auto&, auto&) {
	     // The line depends on the killer's team but the death does not: the victim still has to
	     // die.
	     EXPECT_STREQ(chat[1][1], "");
	     EXPECT_EQ(players[0].is_alive, 0);
     }},
    {"KillOfKind7IsIgnored", two_remote_players, 16, Bytes().u8(0).u8(1).u8(7).u8(5),
     [](auto&, auto&) {
	     // An unknown kind drops the whole packet, so the death and the score must be missing as
	     // well as the line.
	     EXPECT_STREQ(chat[1][1], "");
	     EXPECT_EQ(players[0].is_alive, 1);
	     EXPECT_EQ(players[1].score, 0);
     }},
    {"FallingIsNamedAfterTheVictimAndScoresNobody", two_remote_players, 16, Bytes().u8(0).u8(0).u8(4).u8(5),
     [](auto&, auto&) {
	     EXPECT_STREQ(chat[1][1], "Zero fell to far");
	     // Victim and killer are both 0 here, so counting a point for the killer without a further
	     // test would reward the fall.
	     EXPECT_EQ(players[0].score, 0);
     }},
    {"LocalDeathFollowsOwnBodyAndRemembersTheKiller",
     [] {
	     two_remote_players();
	     players[1].position = {30, 40, 50};
     },
     16, Bytes().u8(5).u8(1).u8(1).u8(7),
     [](auto&, const SoundCapture& sounds) {
	     EXPECT_STREQ(chat[1][1], "One killed Me (Headshot)");
	     // The local player's death is red, although the killer's team colour would be 0x00FF00.
	     EXPECT_EQ(chat_line_color[1][1], (int)RED);
	     EXPECT_EQ(camera_mode, CAMERA_FOLLOW);
	     EXPECT_EQ(camera_follow_id, 5);
	     EXPECT_EQ(own_respawn_time, 7);
	     // The damage source is set to the killer's position, while the camera follows the own
	     // body, id 5.
	     EXPECT_FLOAT_EQ(own_damage_x, 30);
	     EXPECT_FLOAT_EQ(own_damage_z, 50);
	     EXPECT_TRUE(sounds.has(&sound_death));
     }},

    {"ChatFromTeamMemberIsPrefixedWhite", [] { network_test_player(3, "Bob", 0); }, 17,
     Bytes().u8(3).u8(0).text("hello"),
     [](auto&, auto&) {
	     EXPECT_STREQ(chat[0][1], "Bob (Blue): hello");
	     EXPECT_EQ(chat_line_color[0][1], (int)WHITE);
     }},
    {"TeamChatUsesSendersTeamColour", [] { network_test_player(3, "Bob", 1); }, 17, Bytes().u8(3).u8(1).text("go"),
     [](auto&, auto&) {
	     EXPECT_STREQ(chat[0][1], "Bob (Green): go");
	     EXPECT_EQ(chat_line_color[0][1], 0x00FF00);
     }},
    {"TeamChatFromAbsentSenderUsesLocalTeamColour",
     [] {
	     own_id = 5;
	     network_test_player(5, "Me", 0);
     },
     17, Bytes().u8(3).u8(1).text("go"),
     [](auto&, auto&) {
	     // Sender 3 has no record, so nothing stands before the colon. The colour falls back on
	     // the local player's team 0, whose blue is 0xFF0000.
	     EXPECT_STREQ(chat[0][1], ": go");
	     EXPECT_EQ(chat_line_color[0][1], 0xFF0000);
     }},
    // A server's bytes are code page 437 and are kept as they came, the
    // sender's name too: the font draws each as its character.
    {"ChatInCodePage437IsKeptByteForByte", [] { network_test_player(3, "J\x81rgen", 0); }, 17,
     Bytes().u8(3).u8(0).text("caf\x82 \xc9\xcd\xbb \x01"),
     [](auto&, auto&) { EXPECT_STREQ(chat[0][1], "J\x81rgen (Blue): caf\x82 \xc9\xcd\xbb \x01"); }},
    {"ChatFromSpectator", [] { network_test_player(3, "Eve", 255); }, 17, Bytes().u8(3).u8(0).text("hi"),
     [](auto&, auto&) { EXPECT_STREQ(chat[0][1], "Eve (Spectator): hi"); }},
    {"SystemLineFromServerIsShownRed", [] {}, 17, Bytes().u8(3).u8(2).text("Welcome"),
     [](auto&, auto&) {
	     EXPECT_STREQ(chat[0][1], "Welcome");
	     EXPECT_EQ(chat_line_color[0][1], (int)RED);
     }},
    {"SystemLineFromId255BecomesTheDisconnectReason", [] {}, 17, Bytes().u8(255).u8(2).text("Restarting"),
     [](auto&, auto&) {
	     // Id 255 with type 2 sends the text here in place of the chat. There is room for 15
	     // characters and the terminator: of the 20 in the next case, 0 to E are kept.
	     EXPECT_STREQ(disconnect_reason, "Restarting");
	     EXPECT_STREQ(chat[0][1], "");
     }},
    {"LongDisconnectReasonIsCutAndTerminated", [] {}, 17, Bytes().u8(255).u8(2).text("0123456789ABCDEFGHIJ"),
     [](auto&, auto&) { EXPECT_STREQ(disconnect_reason, "0123456789ABCDE"); }},
    {"LongChatLineIsCutToTheLogWidth", [] { network_test_player(3, "Bob", 0); }, 17,
     Bytes().u8(3).u8(0).text(std::string(400, 'x').c_str()),
     [](auto&, auto&) { EXPECT_EQ(strlen(chat[0][1]), 255u); }},

    {"ChatWithoutTerminatorRunsToThePayloadsEnd", [] { network_test_player(3, "Bob", 0); }, 17,
     Bytes().u8(3).u8(0).text("abc", false), [](auto&, auto&) { EXPECT_STREQ(chat[0][1], "Bob (Blue): abc"); }},
    {"LongChatWithoutTerminatorIsCutAndTerminated", [] { network_test_player(3, "Bob", 0); }, 17,
     Bytes().u8(3).u8(0).text(std::string(400, 'x').c_str(), false),
     [](auto&, auto&) { EXPECT_EQ(strlen(chat[0][1]), 255u); }},
    {"SystemLineWithoutTerminatorIsShown", [] {}, 17, Bytes().u8(3).u8(2).text("Welcome", false),
     [](auto&, auto&) { EXPECT_STREQ(chat[0][1], "Welcome"); }},

    {"PlayerLeftClearsTheSlot", [] { network_test_player(3, "Bob", 0); }, 20, Bytes().u8(3),
     [](auto&, auto&) {
	     EXPECT_EQ(players[3].is_connected, 0);
	     EXPECT_EQ(players[3].is_alive, 0);
	     EXPECT_STREQ(chat[0][1], "Bob disconnected");
     }},
    {"RestockRefillsStocks",
     [] {
	     own_health = 5;
	     own_blocks = 0;
	     own_grenades = 0;
     },
     26, Bytes().u8(0),
     [](auto&, const SoundCapture& sounds) {
	     EXPECT_EQ(own_health, 100);
	     EXPECT_EQ(own_blocks, 50);
	     EXPECT_EQ(own_grenades, 3);
	     EXPECT_TRUE(sounds.has(&sound_switch));
     }},
    {"FogColourFromBlueGreenRed", [] {}, 27, Bytes().u8(0).u8(255).u8(0).u8(51),
     [](auto&, auto&) {
	     // The first payload byte is not part of the colour. Blue, green and red follow, and are
	     // stored red first on a scale of 0 to 1: 51 / 255 = 0.2.
	     EXPECT_FLOAT_EQ(fog_color[0], 0.2f);
	     EXPECT_FLOAT_EQ(fog_color[1], 0.0f);
	     EXPECT_FLOAT_EQ(fog_color[2], 1.0f);
     }},
    {"ReloadOfLocalPlayerSetsStocks", [] { own_id = 2; }, 28, Bytes().u8(2).u8(7).u8(40),
     [](auto&, auto&) {
	     EXPECT_EQ(own_ammo, 7);
	     EXPECT_EQ(own_ammo_reserve, 40);
     }},
    {"ReloadOfRemoteShotgunPlaysItsSound",
     [] {
	     own_id = 2;
	     network_test_player(3, "Bob", 0).gun = 2;
     },
     28, Bytes().u8(3).u8(6).u8(20),
     [](auto&, const SoundCapture& sounds) {
	     EXPECT_EQ(players[3].gun_magazine, 6);
	     EXPECT_TRUE(sounds.has(&sound_shotgun_reload));
     }},
    {"ChangeWeaponOfLocalPlayerIgnored", [] { own_id = 2; }, 30, Bytes().u8(2).u8(1),
     [](auto&, auto&) { EXPECT_EQ(players[2].gun, 0); }},
    {"ChangeWeaponOfRemotePlayer", [] { own_id = 2; }, 30, Bytes().u8(3).u8(1),
     [](auto&, auto&) { EXPECT_EQ(players[3].gun, 1); }},
    {"ShortPlayerDataIsIgnored", [] { network_test_player(3, "Bob", 0); }, 10, Bytes().u8(3).u8(1).u8(2),
     [](auto&, auto&) {
	     // The bytes 1 and 2 after the id differ from the zeros in the record, so a field taken
	     // from the cut payload would show.
	     EXPECT_EQ(players[3].team, 0);
	     EXPECT_EQ(players[3].gun, 0);
     }},

    {"EchoRequestIsAnsweredWithTheSameBytes", [] {}, 31, Bytes().u8(1).u8(2).u8(3),
     [](const SendCapture& sent, auto&) {
	     ASSERT_EQ(sent.packets.size(), 1u);
	     EXPECT_EQ(sent.packets[0], std::vector<uint8_t>({32, 1, 2, 3}));
	     // One id byte and three of payload. The count is exact because the test body zeroes
	     // network_stats before dispatching.
	     EXPECT_EQ(network_stats[0].outgoing, 4);
     }},
    {"VersionRequestIsAnsweredWithClientAndVersion", [] {}, 33, {},
     [](const SendCapture& sent, auto&) {
	     ASSERT_EQ(sent.packets.size(), 1u);
	     // The text goes out without a terminator: the id, a letter, three version bytes and 18
	     // characters make 23 bytes.
	     std::vector<uint8_t> expected = Bytes().u8(34).u8('T').u8(0).u8(1).u8(3).text("Tellurin (Windows)", false);
	     EXPECT_EQ(sent.packets[0], expected);
	     EXPECT_EQ(sent.packets[0].size(), 23u);
     }},
};

class Inbound : public testing::TestWithParam<InboundCase> {};

TEST_P(Inbound, HandlerChangesTheState) {
	network_test_reset();
	// With all bytes 0xFF each voxel is AIR, so cells that a setup does not fill read as empty.
	memset(map_voxels, 0xFF, (size_t)map_extent_x * map_extent_y * map_extent_z * sizeof(uint32_t));
	memset(network_stats, 0, sizeof(network_stats));
	const InboundCase& c = GetParam();
	c.setup();
	// The captures begin after the setup and last through the check, so they hold what this one
	// packet caused.
	SendCapture sent;
	SoundCapture sounds;
	dispatch(c.id, c.payload);
	c.check(sent, sounds);
}

// The name of a row becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Packets, Inbound, testing::ValuesIn(inbound_cases),
                         [](const testing::TestParamInfo<InboundCase>& info) { return info.param.name; });

} // namespace

namespace {

// Kill and team chat lines take a team's colour as drawn: the server's, or
// with the team palette on the colour-blind-safe pair. Lines of no team keep
// theirs (a spectator's team chat light grey, to read on the outline), and
// the server's colours stay in the game state as sent.
TEST(TeamPalette, KillAndTeamChatLinesTakeTheDrawnColours) {
	const struct {
		const char* name;
		uint8_t id;
		std::vector<uint8_t> payload;
		int channel;
		// Packed with blue above green above red: 0xB27200 is blue 0xB2 and green 0x72, and
		// 0x009FE6 is green 0x9F and red 0xE6.
		unsigned int server, safe; // the line's colour with palette 0 and 1
	} cases[] = {
	    {"kill by a team 1 player", 16, Bytes().u8(1).u8(0).u8(0).u8(5), 1, 0xFF0000, 0xB27200},
	    {"kill by a team 2 player", 16, Bytes().u8(0).u8(1).u8(0).u8(5), 1, 0x00FF00, 0x009FE6},
	    {"team chat of team 1", 17, Bytes().u8(0).u8(1).text("go"), 0, 0xFF0000, 0xB27200},
	    {"team chat of team 2", 17, Bytes().u8(1).u8(1).text("go"), 0, 0x00FF00, 0x009FE6},
	    {"team chat of a spectator", 17, Bytes().u8(4).u8(1).text("go"), 0, 0xE1E1E1, 0xE1E1E1},
	    {"global chat", 17, Bytes().u8(1).u8(0).text("go"), 0, WHITE, WHITE},
	    {"the local player's death", 16, Bytes().u8(5).u8(1).u8(0).u8(5), 1, RED, RED},
	};
	for(int palette : {0, 1}) {
		for(const auto& c : cases) {
			SCOPED_TRACE(testing::Message() << c.name << ", palette " << palette);
			// Each pass needs an empty log, or a line from the pass before could satisfy the
			// checks.
			network_test_reset();
			settings.team_palette = palette;
			own_id = 5;
			network_test_player(5, "Me", 0);
			network_test_player(0, "Zero", 0);
			network_test_player(1, "One", 1);
			network_test_player(4, "Four", TEAM_SPECTATOR);
			dispatch(c.id, c.payload);
			EXPECT_NE(chat[c.channel][1][0], 0) << "a line was added";
			EXPECT_EQ(chat_line_color[c.channel][1], (int)(palette ? c.safe : c.server));
			EXPECT_EQ(gamestate.team_1.blue, 255);
			EXPECT_EQ(gamestate.team_2.green, 255);
		}
	}
	// The settings outlive this test. The loop has no fatal assertion of its own, so a failed
	// check still gets here.
	settings.team_palette = 0;
}

TEST(FogColour, RebuildsTheFogGradientOnceTexturesExist) {
	GlContext ctx;
	REQUIRE_GL(ctx);
	network_test_reset();
	uint32_t* blank = (uint32_t*)calloc(512 * 512, sizeof(uint32_t));
	// The texture starts as zeros, so the values read back can come only from the rebuild that the
	// packet sets off.
	texture_create_raw(&texture_fog_ramp, 512, 512, blank);
	dispatch(27, Bytes().u8(0).u8(200).u8(100).u8(50));
	ASSERT_NE(texture_fog_ramp.texture_id, 0u);
	std::vector<uint32_t> fog(512 * 512);
	glBindTexture(GL_TEXTURE_2D, texture_fog_ramp.texture_id);
	glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, fog.data());
	glBindTexture(GL_TEXTURE_2D, 0);
	// Read as bytes in the order red, green, blue, alpha, a little-endian uint32_t has red lowest.
	// The payload was blue 200, green 100, red 50, so this texel must carry the plain fog colour.
	uint32_t corner = fog[0];
	EXPECT_EQ(corner & 0xFF, 50u);
	EXPECT_EQ((corner >> 8) & 0xFF, 100u);
	EXPECT_EQ((corner >> 16) & 0xFF, 200u);
	glDeleteTextures(1, &texture_fog_ramp.texture_id);
	// Clears the handle along with the texture, so that later tests do not find the id of one that
	// is gone.
	texture_fog_ramp = Texture{};
}

} // namespace
