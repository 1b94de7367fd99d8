// The sandbox server's game, seen from bare ENet clients: its own map agrees
// with the client's decoder, hits cost health and kill, the dead come back,
// reloads and grenades are answered, and bots move like players.
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <enet/enet.h>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <unistd.h>

#include "../../tools/sandbox_server/server.h"
#include "core/file.h"
#include "network/network.h"
#include "process_util.h"
#include "sandbox_peer.h"
#include "simulation/player.h"
#include "test_util.h"
#include "world/map.h"

namespace {

// A client without a game of its own: it takes the map as cached, joins and
// keeps every packet.
using Bare = SandboxPeer;

using Clock = std::chrono::steady_clock;

// Each round services every client and only then tests the condition, so a packet that arrives in
// this round can already satisfy it. The server is not driven from here; only the clients need
// servicing. Running out of time returns false and fails nothing by itself, so the caller has to
// check the result where it matters.
bool pump(const std::vector<Bare*>& clients, const std::function<bool()>& done, double seconds = 10.0) {
	auto start = Clock::now();
	while(std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
		for(Bare* c : clients)
			c->service();
		if(done())
			return true;
	}
	return false;
}

// Builds the join by hand because a zero-terminated name of any length follows the fixed record.
// The fixed part is 12 bytes with the packet id, so "Ann" gives 12 + 3 + 1 = 16 bytes. The player
// id is sent as 0.
std::vector<uint8_t> join(uint8_t team, uint8_t weapon, const char* name) {
	std::vector<uint8_t> out = {PacketPlayerJoin::id, 0, team, weapon, TOOL_GUN, 0, 0, 0, 0, 10, 20, 30};
	for(const char* c = name; *c; c++)
		out.push_back((uint8_t)*c);
	out.push_back(0);
	return out;
}

// Copies the record byte for byte behind its id, so T must be a packed, trivially copyable struct
// whose memory layout is already the wire layout.
template <typename T> std::vector<uint8_t> packet(const T& record) {
	std::vector<uint8_t> out(1 + sizeof(T));
	out[0] = T::id;
	memcpy(out.data() + 1, &record, sizeof(T));
	return out;
}

// The reverse of packet(): skips the id byte and copies the rest out, which avoids reading
// unaligned fields in place. There is no length check, so the packet must hold at least 1 +
// sizeof(T) bytes.
template <typename T> T payload(const std::vector<uint8_t>& p) {
	T out;
	memcpy(&out, p.data() + 1, sizeof(T));
	return out;
}

TEST(SandboxMap, SolidityAgreesWithTheClientsDecoder) {
	TempDir dir;
	// The generator writes and file_load reads the same relative name, so both must run in the
	// same working directory.
	ProcessResult made = run_process({TELLURIN_BUILD_DIR "/tools/mapgen", "map.vxl"});
	ASSERT_EQ(made.status, 0) << made.output;
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load("map.vxl", &length);
	// The bytes are copied before the loaded buffer is freed, because the same map is used twice:
	// by the client's decoder here and by the server's configuration below.
	std::vector<uint8_t> vxl(data, data + length);
	free(data);
	// The voxel storage has to exist before the decoder writes into it.
	map_alloc();
	vxl_decode(vxl.data(), vxl.size(), map_voxels);

	SandboxConfig config;
	config.map = vxl;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	// Mismatches are counted and checked once, so a wrong decoder gives one failure with a number
	// instead of one for each cell. Every third column is sampled in x and z, but each at its full
	// height, since spans within a column are where decoders can disagree.
	int differ = 0;
	for(int x = 0; x < map_extent_x; x += 3)
		for(int z = 0; z < map_extent_z; z += 3)
			for(int y = 0; y < map_extent_y; y++)
				differ += sandbox_solid_at(server, x, y, z) != !map_is_empty(x, y, z);
	EXPECT_EQ(differ, 0);
	sandbox_stop(server);
}

// A game on the flat map with a short respawn, and bare clients joined to it.
struct Game {
	SandboxServer* server = nullptr;
	// Held by pointer so that the references join_client returns stay valid when a later join
	// makes the vector grow.
	std::vector<std::unique_ptr<Bare>> clients;

