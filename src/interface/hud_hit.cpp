// The hit marker: four short strokes around the crosshair for a quarter of a
// second after a hit of ours on a player of the other team (red for the
// head), started once more by a kill of ours, and the tick heard with every
// such hit. app hands the hits we send and the kills the server reports here;
// the first-person overlay draws the marker.
#include <GL/glew.h>
#include <cmath>

#include "core/config.h"
#include "interface/hud.h"
#include "interface/layout.h"
#include "platform/window.h"
#include "rendering/texture.h"
#include "simulation/player.h"
#include "sound/sound.h"

// The hit part of a bullet in the head (hit_part_index), and the kill type
// of a headshot.
constexpr int HEAD_PART = 1;
constexpr int HEADSHOT_KILL = 1;
// Pixels, unscaled like the crosshair: each stroke runs along a diagonal from
// INNER to INNER + LENGTH out of the centre, leaving the crosshair's middle.
constexpr float INNER = 6.0f;
constexpr float LENGTH = 7.0f;
constexpr float WIDTH = 2.0f;
// A dark edge keeps the white strokes readable against the sky.
constexpr float EDGE = 1.0f;

float hud_hit_marker_time = HUD_HIT_MARKER_NEVER;
bool hud_hit_marker_head = false;

static void marker_start(bool head) {
	hud_hit_marker_time = clock_now();
	hud_hit_marker_head = head;
}

void hud_hit_sent(int victim, int hit_type) {
	if(victim < 0 || victim >= PLAYER_SLOTS || players[victim].team == players[own_id].team)
		return;
	sound_create(nullptr, SOUND_LOCAL, &sound_hit_marker, 0.0f, 0.0f, 0.0f);
	marker_start(hit_type == HEAD_PART);
}

void hud_kill_reported(int killer, int victim, int kill_type) {
	if(killer == own_id && victim != own_id)
		marker_start(kill_type == HEADSHOT_KILL);
}

bool hud_hit_marker_shown(void) {
	float age = clock_now() - hud_hit_marker_time;
	return settings.hit_marker && age >= 0.0f && age < HUD_HIT_MARKER_SECONDS;
}

static void strokes(float cx, float cy, float grow) {
	float middle = INNER + LENGTH / 2.0f;
	float d = middle / sqrtf(2.0f);
	const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
	for(const auto& c : corners) {
		// Each stroke points away from the centre.
		float angle = atan2f(c[1], c[0]);
		texture_draw_frame_rotated(cx + c[0] * d, cy + c[1] * d, LENGTH + 2.0f * grow, WIDTH + 2.0f * grow, angle);
	}
}

void hud_hit_marker_draw(const Layout& l) {
	if(!hud_hit_marker_shown())
		return;
	float cx = floorf(l.w / 2.0f), cy = floorf(l.h / 2.0f);
	glDisable(GL_TEXTURE_2D);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
	strokes(cx, cy, EDGE);
	if(hud_hit_marker_head)
		glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
	else
		glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
	strokes(cx, cy, 0.0f);
	glDisable(GL_BLEND);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}
