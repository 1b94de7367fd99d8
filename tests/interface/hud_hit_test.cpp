// The hit marker read from the overlay's pixels, on a fake clock: hits go
// through the weapons' send table and kills through the kill packet's handler,
// both as app fills them. The marker's four strokes lie on the diagonals
// around the crosshair, white or red for the head, for a quarter of a second;
// the tick is heard through OpenAL's null backend, with the setting off too.
#include <AL/al.h>
#include <GL/glew.h>
#include <gtest/gtest.h>
#include <vector>

#include "core/config.h"
#include "interface/hud.h"
#include "network/network_fixture.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/player.h"
#include "sound/sound.h"
#include "sound/sound_test_util.h"
#include "test_util.h"

namespace {

constexpr int W = 800, H = 600;
constexpr int SELF = 0, ENEMY = 1, MATE = 2, OTHER_ENEMY = 3;
constexpr int HEAD = 1, TORSO = 0;

bool is_white(const uint8_t* c) {
	return c[0] > 200 && c[1] > 200 && c[2] > 200;
}
bool is_red(const uint8_t* c) {
	return c[0] > 200 && c[1] < 60 && c[2] < 60;
}

class HitMarker : public testing::Test {
  protected:
	TempDir dir{true};
	GlContext ctx{W, H};
	std::vector<uint8_t> px;

	void SetUp() override {
		if(!ctx.ok())
			return;
		setenv("ALSOFT_DRIVERS", "null", 1);
		network_test_start();
		main_hook_network();
		settings_defaults(&settings);
		settings.window_width = W;
		settings.window_height = H;
		texture_init();
		font_init();
		sound_init();
		network_reset_connection();
		clock_fake = 100.0f;
		own_id = SELF;
		const int teams[4] = {0, 1, 0, 1};
		for(int id = 0; id < 4; id++) {
			player_reset(&players[id]);
			players[id].is_connected = 1;
			players[id].is_alive = 1;
			players[id].team = (uint8_t)teams[id];
		}
		players[SELF].tool = TOOL_SPADE;
		camera_mode = CAMERA_FIRST_PERSON;
	}
	void TearDown() override {
		if(!ctx.ok())
			return;
		sound_test_stop_all();
		sound_close();
		font_clear_cache();
		network_reset_connection();
		clock_fake = -1.0f;
		camera_mode = CAMERA_OVERVIEW;
	}

	// Ticks started since the last call.
	static int ticks() {
		int n = 0;
		for(const SoundSource& s : sound_sources) {
			ALint buffer = 0;
			if(s.active) {
				alGetSourcei(s.openal_handle, AL_BUFFER, &buffer);
				n += (ALuint)buffer == sound_hit_marker.openal_buffer;
			}
		}
		sound_test_stop_all();
		return n;
	}