	explicit Game(SandboxConfig config = {}) {
		// Overrides whatever the caller's configuration says, so respawn tests need not wait long.
		// The start may yield null, which is why tests assert on server before they join anyone.
		config.respawn_seconds = 0.5;
		server = sandbox_start(config);
	}
	~Game() {
		// The clients go first, while the server they are connected to still exists.
		clients.clear();
		if(server)
			sandbox_stop(server);
	}
	// Built anew for each pump, so clients that joined since the last one are serviced too.
	std::vector<Bare*> all() {
		std::vector<Bare*> out;
		for(auto& c : clients)
			out.push_back(c.get());
		return out;
	}
	bool pump_until(const std::function<bool()>& done, double seconds = 10.0) {
		return pump(all(), done, seconds);
	}
	// Waits with a condition that never holds, so the full time passes while the connections are
	// still serviced. Used where the expected outcome is that nothing happens and there is no
	// packet to wait for.
	void idle(double seconds) {
		pump_until([] { return false; }, seconds);
	}
	// A client that has joined and spawned.
	Bare& join_client(int team, int weapon, const char* name) {
		clients.push_back(std::make_unique<Bare>(sandbox_port(server), true));
		Bare& c = *clients.back();
		// EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
		// a function that returns one. The id is needed before the next lines can ask the server
		// about this player.
		EXPECT_TRUE(pump_until([&] { return c.id >= 0; }));
		c.send(join((uint8_t)team, (uint8_t)weapon, name));
		// Asks the server itself for the health, not the client's packets, so on return the player
		// is alive on the server and can be hit at once.
		EXPECT_TRUE(pump_until([&] { return sandbox_health(server, c.id) == 100; }));
		return c;
	}
	// A stand-in bot a little in front of a player.
	int bot_beside(int player_id, int bot_id, int team, float dx) {
		// The offset is along x only; y and depth are the player's own, so dx is the whole
		// distance between the two.
		float p[3];
		EXPECT_TRUE(sandbox_position(server, player_id, p));
		EXPECT_TRUE(sandbox_add_bot(server, bot_id, team, p[0] + dx, p[1], p[2], -1, 0, 0));
		return bot_id;
	}
};

std::vector<uint8_t> tool(int id, int tool_id) {
	return {PacketSetTool::id, (uint8_t)id, (uint8_t)tool_id};
}

std::vector<uint8_t> hit(int victim, int type) {
	return {PacketHit::id, (uint8_t)victim, (uint8_t)type};
}

// One row of the table below. The kind is compared only in rows whose health is 0; a health of 100
// means the hit must have been refused.
struct HitCase {
	const char* what;
	int weapon, tool, type;
	bool friendly;
	int health; // afterwards; 0: killed
	int kind;   // of the kill line
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const HitCase& c, std::ostream* out) {
	*out << c.what;
}

class SandboxHits : public testing::TestWithParam<HitCase> {};

TEST_P(SandboxHits, CostTheVictimHealthOrKillHim) {
	const HitCase& c = GetParam();
	Game game;
	ASSERT_NE(game.server, nullptr);
	Bare& a = game.join_client(0, c.weapon, "Ann");
	int bot = game.bot_beside(a.id, 40, c.friendly ? 0 : 1, 2.0f);
	// The tool must reach the server before the hit, because the hit is judged against the tool in
	// hand: a spade hit with the gun out costs nothing.
	a.send(tool(a.id, c.tool));
	game.idle(0.1);
	a.send(hit(bot, c.type));
	// A refused hit sends nothing that could be waited for, so this branch lets a fixed time pass
	// and then checks that the health is right and that no kill was announced.
	if(c.health > 0) {
		game.idle(0.3);
		EXPECT_EQ(sandbox_health(game.server, bot), c.health);
		EXPECT_TRUE(a.all(PacketKillAction::id).empty());
		return;
	}
	ASSERT_TRUE(game.pump_until([&] { return !a.all(PacketKillAction::id).empty(); }));
	PacketKillAction k = payload<PacketKillAction>(a.all(PacketKillAction::id)[0]);
	EXPECT_EQ(k.player_id, bot);
	EXPECT_EQ(k.killer_id, a.id);
	EXPECT_EQ(k.kill_type, c.kind);
	EXPECT_EQ(k.respawn_time, 1) << "0.5 s, rounded up";
	EXPECT_EQ(sandbox_health(game.server, bot), 0);
	// Hits on the dead do nothing; the respawn brings him back whole.
	size_t spawns = a.all(PacketCreatePlayer::id).size();
	// The spawns were counted before this second hit, so the wait below ends only on a creation
	// that came after the death. Byte 1 of that packet is the player id.
	a.send(hit(bot, c.type));
	ASSERT_TRUE(game.pump_until([&] {
		auto all = a.all(PacketCreatePlayer::id);
		return all.size() > spawns && all.back()[1] == bot;
	}));
	EXPECT_EQ(sandbox_health(game.server, bot), 100);
	// Still one kill line, although two hits were sent: the second reached a dead player and was
	// not counted as another kill.
	EXPECT_EQ(a.all(PacketKillAction::id).size(), 1u);
}

// From a full 100, the rows expect a rifle torso hit to cost 49, SMG legs 18, shotgun arms 16 and
// the spade 80; a rifle head hit kills outright. The last argument turns the first field into the
// test's name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SandboxHits,
                         testing::Values(HitCase{"rifle_torso", 0, TOOL_GUN, 0, false, 51, 0},
                                         HitCase{"rifle_head", 0, TOOL_GUN, 1, false, 0, 1},
                                         HitCase{"smg_legs", 1, TOOL_GUN, 3, false, 82, 0},
                                         HitCase{"shotgun_arms", 2, TOOL_GUN, 2, false, 84, 0},
                                         HitCase{"spade", 0, TOOL_SPADE, 4, false, 20, 0},
                                         HitCase{"spade_hit_with_the_gun_out", 0, TOOL_GUN, 4, false, 100, 0},
                                         HitCase{"gun_hit_with_the_spade_out", 0, TOOL_SPADE, 0, false, 100, 0},
                                         HitCase{"unknown_hit_type", 0, TOOL_GUN, 5, false, 100, 0},
                                         HitCase{"team_mate", 0, TOOL_GUN, 1, true, 100, 0}),
                         [](const testing::TestParamInfo<HitCase>& info) { return std::string(info.param.what); });

