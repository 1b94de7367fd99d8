// The grenade pin, the throw and the grenade going off in the hand. The
// thrower's grenade starts here at once; the server's echo of it is not
// spawned again (network_inbound).
#include "interface/hud.h"
#include "network/network.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/grenade.h"
#include "simulation/player.h"
#include "simulation/tool.h"
#include "sound/sound.h"

bool hud_grenade_pin = false;

// Sends the grenade and starts the same one here.
static void hud_grenade_release(float fuse, float vx, float vy, float vz) {
	Player* p = &players[own_id];
	if(own_grenades > 0)
		own_grenades--;
	network_send_grenade(fuse, p->position.x, p->position.y, p->position.z, vx, vy, vz);
	grenade_spawn(own_id, fuse, p->position.x, p->position.y, p->position.z, vx, vy, vz);
	hud_grenade_pin = false;
}

bool hud_grenade_click(int action) {
	Player* p = &players[own_id];
	float now = clock_now();
	bool ready = camera_mode == CAMERA_FIRST_PERSON && now - p->block_time >= TOOL_REST_TIME &&
	             p->tool == TOOL_GRENADE && own_grenades > 0;
	if(action == INPUT_PRESS) {
		if(ready) {
			SoundSource* source = sound_create(nullptr, SOUND_LOCAL, &sound_grenade_pin, 0.0f, 0.0f, 0.0f);
			if(source)
				source->stick_to_player = own_id;
			hud_grenade_pin = true;
		}
		return false;
	}
	// A release without a pulled pin (the grenade already went off in the
	// hand, or the pin was never pulled) throws nothing.
	bool pulled = hud_grenade_pin;
	hud_grenade_pin = false;
	if(!ready || !pulled)
		return false;
	float fuse = GRENADE_FUSE - (now - p->primary_time);
	if(fuse > 0.0f)
		hud_grenade_release(fuse, p->look.x + p->velocity.x, p->look.y + p->velocity.y, p->look.z + p->velocity.z);
	else
		hud_grenade_release(0.0f, 0.0f, 0.0f, 0.0f);
	p->block_time = now;
	return true;
}

void hud_grenade_in_hand(void) {
	Player* p = &players[own_id];
	float now = clock_now();
	if(p->tool != TOOL_GRENADE || !(p->buttons & BUTTON_PRIMARY) || !hud_grenade_pin)
		return;
	if(now - p->primary_time <= GRENADE_FUSE)
		return;
	hud_grenade_release(0.0f, 0.0f, 0.0f, 0.0f);
	p->primary_time = now;
}
