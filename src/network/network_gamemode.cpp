// Handlers of the game-mode packets: intel and bases (capture the intel),
// territories and the capture progress bar (territory control).
#include <climits>
#include <cmath>
#include <cstdio>

#include "network/network_local.h"
#include "platform/window.h"
#include "simulation/player.h"

// Applies what the server reports about objectives to the shared gamestate and tells the player
// through chat lines, sounds and notices. Each handler first copies its record out of the payload
// and gives up if it is too short, then acts only in the game mode the packet belongs to, which
// PacketStateData set earlier. Pickup, drop, capture and move packets work on the same intel bits
// and locations, so each relies on what the ones before it left there. Wins are not worked out
// here: the packet's winning flag picks the horn and the notice.
static constexpr unsigned int COLOR_RED = NETWORK_SYSTEM_COLOR;

// Wire team 1 is team 2; anything else is named as team 1.
static const char* capturing_team_name(int team) {
	return team == 1 ? gamestate.team_2.name : gamestate.team_1.name;
}

// Grid cell of a horizontal wire position: A–H, 1–8. Positions off the map
// are named after the nearest edge cell.
static char grid_cell(float v, char first) {
	float cell = std::floor(v / 64.0f);
	// Written as a negated comparison so that NaN also ends up in cell 0; converting NaN to int
	// below would be undefined.
	if(!(cell >= 0.0f))
		cell = 0.0f;
	// A position of exactly 512 gives cell 8 and is pulled back to 7, so the letter stays at H and
	// the digit at 8.
	if(cell > 7.0f)
		cell = 7.0f;
	return (char)(first + (int)cell);
}

void network_read_PacketMoveObject(const uint8_t* data, int length) {
	PacketMoveObject p;
	if(!network_read(data, length, &p, "PacketMoveObject") || !network_finite("PacketMoveObject", {p.x, p.y, p.z}))
		return;
	if(gamestate.gamemode == GAMEMODE_CTF) {
		ModeCtf& ctf = gamestate.gamemode_data.ctf;
		switch(p.object_id) {
			case 0:
				// Bit 1 marks team 1's intel as carried and bit 2 team 2's. A carried intel's
				// location holds a player id instead of a position, so the bit must be cleared
				// whenever a position is stored.
				ctf.intels &= ~1;
				ctf.team_1_intel_location.pos = {p.x, p.y, p.z};
				break;
			case 1:
				ctf.intels &= ~2;
				ctf.team_2_intel_location.pos = {p.x, p.y, p.z};
				break;
			case 2: ctf.team_1_base = {p.x, p.y, p.z}; break;
			case 3: ctf.team_2_base = {p.x, p.y, p.z}; break;
			default: break;
		}
	} else if(gamestate.gamemode == GAMEMODE_TC) {
		ModeTc& tc = gamestate.gamemode_data.tc;
		// The id comes off the wire and indexes the table, so ids at or beyond the territory count
		// are ignored.
		if(p.object_id < network_territory_count())
			tc.territory[p.object_id] = {p.x, p.y, p.z, p.team};
	}
}

void network_read_PacketTerritoryCapture(const uint8_t* data, int length) {
	PacketTerritoryCapture p;
	if(!network_read(data, length, &p, "PacketTerritoryCapture"))
		return;
	ModeTc& tc = gamestate.gamemode_data.tc;
	if(gamestate.gamemode != GAMEMODE_TC || p.territory >= network_territory_count())
		return;
	Territory& t = tc.territory[p.territory];
	t.team = p.team;
	network_play(p.winning ? &sound_horn : &sound_pickup);

	const char* team = capturing_team_name(p.team);
	char line[256];
	// The packet has no position; the cell comes from the stored territory. For example, x = 200
	// and y = 70 give cells 3 and 1, printed as D2.
	snprintf(line, sizeof(line), "%s have captured %c%c", team, grid_cell(t.x, 'A'), grid_cell(t.y, '1'));
	network_effect_chat(0, COLOR_RED, line);
	if(p.winning) {
		snprintf(line, sizeof(line), "%s Team Wins!", team);
		network_effect_notice(line, 5.0f);
	}
}

