// What the team and weapon menus write: each gun's figures as the gun table
// holds them (and as the sandbox server, our stand-in for the servers, deals
// the damage), and each team's name with its count of players.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "../../tools/sandbox_server/server_local.h"
#include "interface/hud.h"
#include "network/network.h"
#include "simulation/gun.h"
#include "simulation/player.h"

namespace {

// A damage figure: "D", or "N x D" for a gun of N pellets.
void parse_damage(const char* value, int* pellets, int* damage) {
	*pellets = 1;
	if(sscanf(value, "%d x %d", pellets, damage) != 2) {
		*pellets = 1;
		ASSERT_EQ(sscanf(value, "%d", damage), 1) << value;
	}
}

TEST(WeaponMenu, FiguresAreTheGunTables) {
	const char* const labels[HUD_GUN_FIGURES] = {"Torso", "Head", "Magazine", "Reserve", "Fire delay"};
	for(int gun = 0; gun < 3; gun++) {
		SCOPED_TRACE(gun_kind(gun)->name);
		const GunKind* k = gun_kind(gun);
		HudGunFigure f[HUD_GUN_FIGURES];
		hud_gun_figures(gun, f);
		for(int i = 0; i < HUD_GUN_FIGURES; i++)
			EXPECT_STREQ(f[i].label, labels[i]);

		int pellets = 0, torso = 0, head = 0, head_pellets = 0, magazine = 0, reserve = 0;
		float delay = 0.0f;
		parse_damage(f[0].value, &pellets, &torso);
		parse_damage(f[1].value, &head_pellets, &head);
		ASSERT_EQ(sscanf(f[2].value, "%d", &magazine), 1);
		ASSERT_EQ(sscanf(f[3].value, "%d", &reserve), 1);
		ASSERT_EQ(sscanf(f[4].value, "%f s", &delay), 1);
		EXPECT_NE(strstr(f[4].value, " s"), nullptr) << "the delay is in seconds";

		EXPECT_EQ(pellets, k->bullets);
		EXPECT_EQ(head_pellets, k->bullets);
		EXPECT_EQ(torso, k->torso_damage);
		EXPECT_EQ(head, k->head_damage);
		EXPECT_EQ(magazine, k->magazine);
		EXPECT_EQ(reserve, k->reserve);
		EXPECT_FLOAT_EQ(delay, k->fire_delay);

		// The client only shows the damage; what a server deals must agree.
		const SandboxWeapon& w = sandbox_weapon(gun);
		EXPECT_EQ(torso, w.damage[0]);
		EXPECT_EQ(head, w.damage[1]);
		EXPECT_EQ(pellets, w.pellets);
		EXPECT_EQ(magazine, w.magazine);
		EXPECT_EQ(reserve, w.reserve);
		EXPECT_FLOAT_EQ(delay, w.fire_delay);
	}
}

// Connected players count for their team; the disconnected and spectators
// count for neither.
TEST(TeamMenu, LinesNameTheServersTeamsWithTheirPlayers) {
	network_reset_connection();
	snprintf(gamestate.team_1.name, sizeof(gamestate.team_1.name), "Ravens");
	snprintf(gamestate.team_2.name, sizeof(gamestate.team_2.name), "Foxes");
	const struct {
		int id, team;
		bool connected;
	} slots[] = {
	    {0, 0, true}, {3, 0, true}, {9, 0, false}, {12, 1, true}, {40, TEAM_SPECTATOR, true}, {41, 1, false},
	};
	for(const auto& s : slots) {
		players[s.id].is_connected = s.connected;
		players[s.id].team = (uint8_t)s.team;
	}
	char line[64];
	hud_team_line(0, line, sizeof(line));
	EXPECT_EQ(std::string(line), "Ravens: 2 players");
	hud_team_line(1, line, sizeof(line));
	EXPECT_EQ(std::string(line), "Foxes: 1 player");
	players[12].is_connected = 0;
	hud_team_line(1, line, sizeof(line));
	EXPECT_EQ(std::string(line), "Foxes: 0 players");
	network_reset_connection();
	gamestate = GameState{};
}

} // namespace