TEST(SandboxGame, VictimLearnsHisHealthBothSeeTheKillAndHeRespawns) {
	Game game;
	ASSERT_NE(game.server, nullptr);
	Bare& a = game.join_client(0, 0, "Ann");
	Bare& b = game.join_client(1, 0, "Ben");
	// The attacker's position, kept to compare with the one the victim's health packet carries.
	float from[3];
	ASSERT_TRUE(sandbox_position(game.server, a.id, from));

	// No tool is set first, since the join already announced the gun.
	a.send(hit(b.id, 0));
	ASSERT_TRUE(game.pump_until([&] { return !b.all(PacketSetHp::id).empty(); }));
	PacketSetHp hp = payload<PacketSetHp>(b.all(PacketSetHp::id)[0]);
	EXPECT_EQ(hp.health, 51);
	EXPECT_EQ(hp.type, 1) << "a hit by a player";
	// Copied out: the packed record's floats are not aligned for a reference.
	float hx = hp.x, hy = hp.y;
	EXPECT_FLOAT_EQ(hx, from[0]);
	EXPECT_FLOAT_EQ(hy, from[1]);
	EXPECT_TRUE(a.all(PacketSetHp::id).empty()) << "only the victim hears of his health";

	// The first of these leaves 51 - 49 = 2 health, and the leg hit takes the rest. With the
	// earlier hit, the victim should have three health packets: 51, 2 and 0.
	a.send(hit(b.id, 0));
	a.send(hit(b.id, 3));
	ASSERT_TRUE(
	    game.pump_until([&] { return !a.all(PacketKillAction::id).empty() && !b.all(PacketKillAction::id).empty(); }));
	ASSERT_EQ(b.all(PacketSetHp::id).size(), 3u);
	EXPECT_EQ(payload<PacketSetHp>(b.all(PacketSetHp::id)[1]).health, 2);
	EXPECT_EQ(payload<PacketSetHp>(b.all(PacketSetHp::id).back()).health, 0);
	PacketKillAction k = payload<PacketKillAction>(b.all(PacketKillAction::id)[0]);
	EXPECT_EQ(k.player_id, b.id);
	EXPECT_EQ(k.killer_id, a.id);
	EXPECT_EQ(k.kill_type, 0) << "a rifle kill";

	size_t spawns = b.all(PacketCreatePlayer::id).size();
	// Timed from when the kill line was seen, which is slightly after the death itself, so the
	// lower bound is 0.4 s and not the full 0.5 s.
	auto died = Clock::now();
	ASSERT_TRUE(game.pump_until([&] { return b.all(PacketCreatePlayer::id).size() > spawns; }));
	EXPECT_GE(std::chrono::duration<double>(Clock::now() - died).count(), 0.4);
	PacketCreatePlayer spawn = payload<PacketCreatePlayer>(b.all(PacketCreatePlayer::id).back());
	EXPECT_EQ(spawn.player_id, b.id);
	EXPECT_EQ(spawn.team, 1);
	EXPECT_EQ(sandbox_health(game.server, b.id), 100);
}

