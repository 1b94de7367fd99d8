// Player drawing under a real GL context: the body in its team's colour
// where the player stands, the guards against odd server looks, and figures
// that belong to no player id.
#include "rendering/player_render.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <lodepng.h>

#include "core/config.h"
#include "core/matrix.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/camera.h"
#include "simulation/gun.h"
#include "simulation/hit.h"
#include "test_util.h"
#include "world/map.h"

namespace {

constexpr int SIZE = 128;

class PlayerDrawing : public testing::Test {
  protected:
	static inline TempDir* dir = nullptr;
	static inline GlContext* context = nullptr;

	static void SetUpTestSuite() {
		map_alloc();
		dir = new TempDir(true);
		context = new GlContext(SIZE, SIZE);
		if(context->ok())
			kv6_load_all();
	}
	static void TearDownTestSuite() {
		if(context->ok())
			kv6_drop_all_meshes();
		delete context;
		delete dir;
	}
	void SetUp() override {
		if(!context->ok())
			return;
		gamestate.team_1 = Team{"Green", 0, 220, 0};
		gamestate.team_2 = Team{"Blue", 0, 0, 220};
		kv6_drop_team_meshes();
		players_clear();
		own_id = 7;
		camera_mode = CAMERA_FOLLOW;
		clock_fake = 10.0f;
		glViewport(0, 0, SIZE, SIZE);
		glEnable(GL_DEPTH_TEST);
		glDepthFunc(GL_LEQUAL);
		glEnable(GL_LIGHTING);
		glEnable(GL_LIGHT0);
		glEnable(GL_COLOR_MATERIAL);
		// Looking from 4 units in front of (10, 20, 10) towards it.
		matrix_use(projection_matrix);
		matrix_set_identity();
		matrix_perspective(60.0f, 1.0f, 0.1f, 100.0f);
		matrix_use(view_matrix);
		matrix_set_identity();
		matrix_look_at(10.0, 20.5, 6.0, 10.0, 20.5, 10.0, 0.0, 1.0, 0.0);
		matrix_use(model_matrix);
		matrix_set_identity();
		matrix_upload_projection();
		matrix_upload_modelview();
	}
	void TearDown() override {
		clock_fake = -1.0f;
		gamestate = GameState{};
	}

	static Player standing(int team) {
		Player p = {};
		p.is_alive = 1;
		p.is_connected = 1;
		p.team = (uint8_t)team;
		p.tool = TOOL_GUN;
		p.position = p.eye = {10.0f, 19.5f, 10.0f};
		p.look = p.look_smooth = {0.0f, 0.0f, -1.0f};
		return p;
	}

	// The frame's pixels, bottom-up; also written to the PNG that
	// TELLURIN_DUMP_PNG names, top-down, to look at.
	static std::vector<uint8_t> read_frame(void) {
		std::vector<uint8_t> px(SIZE * SIZE * 4);
		glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		if(const char* dump = getenv("TELLURIN_DUMP_PNG")) {
			std::vector<uint8_t> flipped(px.size());
			for(int y = 0; y < SIZE; y++)
				memcpy(&flipped[y * SIZE * 4], &px[(SIZE - 1 - y) * SIZE * 4], SIZE * 4);
			lodepng::encode(dump, flipped, SIZE, SIZE);
		}
		return px;
	}

