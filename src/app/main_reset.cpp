// One reset per lifetime. The game's state lives for one of three spans:
// a map (from its transfer, or a map file opened, to the next), a connection
// (from a connect attempt to its end), or the GL context. Each span ends here
// and only here: the network layer reaches the first two through its hooks,
// the browser the first when it opens a map file, and the tests call the same
// functions for a clean slate.
#include "app/main.h"

#include "interface/hud.h"
#include "rendering/chunk_render.h"
#include "rendering/debris_render.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "rendering/texture.h"
#include "simulation/blast.h"
#include "simulation/debris.h"
#include "simulation/editor.h"
#include "simulation/grenade.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "simulation/particle.h"
#include "simulation/player.h"
#include "simulation/tracer.h"
#include "world/map.h"

void main_reset_map(void) {
	players_clear();
	grenade_clear();
	debris_clear();
	particle_init();
	tracer_init();
	blast_clear();
	map_damage_clear();
	hit_target_reset();
	// The old map's meshes are not drawn while the new one's are made.
	chunk_render_forget_map();
	// A map file being edited is left with its map.
	editor_close();
	hud_play_reset_map();
}

void main_reset_connection(void) {
	main_reset_map();
	gun_reset_stock();
	hud_play_reset_connection();
}

void main_reset_gl(void) {
	chunk_render_release();
	debris_render_release();
	kv6_release();
	texture_release_all();
	font_clear_cache();
}