// When each reload answer arrives after the request, and what it carries.
struct ReloadAnswer {
	double seconds;
	int magazine, reserve;
};

// Collects the answers that arrive within the whole window, never stopping early, so a surplus
// answer shows up in the size of the result. The callback runs on every round with the time since
// the request, before new answers are gathered, and lets a test act in the middle of a reload.
std::vector<ReloadAnswer> reload_answers(Game& game, Bare& c, const std::vector<uint8_t>& request, double seconds,
                                         const std::function<void(double)>& during = nullptr) {
	// Packets from earlier reloads stay in the client's log, so they are counted and skipped.
	size_t before = c.all(PacketWeaponReload::id).size();
	c.send(request);
	auto start = Clock::now();
	std::vector<ReloadAnswer> out;
	game.pump_until(
	    [&] {
		    double t = std::chrono::duration<double>(Clock::now() - start).count();
		    if(during)
			    during(t);
		    auto all = c.all(PacketWeaponReload::id);
		    // The next unseen packet is at before + out.size(): with one old answer and two
		    // collected, index 3. Answers found in the same round share its time.
		    for(size_t i = before + out.size(); i < all.size(); i++)
			    out.push_back({t, all[i][2], all[i][3]});
		    return false;
	    },
	    seconds);
	return out;
}