	// Pixels in the column x0 … x1 that show the colour (within a margin).
	static int pixels_of(int x0, int x1, int r, int g, int b) {
		std::vector<uint8_t> px = read_frame();
		int n = 0;
		for(int y = 0; y < SIZE; y++)
			for(int x = x0; x < x1; x++) {
				const uint8_t* c = &px[(y * SIZE + x) * 4];
				// The team colour shaded by the light: the hue decides.
				bool match = (r ? c[0] > 30 : c[0] < 20) && (g ? c[1] > 30 : c[1] < 20) && (b ? c[2] > 30 : c[2] < 20);
				n += match;
			}
		return n;
	}
	// Pixels in the column x0 … x1 of this colour shaded by the light: each
	// channel the colour's times one factor, at least 0.3.
	static int tinted(int x0, int x1, const int rgb[3]) {
		std::vector<uint8_t> px(SIZE * SIZE * 4);
		glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
		int brightest = std::max({rgb[0], rgb[1], rgb[2]});
		int n = 0;
		for(int y = 0; y < SIZE; y++)
			for(int x = x0; x < x1; x++) {
				const uint8_t* c = &px[(y * SIZE + x) * 4];
				float k = (float)std::max({c[0], c[1], c[2]}) / brightest;
				bool match = k >= 0.3f;
				for(int i = 0; i < 3; i++)
					match = match && std::fabs(c[i] - rgb[i] * k) <= 3.0f;
				n += match;
			}
		return n;
	}
	static void clear() {
		glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	}
};

// A player straight ahead shows his team's colour in the middle of the view,
// and nothing of it off to the sides; the other team's colour is nowhere.
TEST_F(PlayerDrawing, BodyShowsTheTeamColourWhereHeStands) {
	REQUIRE_GL(*context);
	const struct {
		int team;
		int rgb[3], other[3];
	} rows[] = {{0, {0, 1, 0}, {0, 0, 1}}, {1, {0, 0, 1}, {0, 1, 0}}};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.team);
		clear();
		Player p = standing(row.team);
		player_render(&p, 3);
		player_pose(&p, 3, nullptr);
		EXPECT_GT(pixels_of(SIZE / 2 - 16, SIZE / 2 + 16, row.rgb[0], row.rgb[1], row.rgb[2]), 40);
		EXPECT_EQ(pixels_of(0, SIZE / 4, row.rgb[0], row.rgb[1], row.rgb[2]), 0);
		EXPECT_EQ(pixels_of(0, SIZE, row.other[0], row.other[1], row.other[2]), 0);
		EXPECT_LT(p.screen_box[0], 0.3f);
		EXPECT_GT(p.screen_box[3], -0.3f);
	}
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// The team palette shows as soon as it is applied: the settings screen's
// Apply saves (config_save), which has every mesh built again, so both teams'
// bodies turn to the colour-blind-safe pair (times 0.75, as the models' team
// parts are) and back to the server's colours.
TEST_F(PlayerDrawing, AppliedTeamPaletteRecoloursBothTeams) {
	REQUIRE_GL(*context);
	const int colours[2][2][3] = {{{0, 165, 0}, {0, 0, 165}}, {{0, 85, 133}, {172, 119, 0}}};
	for(int palette : {0, 1, 0}) {
		settings.team_palette = palette;
		config_save();
		for(int team = 0; team < 2; team++) {
			SCOPED_TRACE(testing::Message() << "palette " << palette << ", team " << team);
			clear();
			Player p = standing(team);
			player_render(&p, 3);
			EXPECT_GT(tinted(SIZE / 2 - 16, SIZE / 2 + 16, colours[palette][team]), 40);
			EXPECT_EQ(tinted(0, SIZE, colours[palette][1 - team]), 0) << "the other team's";
			EXPECT_EQ(tinted(0, SIZE, colours[1 - palette][team]), 0) << "the other palette's";
		}
	}
	EXPECT_EQ(gamestate.team_1.green, 220) << "the server's colours stay as sent";
	settings.team_palette = 0;
}

// Odd looks and ids: each row poses a player and checks what it must not do.
struct PoseCase {
	const char* name;
	std::function<void(Player*)> setup;
	int id;
	std::function<void(const Player&, const Player&)> check; // posed, reference posed normally
};

void PrintTo(const PoseCase& c, std::ostream* os) {
	*os << c.name;
}

bool box_finite(const Player& p) {
	for(float v : p.screen_box)
		if(!std::isfinite(v))
			return false;
	return true;
}

const PoseCase pose_cases[] = {
    // Straight up there is no horizontal look to swing the legs along; the
    // ratio divided by zero.
    {"LookStraightUpWhileWalking",
     [](Player* p) {
	     p->look = p->look_smooth = {0.0f, 1.0f, 0.0f};
	     p->velocity = {0.2f, 0.0f, 0.1f};
     },
     3, [](const Player& p, const Player&) { EXPECT_TRUE(box_finite(p)); }},
    {"LookStraightDownWhileWalking",
     [](Player* p) {
	     p->look = p->look_smooth = {0.0f, -1.0f, 0.0f};
	     p->velocity = {0.2f, 0.0f, 0.1f};
     },
     3, [](const Player& p, const Player&) { EXPECT_TRUE(box_finite(p)); }},
    // A look along z has no x part: the side swing divided by zero.
    {"LookAlongZWhileStrafing",
     [](Player* p) {
	     p->velocity = {0.3f, 0.0f, 0.0f};
     },
     3, [](const Player& p, const Player&) { EXPECT_TRUE(box_finite(p)); }},
    // A server look of length 1000 scaled the head a thousand times.
    {"LongLookKeepsTheHeadSize",
     [](Player* p) {
	     p->look = {0.0f, 0.0f, -1000.0f};
     },
     3,
     [](const Player& p, const Player& ref) {
	     for(int i = 0; i < 6; i++)
		     EXPECT_NEAR(p.screen_box[i], ref.screen_box[i], 1e-4f) << i;
     }},
    // A figure of a menu has no player id: 256 is past the table.
    {"FigureWithoutAnId", [](Player*) {}, PLAYER_SLOTS,
     [](const Player& p, const Player& ref) {
	     for(int i = 0; i < 6; i++)
		     EXPECT_NEAR(p.screen_box[i], ref.screen_box[i], 1e-4f) << i;
     }},
};

class PlayerPose : public PlayerDrawing, public testing::WithParamInterface<PoseCase> {};

