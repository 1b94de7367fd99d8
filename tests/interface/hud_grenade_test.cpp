// The grenade in hand: the pin, the throw with what is left of the fuse, and
// the grenade going off in the hand, on a fake clock with the packets sent
// recorded.
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "app/main.h"
#include "interface/hud.h"
#include "network/network.h"
#include "network/network_fixture.h"
#include "platform/window.h"
#include "simulation/camera.h"
#include "simulation/grenade.h"
#include "simulation/player.h"

namespace {

std::vector<std::vector<uint8_t>> sent;

struct GrenadeInHand : testing::Test {
	Player* p = nullptr;
	void SetUp() override {
		network_test_reset();
		own_id = 4;
		p = &players[own_id];
		p->is_connected = p->is_alive = 1;
		p->tool = TOOL_GRENADE;
		p->block_time = -10.0f;
		p->position = {100.0f, 30.0f, 200.0f};
		p->look = {1.0f, 0.0f, 0.0f};
		p->velocity = {0.0f, 0.0f, 0.5f};
		own_grenades = 3;
		camera_mode = CAMERA_FIRST_PERSON;
		hud_grenade_pin = false;
		clock_fake = 100.0f;
		network_connected = 1;
		sent.clear();
		network_on_send = [](const uint8_t* packet, int length) { sent.emplace_back(packet, packet + length); };
	}
	void TearDown() override {
		network_on_send = nullptr;
		network_connected = 0;
		clock_fake = -1.0f;
		main_reset_map();
	}
	// The left button as the screen gets it; the held state the camera
	// turns into BUTTON_PRIMARY.
	void press() {
		hud_play_mouse_click(MOUSE_LEFT, INPUT_PRESS, 0);
		p->buttons |= BUTTON_PRIMARY;
	}
	void release() {
		hud_play_mouse_click(MOUSE_LEFT, INPUT_RELEASE, 0);
		p->buttons &= ~BUTTON_PRIMARY;
	}
	static int live() {
		int n = 0;
		for(const Grenade& g : grenades)
			n += g.active;
		return n;
	}
	static float sent_fuse(size_t i) {
		float f;
		memcpy(&f, sent[i].data() + 2, 4);
		return f;
	}
};

// Held 2.5 s then released: thrown with 0.5 s left along the look plus the
// player's own velocity, sent once and started here once.
TEST_F(GrenadeInHand, ReleaseThrowsWithTheRestOfTheFuse) {
	press();
	clock_fake += 2.5f;
	hud_grenade_in_hand();
	release();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(sent[0][0], PacketGrenade::id);
	EXPECT_NEAR(sent_fuse(0), 0.5f, 1e-4f);
	EXPECT_EQ(own_grenades, 2);
	ASSERT_EQ(live(), 1);
	EXPECT_EQ(grenades[0].owner, own_id);
	EXPECT_NEAR(grenades[0].fuse_length, 0.5f, 1e-4f);
	EXPECT_FLOAT_EQ(grenades[0].velocity[0], 1.0f);
	EXPECT_FLOAT_EQ(grenades[0].velocity[2], 0.5f);
	EXPECT_FLOAT_EQ(p->block_time, clock_fake);
}

// Held past the fuse: it goes off at the feet with fuse 0 and no speed, and
// the release afterwards throws nothing. It used to throw another grenade
// without a pin pulled.
TEST_F(GrenadeInHand, GoneOffInTheHandTheReleaseThrowsNothing) {
	press();
	clock_fake += 3.2f;
	hud_grenade_in_hand();
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_FLOAT_EQ(sent_fuse(0), 0.0f);
	EXPECT_EQ(own_grenades, 2);
	ASSERT_EQ(live(), 1);
	EXPECT_FLOAT_EQ(grenades[0].velocity[0], 0.0f);
	EXPECT_FLOAT_EQ(grenades[0].pos[1], 30.0f);
	clock_fake += 0.5f;
	hud_grenade_in_hand();
	release();
	EXPECT_EQ(sent.size(), 1u);
	EXPECT_EQ(own_grenades, 2);
	EXPECT_EQ(live(), 1);
}

// A pin is only pulled with a grenade in hand and some left: a release
// without one throws nothing, and nothing goes off in the hand.
TEST_F(GrenadeInHand, WithoutAPulledPinNothingIsThrown) {
	own_grenades = 0;
	press();
	own_grenades = 1;
	clock_fake += 4.0f;
	hud_grenade_in_hand();
	release();
	EXPECT_TRUE(sent.empty());
	EXPECT_EQ(live(), 0);
	EXPECT_EQ(own_grenades, 1);
}

// The server's echo of the thrower's own grenade is not started a second
// time; anyone else's is.
TEST_F(GrenadeInHand, EchoOfTheOwnGrenadeIsNotSpawnedAgain) {
	press();
	clock_fake += 1.0f;
	release();
	ASSERT_EQ(live(), 1);
	uint8_t echo[30];
	memcpy(echo, sent[0].data(), 30);
	network_dispatch(echo, sizeof(echo));
	EXPECT_EQ(live(), 1);
	echo[1] = 9;
	network_dispatch(echo, sizeof(echo));
	EXPECT_EQ(live(), 2);
	EXPECT_EQ(grenades[1].owner, 9);
	EXPECT_FLOAT_EQ(grenades[1].pos[0], 100.0f);
	EXPECT_FLOAT_EQ(grenades[1].pos[1], 30.0f);
	EXPECT_FLOAT_EQ(grenades[1].pos[2], 200.0f);
}

} // namespace