TEST(SandboxGame, ReloadsAreAnsweredAfterTheirTime) {
	Game game;
	ASSERT_NE(game.server, nullptr);
	Bare& rifle = game.join_client(0, 0, "Ann");
	// The request states 3 rounds loaded and 50 in reserve. Filling up to 10 takes 7, which leaves
	// 43.
	std::vector<ReloadAnswer> r = reload_answers(game, rifle, {PacketWeaponReload::id, (uint8_t)rifle.id, 3, 50}, 3.0);
	ASSERT_EQ(r.size(), 1u);
	// Never early; late only by what a busy machine delays the answer.
	EXPECT_GE(r[0].seconds, 2.45);
	EXPECT_LE(r[0].seconds, 2.9);
	EXPECT_EQ(r[0].magazine, 10);
	EXPECT_EQ(r[0].reserve, 43);
	// A reserve the weapon cannot hold is cut to what it can.
	r = reload_answers(game, rifle, {PacketWeaponReload::id, (uint8_t)rifle.id, 0, 200}, 3.0);
	ASSERT_EQ(r.size(), 1u);
	EXPECT_EQ(r[0].magazine, 10);
	// The cut comes before the loading: 200 becomes 50, and the ten rounds loaded leave 40.
	EXPECT_EQ(r[0].reserve, 40);

	// The shotgun loads shell by shell, and firing ends the reload.
	Bare& shotgun = game.join_client(1, 2, "Ben");
	// Starting from 2 loaded and 3 in reserve, the answers should be 3/2, 4/1 and 5/0 at about
	// 0.5, 1.0 and 1.5 s. The window runs to 2.6 s so that a fourth answer would be noticed.
	r = reload_answers(game, shotgun, {PacketWeaponReload::id, (uint8_t)shotgun.id, 2, 3}, 2.6);
	ASSERT_EQ(r.size(), 3u) << "three shells, then the reserve is empty";
	for(int i = 0; i < 3; i++) {
		// A little slack below for timing and more above for a slow machine: the second shell may
		// come between 0.95 and 1.35 s.
		EXPECT_GE(r[i].seconds, 0.5 * (i + 1) - 0.05) << i;
		EXPECT_LE(r[i].seconds, 0.5 * (i + 1) + 0.35) << i;
		EXPECT_EQ(r[i].magazine, 3 + i);
		EXPECT_EQ(r[i].reserve, 2 - i);
	}
	bool fired = false;
	r = reload_answers(game, shotgun, {PacketWeaponReload::id, (uint8_t)shotgun.id, 1, 40}, 2.0, [&](double t) {
		// 0.75 s lies between the first shell at 0.5 s and the second at 1.0 s, so exactly one
		// shell is loaded before the shot. The flag keeps the callback from firing again on each
		// later round.
		if(t > 0.75 && !fired) {
			shotgun.send({PacketWeaponInput::id, (uint8_t)shotgun.id, BUTTON_PRIMARY});
			fired = true;
		}
	});
	ASSERT_EQ(r.size(), 1u) << "one shell before the shot";
	EXPECT_EQ(r[0].magazine, 2);

	// The other players hear it and learn the new magazine.
	EXPECT_FALSE(rifle.all(PacketWeaponReload::id).empty());
	// The rifleman also holds his own answers from before, so a non-empty log proves little; the
	// last packet must name the other player.
	EXPECT_EQ(rifle.all(PacketWeaponReload::id).back()[1], shotgun.id);
}

TEST(SandboxGame, GrenadeGoesToTheOthersAndItsBlastDigsAndKills) {
	Game game;
	ASSERT_NE(game.server, nullptr);
	Bare& a = game.join_client(0, 0, "Ann");
	Bare& b = game.join_client(1, 0, "Ben");
	// Ten blocks from the thrower, so the same blast can kill the bot and leave the thrower
	// unhurt.
	int bot = game.bot_beside(a.id, 41, 1, 10.0f);
	game.idle(1.0); // everybody stands on the ground
	float at[3];
	ASSERT_TRUE(sandbox_position(game.server, bot, at));
	// Dropped at the bot's feet on the flat ground (wire depth 31 is the top).
	PacketGrenade g{(uint8_t)a.id, 0.3f, at[0], at[1], 30.5f, 0, 0, 0};
	a.send(packet(g));
	// Ben is the one watched because the grenade is relayed to everybody but its thrower.
	ASSERT_TRUE(game.pump_until([&] { return !b.all(PacketGrenade::id).empty(); }));
	PacketGrenade relayed = payload<PacketGrenade>(b.all(PacketGrenade::id)[0]);
	EXPECT_EQ(relayed.player_id, a.id);
	float fuse = relayed.fuse_length;
	EXPECT_FLOAT_EQ(fuse, 0.3f);

	// The blast reaches the clients as a block action. Its arrival also means the server's map can
	// be examined.
	ASSERT_TRUE(game.pump_until([&] { return !a.all(PacketBlockAction::id).empty(); }));
	PacketBlockAction blast = payload<PacketBlockAction>(a.all(PacketBlockAction::id)[0]);
	EXPECT_EQ(blast.action_type, 3);
	EXPECT_EQ(blast.player_id, a.id);
	int bx = blast.x, by = blast.y, bz = blast.z;
	EXPECT_EQ(bx, (int)std::floor(at[0]));
	EXPECT_EQ(by, (int)std::floor(at[1]));
	EXPECT_EQ(bz, 30) << "it rests in the air cell above the ground";
	EXPECT_TRUE(a.all(PacketGrenade::id).empty()) << "the thrower is not sent his own grenade";
	// The server's map lost the top layer (wire depth 31) in the 3 x 3 under
	// it, and only that: the blast reaches one cell down.
	CoordsCell cell = coords_cell_to_world(blast.x, blast.y, 31);
	// The wire counts depth downward while the world's y is height, hence the conversion. One cell
	// sideways is still within the 3 x 3 and must be gone; two cells sideways, or one cell lower,
	// must still stand.
	EXPECT_FALSE(sandbox_solid_at(game.server, cell.x, cell.y, cell.z));
	EXPECT_FALSE(sandbox_solid_at(game.server, cell.x + 1, cell.y, cell.z - 1));
	EXPECT_TRUE(sandbox_solid_at(game.server, cell.x + 2, cell.y, cell.z));
	EXPECT_TRUE(sandbox_solid_at(game.server, cell.x, cell.y - 1, cell.z));

	ASSERT_TRUE(game.pump_until([&] { return !b.all(PacketKillAction::id).empty(); }))
	    << at[0] << " " << at[1] << " " << at[2] << " health " << sandbox_health(game.server, bot);
	PacketKillAction k = payload<PacketKillAction>(b.all(PacketKillAction::id)[0]);
	EXPECT_EQ(k.player_id, bot);
	EXPECT_EQ(k.killer_id, a.id);
	EXPECT_EQ(k.kill_type, 3);
	EXPECT_EQ(sandbox_health(game.server, a.id), 100) << "10 blocks away is outside the blast";
}