	// The overlay at the time t seconds after the start, over a sky-blue
	// background.
	void draw_at(float t) {
		clock_fake = 100.0f + t;
		gl_frame_2d(W, H);
		glClearColor(127 / 255.0f, 232 / 255.0f, 1.0f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT);
		glDisable(GL_DEPTH_TEST);
		hud_play_render_2D(1.0f, 1.0f);
		px.resize((size_t)W * H * 4);
		glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	}
	// How many of the four diagonal strokes pass the test at their middle
	// (7 pixels out along each axis from the centre), one pixel either way.
	int strokes(bool (*test)(const uint8_t*)) const {
		int n = 0;
		const int corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
		for(const auto& c : corners) {
			bool found = false;
			for(int dy = -1; dy <= 1 && !found; dy++)
				for(int dx = -1; dx <= 1 && !found; dx++) {
					int x = W / 2 + c[0] * 7 + dx, y = H / 2 + c[1] * 7 + dy;
					found = test(&px[((size_t)y * W + x) * 4]);
				}
			n += found;
		}
		return n;
	}
	// Anything of the marker's colours in the centre gap of the crosshair,
	// which the strokes leave open.
	bool centre_marked() const {
		for(int y = H / 2 - 2; y <= H / 2 + 2; y++)
			for(int x = W / 2 - 2; x <= W / 2 + 2; x++)
				if(is_red(&px[((size_t)y * W + x) * 4]))
					return true;
		return false;
	}
	static void kill(int victim, int killer, int type) {
		const uint8_t packet[] = {PacketKillAction::id, (uint8_t)victim, (uint8_t)killer, (uint8_t)type, 5};
		network_dispatch(packet, sizeof(packet));
	}
};

TEST_F(HitMarker, ShowsWhiteForABodyHitAndRedForTheHeadForAQuarterSecond) {
	REQUIRE_GL(ctx);
	const struct {
		const char* name;
		int victim, part;
		bool (*color)(const uint8_t*);
	} cases[] = {
	    {"torso", ENEMY, TORSO, is_white},
	    {"head", ENEMY, HEAD, is_red},
	    {"spade blow", OTHER_ENEMY, 4, is_white},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		clock_fake = 100.0f;
		draw_at(0.0f);
		EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "no marker before the hit";
		gun_sends.hit(c.victim, c.part);
		EXPECT_EQ(ticks(), 1);
		draw_at(0.0f);
		EXPECT_EQ(strokes(c.color), 4);
		EXPECT_FALSE(centre_marked());
		draw_at(0.24f);
		EXPECT_EQ(strokes(c.color), 4) << "still there just before its time";
		draw_at(0.3f);
		EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "gone after its time";
		clock_fake = 100.0f;
		hud_hit_marker_time = HUD_HIT_MARKER_NEVER;
	}
}

TEST_F(HitMarker, NoMarkerWithoutAHitOnTheOtherTeamNorWithTheSettingOff) {
	REQUIRE_GL(ctx);
	draw_at(0.0f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "no hit";
	EXPECT_EQ(ticks(), 0);

	gun_sends.hit(MATE, HEAD);
	EXPECT_EQ(ticks(), 0) << "a team mate takes no damage";
	draw_at(0.0f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "team mate";

	settings.hit_marker = 0;
	gun_sends.hit(ENEMY, TORSO);
	EXPECT_EQ(ticks(), 1) << "the tick stays with the marker off";
	draw_at(0.0f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "setting off";
	kill(ENEMY, SELF, 0);
	draw_at(0.01f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "setting off, kill";

	// Other screens than first person have no crosshair and no marker.
	settings.hit_marker = 1;
	gun_sends.hit(ENEMY, TORSO);
	camera_mode = CAMERA_FOLLOW;
	draw_at(0.02f);
	EXPECT_EQ(strokes(is_white), 0) << "follow camera";
}

TEST_F(HitMarker, OurKillRestartsTheMarkerOthersDoNot) {
	REQUIRE_GL(ctx);
	gun_sends.hit(ENEMY, TORSO);
	ticks();
	// Another player's kill, and our own death, leave the marker to end.
	kill(MATE, OTHER_ENEMY, 0);
	clock_fake = 100.2f;
	kill(SELF, ENEMY, 0);
	camera_mode = CAMERA_FIRST_PERSON; // the death switched to the follow view
	draw_at(0.3f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "not restarted";

	// Ours, a headshot, 0.2 s after the hit: red, and shown until 0.25 s after
	// the kill.
	clock_fake = 100.5f;
	gun_sends.hit(ENEMY, TORSO);
	clock_fake = 100.7f;
	kill(ENEMY, SELF, 1);
	EXPECT_EQ(ticks(), 1) << "the kill itself is not heard";
	draw_at(0.9f);
	EXPECT_EQ(strokes(is_red), 4) << "restarted by the kill";
	draw_at(0.96f);
	EXPECT_EQ(strokes(is_white) + strokes(is_red), 0) << "gone 0.26 s after the kill";
	// A kill by us without a hit before it (a grenade) shows it as well.
	clock_fake = 102.0f;
	kill(OTHER_ENEMY, SELF, 3);
	draw_at(2.1f);
	EXPECT_EQ(strokes(is_white), 4) << "grenade kill";
}

} // namespace
