#include "simulation/player.h"

#include <cstring>

Player players[PLAYER_SLOTS];
unsigned char own_id = 0;

int own_health = 100;
int own_blocks = 50;
int own_grenades = 3;
unsigned char own_ammo = 0;
unsigned char own_ammo_reserve = 0;
unsigned char own_previous_tool = TOOL_GUN;

void player_reset(Player* p) {
	p->velocity = {0.0f, 0.0f, 0.0f};
	p->is_connected = 0;
	p->is_alive = 0;
	p->tool = TOOL_GUN;
	p->color = {111, 111, 111};
	p->jump_request = 0;
	p->airborne = 0;
	p->wading = 0;
	p->keys = 0;
	p->buttons = 0;
}

void players_clear(void) {
	for(Player& p : players) {
		player_reset(&p);
		p.score = 0;
	}
}

bool player_can_follow(const Player* p) {
	if(!p->is_connected)
		return false;
	if(players[own_id].team == TEAM_SPECTATOR)
		return p->team != TEAM_SPECTATOR;
	return p->team == players[own_id].team;
}

void player_move(Player* p, float dt, int id) {
	(void)p;
	(void)dt;
	(void)id;
}

bool player_try_uncrouch(Player* p) {
	(void)p;
	return false;
}

void players_update(float dt) {
	(void)dt;
}