TEST(SandboxGame, GrenadeWithNonFiniteFieldsIsDropped) {
	Game game;
	ASSERT_NE(game.server, nullptr);
	Bare& a = game.join_client(0, 0, "Ann");
	Bare& b = game.join_client(1, 0, "Ben");
	// One bad field at a time: first only the depth is not a number, then the depth is made finite
	// and only a velocity is infinite. Each must be enough for the packet to be dropped.
	PacketGrenade g{(uint8_t)a.id, 0.1f, 100, 100, NAN, 0, 0, 0};
	a.send(packet(g));
	g.z = 20, g.vx = INFINITY;
	a.send(packet(g));
	// Well past the 0.1 s fuse, so a grenade that had been accepted would have been relayed and
	// have exploded by now.
	game.idle(0.6);
	EXPECT_TRUE(b.all(PacketGrenade::id).empty());
	EXPECT_TRUE(b.all(PacketBlockAction::id).empty());
}

TEST(SandboxBots, WalkOnTheGroundAndTellTheClientsWhatTheyDo) {
	SandboxConfig config;
	config.bots = 2;
	Game game(config);
	ASSERT_NE(game.server, nullptr);
	// Connects without joining, so the joins it receives below are the bots' alone.
	game.clients.push_back(std::make_unique<Bare>(sandbox_port(game.server), true));
	Bare& c = *game.clients.back();
	float start[2][3];
	// Bots take the ids from SANDBOX_PEERS upward, after those of the clients. The positions are
	// noted before the idle time so that the distance walked can be measured.
	ASSERT_TRUE(sandbox_position(game.server, SANDBOX_PEERS, start[0]));
	ASSERT_TRUE(sandbox_position(game.server, SANDBOX_PEERS + 1, start[1]));
	game.idle(4.0);

	// The newcomer is told of both, one on each team.
	std::vector<std::vector<uint8_t>> joins = c.all(PacketPlayerJoin::id);
	ASSERT_EQ(joins.size(), 2u);
	EXPECT_EQ(joins[0][1], SANDBOX_PEERS);
	EXPECT_EQ(joins[0][2], 0);
	EXPECT_EQ(joins[1][2], 1);
	// The name starts right behind the id byte and the fixed record, and is zero-terminated.
	EXPECT_STREQ((const char*)joins[0].data() + 1 + sizeof(PacketPlayerJoin), "Ash");
	// Their keys, so that the clients move them as the server does.
	bool forward = false;
	for(const auto& p : c.all(PacketInputData::id))
		forward |= p[1] >= SANDBOX_PEERS && (p[2] & KEY_FORWARD);
	EXPECT_TRUE(forward);
	// They walked, and stand on the flat ground: the eyes 2.25 above its top
	// at wire depth 31.
	for(int k = 0; k < 2; k++) {
		float now[3];
		ASSERT_TRUE(sandbox_position(game.server, SANDBOX_PEERS + k, now));
		// Only the horizontal distance counts, since wire x and y span the ground and the third
		// value is depth. The eyes should end near 31 - 2.25 = 28.75.
		EXPECT_GT(std::hypot(now[0] - start[k][0], now[1] - start[k][1]), 3.0f) << k;
		EXPECT_NEAR(now[2], 31 - 2.25f, 0.6f) << k;
	}
	// The world updates carry them.
	std::vector<std::vector<uint8_t>> updates = c.all(PACKET_ID_WORLD_UPDATE);
	ASSERT_FALSE(updates.empty());
	// One id byte and 24 bytes for each player slot up to the last bot. Slots without a player are
	// counted too, as the position in the packet stands for the player id.
	EXPECT_EQ(updates.back().size(), 1 + 24u * (SANDBOX_PEERS + 2));
}