TEST_P(PlayerPose, StaysSane) {
	REQUIRE_GL(*context);
	const PoseCase& c = GetParam();
	Player ref = standing(0);
	clear();
	player_render(&ref, 3);
	player_pose(&ref, 3, nullptr);
	Player p = standing(0);
	c.setup(&p);
	clear();
	player_render(&p, c.id);
	player_pose(&p, c.id, nullptr);
	c.check(p, ref);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(Looks, PlayerPose, testing::ValuesIn(pose_cases),
                         [](const testing::TestParamInfo<PoseCase>& info) { return info.param.name; });

// The same posing without drawing is the hit test: a ray through the chest
// hits the torso, one past the side hits nothing; the local player in first
// person has no body to hit.
TEST_F(PlayerDrawing, RayHitsThePartItPassesThrough) {
	REQUIRE_GL(*context);
	Player p = standing(0);
	const float chest[6] = {10.0f, 20.0f, 6.0f, 0.0f, 0.0f, 1.0f};
	const float beside[6] = {12.0f, 20.0f, 6.0f, 0.0f, 0.0f, 1.0f};
	EXPECT_TRUE(player_pose(&p, 3, chest) & HIT_TORSO);
	EXPECT_EQ(player_pose(&p, 3, beside), 0);
	camera_mode = CAMERA_FIRST_PERSON;
	EXPECT_EQ(player_pose(&p, own_id, chest), 0);
	p.is_alive = 0;
	EXPECT_EQ(player_pose(&p, 3, chest), 0);
}

// The frame's target pick names the player under the crosshair: the nearest
// one the camera's line of sight meets, and nobody when it meets none. The
// player the follow camera follows is never named: the one behind him is.
TEST_F(PlayerDrawing, TheNearestPlayerOnTheLineOfSightIsTheTarget) {
	REQUIRE_GL(*context);
	camera_pos_x = 10.0f, camera_pos_y = 20.0f, camera_pos_z = 6.0f;
	camera_yaw = 0.0f, camera_pitch = 1.5707964f; // along +z
	camera_frustum_update();
	settings.render_distance = 128.0f;
	const struct {
		const char* name;
		float near_x, far_x; // the two players' x; both stand on the line at x 10
		int followed;        // camera_follow_id
		int player, part;
	} rows[] = {
	    {"both on the line", 10.0f, 10.0f, 0, 3, 0},
	    {"only the far one", 12.0f, 10.0f, 0, 5, 0},
	    {"neither", 12.0f, 8.0f, 0, -1, -1},
	    {"both, the near one followed", 10.0f, 10.0f, 3, 5, 0},
	    {"only the followed one", 10.0f, 8.0f, 3, -1, -1},
	};
	for(const auto& row : rows) {
		SCOPED_TRACE(row.name);
		camera_follow_id = row.followed;
		players[3] = standing(0);
		players[3].position.x = players[3].eye.x = row.near_x;
		players[5] = standing(1);
		players[5].position = players[5].eye = {row.far_x, 19.5f, 14.0f};
		player_pick_target();
		EXPECT_EQ(target_part, row.part);
		if(row.player >= 0) {
			EXPECT_EQ(target_player, row.player);
		}
	}
	camera_follow_id = 0;
	players_clear();
}

// A shot shows a flash at the muzzle for a moment: seen from the side, bright
// yellow-white ahead of the gun, which nothing of the player is; gone 0.06 s
// later. The local player's shots are the weapon's own, in first person.
TEST_F(PlayerDrawing, AShotFlashesAtTheMuzzleForAMoment) {
	REQUIRE_GL(*context);
	auto bright = [] {
		std::vector<uint8_t> px = read_frame();
		int n = 0;
		for(size_t i = 0; i < px.size(); i += 4)
			n += px[i] > 235 && px[i + 1] > 190 && px[i + 2] > 100;
		return n;
	};
	// Facing +x, seen from 4 units to his side.
	Player p = standing(0);
	p.look = p.look_smooth = {1.0f, 0.0f, 0.0f};
	const struct {
		const char* name;
		float since_shot; // < 0: never fired
		bool flash;
	} cases[] = {
	    {"never fired", -1.0f, false},
	    {"just fired", 0.0f, true},
	    {"fired 0.04 s ago", 0.04f, true},
	    {"fired 0.06 s ago", 0.06f, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		p.gun_shot_time = c.since_shot < 0.0f ? 0.0f : clock_fake - c.since_shot;
		clear();
		player_render(&p, 3);
		int n = bright();
		if(c.flash)
			EXPECT_GT(n, 10);
		else
			EXPECT_EQ(n, 0);
	}
	// Our own shots: the remote shot time is not ours.
	p.gun_shot_time = clock_fake;
	gun_last_shot = 0.0f;
	clear();
	player_render(&p, own_id);
	EXPECT_EQ(bright(), 0) << "own player, no shot";
	gun_last_shot = clock_fake - 0.01f;
	clear();
	player_render(&p, own_id);
	EXPECT_GT(bright(), 10) << "own player, just fired";
	gun_last_shot = 0.0f;
}

} // namespace