void network_read_PacketProgressBar(const uint8_t* data, int length) {
	PacketProgressBar p;
	if(!network_read(data, length, &p, "PacketProgressBar") || !network_finite("PacketProgressBar", {p.progress}))
		return;
	if(gamestate.gamemode != GAMEMODE_TC || p.territory >= network_territory_count())
		return;
	ProgressBar& bar = gamestate.progressbar;
	// Limits progress to 0 through 1, so 1.2 is stored as 1.
	bar.progress = std::fmin(std::fmax(p.progress, 0.0f), 1.0f);
	bar.territory = p.territory;
	bar.rate = (float)p.rate;
	bar.team = p.team;
	bar.update = clock_now();
}

// A player on neither team changes no intel state, no score and shows no line.

void network_read_PacketIntelPickup(const uint8_t* data, int length) {
	PacketIntelPickup p;
	if(!network_read(data, length, &p, "PacketIntelPickup"))
		return;
	if(gamestate.gamemode != GAMEMODE_CTF)
		return;
	ModeCtf& ctf = gamestate.gamemode_data.ctf;
	const Player& carrier = players[p.player_id];
	const char* intel;
	// A player carries the other team's intel: team 0 takes team 2's and sets bit 2. If team 1's
	// was already carried, intels goes from 1 to 3.
	if(carrier.team == 0) {
		ctf.intels |= 2;
		ctf.team_2_intel_location.player_id = p.player_id;
		intel = gamestate.team_2.name;
	} else if(carrier.team == 1) {
		ctf.intels |= 1;
		ctf.team_1_intel_location.player_id = p.player_id;
		intel = gamestate.team_1.name;
	} else {
		return;
	}
	char line[256];
	snprintf(line, sizeof(line), "%s has the %s Intel", carrier.name, intel);
	network_effect_chat(0, COLOR_RED, line);
	network_play(&sound_pickup);
}

void network_read_PacketIntelDrop(const uint8_t* data, int length) {
	PacketIntelDrop p;
	if(!network_read(data, length, &p, "PacketIntelDrop") || !network_finite("PacketIntelDrop", {p.x, p.y, p.z}))
		return;
	if(gamestate.gamemode != GAMEMODE_CTF)
		return;
	ModeCtf& ctf = gamestate.gamemode_data.ctf;
	const Player& dropper = players[p.player_id];
	const char* intel;
	// The intel is chosen by the dropper's team, mirroring the pickup; the stored carrier id is
	// not compared. With both carried, a drop by team 0 takes intels from 3 to 1.
	if(dropper.team == 0) {
		ctf.intels &= ~2;
		ctf.team_2_intel_location.pos = {p.x, p.y, p.z};
		intel = gamestate.team_2.name;
	} else if(dropper.team == 1) {
		ctf.intels &= ~1;
		ctf.team_1_intel_location.pos = {p.x, p.y, p.z};
		intel = gamestate.team_1.name;
	} else {
		return;
	}
	char line[256];
	snprintf(line, sizeof(line), "%s has dropped the %s Intel", dropper.name, intel);
	network_effect_chat(0, COLOR_RED, line);
}

void network_read_PacketIntelCapture(const uint8_t* data, int length) {
	PacketIntelCapture p;
	if(!network_read(data, length, &p, "PacketIntelCapture"))
		return;
	if(gamestate.gamemode != GAMEMODE_CTF)
		return;
	ModeCtf& ctf = gamestate.gamemode_data.ctf;
	Player& capturer = players[p.player_id];
	const char *intel, *own_team;
	if(capturer.team == 0) {
		ctf.team_1_score++;
		intel = gamestate.team_2.name;
		own_team = gamestate.team_1.name;
	} else if(capturer.team == 1) {
		ctf.team_2_score++;
		intel = gamestate.team_1.name;
		own_team = gamestate.team_2.name;
	} else {
		return;
	}
	// The carried bit stays: the server's PacketMoveObject returns the intel.
	network_play(p.winning ? &sound_horn : &sound_pickup);
	// The test comes before the addition because signed overflow is undefined; a score of INT_MAX
	// - 5 becomes INT_MAX.
	capturer.score = capturer.score > INT_MAX - 10 ? INT_MAX : capturer.score + 10;
	char line[256];
	snprintf(line, sizeof(line), "%s has captured the %s Intel", capturer.name, intel);
	network_effect_chat(0, COLOR_RED, line);
	if(p.winning) {
		snprintf(line, sizeof(line), "%s Team Wins!", own_team);
		network_effect_notice(line, 5.0f);
	}
}