// A UDP exchange with the server over loopback: the answers that arrive
// within the time, with the port each came from.
std::vector<std::pair<int, std::string>> udp_ask(const char* host, int port, const std::string& text,
                                                 double seconds = 0.5) {
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	int yes = 1;
	// Without this option the system refuses to send to a broadcast address.
	setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &yes, sizeof(yes));
	// A receive gives up after 50 ms, so the loop gets back to its clock; a blocking receive would
	// hang when no answer comes.
	timeval timeout{0, 50000};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
	sockaddr_in to{};
	to.sin_family = AF_INET;
	to.sin_port = htons((uint16_t)port);
	inet_pton(AF_INET, host, &to.sin_addr);
	sendto(fd, text.data(), text.size(), 0, (sockaddr*)&to, sizeof(to));
	std::vector<std::pair<int, std::string>> out;
	auto start = Clock::now();
	while(std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
		char buffer[1024];
		sockaddr_in from{};
		// Reset on each pass, because recvfrom overwrites it with the size of the address it
		// stored.
		socklen_t length = sizeof(from);
		ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, (sockaddr*)&from, &length);
		// A timeout or an error gives a negative count and is just passed over. The loop runs out
		// its full time even after an answer, so duplicates are collected as well.
		if(n > 0)
			out.push_back({ntohs(from.sin_port), std::string(buffer, (size_t)n)});
	}
	close(fd);
	return out;
}

// Only the answers from one port: other sandboxes on this machine may answer
// the broadcast too.
std::vector<std::string> from_port(const std::vector<std::pair<int, std::string>>& answers, int port) {
	std::vector<std::string> out;
	for(const auto& [p, text] : answers)
		if(p == port)
			out.push_back(text);
	return out;
}

TEST(SandboxDiscovery, PingAndLanAnswersComeFromTheGamePort) {
	SandboxConfig config;
	config.lan = true;
	config.name = "Test sandbox";
	config.bots = 3;
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	int port = sandbox_port(server);
	// Comparing the whole list also demands that the ping is answered exactly once.
	EXPECT_EQ(from_port(udp_ask("127.0.0.1", port, "HELLO"), port), std::vector<std::string>({"HI"}));
	EXPECT_TRUE(from_port(udp_ask("127.0.0.1", port, "HELLOX"), port).empty()) << "not a ping";

	for(const char* host : {"127.255.255.255", "127.0.0.1"}) {
		// Character 4 tells the two hosts apart: '2' in the broadcast address, '0' in the plain
		// one. The broadcast goes to the shared LAN port and the direct question to the game port,
		// yet both answers must come from the game port.
		int to = host[4] == '2' ? SANDBOX_LAN_PORT : port;
		std::vector<std::string> lan = from_port(udp_ask(host, to, "HELLOLAN"), port);
		ASSERT_EQ(lan.size(), 1u) << host;
		EXPECT_LT(lan[0].size(), 512u);
		nlohmann::json answer = nlohmann::json::parse(lan[0]);
		EXPECT_EQ(answer["name"], "Test sandbox");
		EXPECT_EQ(answer["game_mode"], "ctf");
		EXPECT_EQ(answer["map"], "sandbox");
		// Bots count as players.
		EXPECT_EQ(answer["players_current"], 3);
		EXPECT_EQ(answer["players_max"], SANDBOX_PLAYERS);
	}
	sandbox_stop(server);

	// Without LAN answering the ping still works.
	config.lan = false;
	server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	// The port is read again because the new server need not get the old one's.
	port = sandbox_port(server);
	EXPECT_TRUE(from_port(udp_ask("127.0.0.1", port, "HELLOLAN"), port).empty());
	EXPECT_EQ(from_port(udp_ask("127.0.0.1", port, "HELLO"), port), std::vector<std::string>({"HI"}));
	sandbox_stop(server);
}

TEST(SandboxDiscovery, ListsItselfAndTheOtherSandboxesAndServesTheVersion) {
	SandboxConfig other_config;
	other_config.name = "Other one";
	other_config.map_name = "island";
	other_config.gamemode = GAMEMODE_TC;
	other_config.bots = 2;
	other_config.lan = true;
	// Started first, because its port has to be known before it can be put in the other server's
	// list.
	SandboxServer* other = sandbox_start(other_config);
	ASSERT_NE(other, nullptr);
	std::string other_id = "orq://127.0.0.1:" + std::to_string(sandbox_port(other));

	SandboxConfig config;
	// Port 0 turns HTTP on with a free port picked at start, which is then read back through
	// sandbox_http_port.
	config.http_port = 0;
	config.version_text = "v0.2.0";
	config.country = "DE";
	// The second entry stands for a server that never answers; nothing is expected to listen on
	// port 1.
	config.listed = {other_id, "orq://127.0.0.1:1"};
	SandboxServer* server = sandbox_start(config);
	ASSERT_NE(server, nullptr);
	ASSERT_GT(sandbox_http_port(server), 0);
	EXPECT_EQ(sandbox_http_port(other), 0) << "HTTP is off unless asked for";

	httplib::Client http("127.0.0.1", sandbox_http_port(server));
	auto version = http.Get("/qz/version/");
	ASSERT_TRUE(version);
	EXPECT_EQ(version->status, 200);
	EXPECT_EQ(version->body, "v0.2.0");

	auto list = http.Get("/serverlist.json");
	ASSERT_TRUE(list);
	EXPECT_EQ(list->status, 200);
	EXPECT_EQ(list->get_header_value("Content-Type"), "application/json");
	nlohmann::json rows = nlohmann::json::parse(list->body);
	ASSERT_TRUE(rows.is_array());
	// The server's own row comes first, then the listed ones in the order they were configured.
	ASSERT_EQ(rows.size(), 3u);
	EXPECT_EQ(rows[0]["identifier"], "orq://127.0.0.1:" + std::to_string(sandbox_port(server)));
	EXPECT_EQ(rows[0]["name"], "Tellurin sandbox");
	EXPECT_EQ(rows[0]["players_current"], 0);
	EXPECT_EQ(rows[0]["country"], "DE");
	EXPECT_EQ(rows[1]["identifier"], other_id);
	EXPECT_EQ(rows[1]["name"], "Other one");
	EXPECT_EQ(rows[1]["map"], "island");
	EXPECT_EQ(rows[1]["game_mode"], "tc");
	// The count can only have come from the other server, as the list gives nothing but its
	// address.
	EXPECT_EQ(rows[1]["players_current"], 2);
	// A listed server that does not answer keeps its row, its players unknown.
	EXPECT_EQ(rows[2]["identifier"], "orq://127.0.0.1:1");
	EXPECT_EQ(rows[2]["players_current"], -1);
	// The silent server's row must be as complete as the rest, so a reader of the list never has
	// to handle a missing key.
	for(const nlohmann::json& row : rows)
		for(const char* key : {"players_current", "players_max", "name", "map", "game_mode", "identifier", "country"})
			EXPECT_TRUE(row.contains(key)) << key;
	EXPECT_EQ(http.Get("/nothing")->status, 404);

	sandbox_stop(server);
	sandbox_stop(other);
}

} // namespace
