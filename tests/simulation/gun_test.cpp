#include "simulation/gun.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

#include "simulation/weapon_fixture.h"

namespace {

class Guns : public WeaponFixture {};

TEST_F(Guns, HeldTriggerFiresAtTheGunsDelayWhileTheMagazineLasts) {
	const struct {
		const char* name;
		int gun;
		float seconds;
		int shots;
		int left;
	} cases[] = {
	    // Shots at 0.01, then every delay after it.
	    {"rifle", GUN_RIFLE, 2.0f, 4, 6},
	    {"submachine gun", GUN_SMG, 1.0f, 10, 20},
	    {"submachine gun empties its 30 in about 3 s", GUN_SMG, 3.5f, 30, 0},
	    {"shotgun", GUN_SHOTGUN, 2.5f, 3, 3},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		arm(c.gun);
		self->buttons = BUTTON_PRIMARY;
		EXPECT_EQ(hold(c.seconds), c.shots);
		EXPECT_EQ(own_ammo, c.left);
		// Each shot tells the server where it looked.
		EXPECT_EQ(sent("shot"), c.shots * (c.gun == GUN_SHOTGUN ? 8 : 1));
		// Every bullet leaves a tracer; every shot a cartridge case.
		EXPECT_EQ(tracer_count(), std::min(c.shots * (c.gun == GUN_SHOTGUN ? 8 : 1), TRACERS_MAX));
	}
}

TEST_F(Guns, NoShotWhileLoweredInAMenuOrWithoutTheTrigger) {
	self->buttons = BUTTON_PRIMARY;
	// The tool was lowered just now: the first shot comes 0.5 s later.
	self->sprint_time = clock_fake;
	EXPECT_EQ(hold(0.49f), 0);
	EXPECT_EQ(hold(0.02f), 1);
	EXPECT_EQ(hold(1.0f, true), 0); // the team or weapon menu is open
	self->buttons = 0;
	EXPECT_EQ(hold(1.0f), 0);
	self->buttons = BUTTON_PRIMARY;
	self->tool = TOOL_SPADE;
	EXPECT_EQ(hold(1.0f), 0);
	// An unknown gun has no magazine and never fires.
	self->tool = TOOL_GUN;
	arm(7);
	EXPECT_EQ(own_ammo, 0);
	EXPECT_EQ(hold(1.0f), 0);
}

TEST_F(Guns, MagazineReloadAddsWhatTheReserveAllowsAfterTwoAndAHalfSeconds) {
	const struct {
		const char* name;
		int gun, magazine, reserve;
		bool starts;
		int magazine_after, reserve_after;
	} cases[] = {
	    {"rifle, short reserve", GUN_RIFLE, 7, 2, true, 9, 0},
	    {"rifle, plenty", GUN_RIFLE, 3, 50, true, 10, 43},
	    {"rifle, full magazine", GUN_RIFLE, 10, 50, false, 10, 50},
	    {"rifle, empty reserve", GUN_RIFLE, 0, 0, false, 0, 0},
	    {"submachine gun, empty magazine", GUN_SMG, 0, 120, true, 30, 90},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		arm(c.gun);
		own_ammo = (unsigned char)c.magazine;
		own_ammo_reserve = (unsigned char)c.reserve;
		gun_reload_start();
		EXPECT_EQ(gun_is_reloading(), c.starts);
		ASSERT_EQ(sent("reload"), c.starts ? 1 : 0);
		if(!c.starts)
			continue;
		// The server hears the counts before the reload.
		EXPECT_EQ(sent_packets[0].a, c.magazine);
		EXPECT_EQ(sounds_of(gun_reload_sound(c.gun)), 1);
		gun_reload_start(); // a second press changes nothing
		EXPECT_EQ(sent("reload"), 1);
		hold(2.49f);
		EXPECT_TRUE(gun_is_reloading());
		EXPECT_EQ(own_ammo, c.magazine);
		hold(0.02f);
		EXPECT_FALSE(gun_is_reloading());
		EXPECT_EQ(own_ammo, c.magazine_after);
		EXPECT_EQ(own_ammo_reserve, c.reserve_after);
	}
}

TEST_F(Guns, ReloadLowersTheGunUntilHalfASecondAfterItEnds) {
	own_ammo = 5;
	self->buttons = BUTTON_PRIMARY;
	gun_last_shot = clock_fake;
	gun_reload_start();
	EXPECT_EQ(hold(2.5f), 0); // no shot while reloading
	EXPECT_EQ(own_ammo, 10);
	EXPECT_TRUE(self->raising);
	EXPECT_EQ(hold(0.48f), 0);
	EXPECT_EQ(hold(0.04f), 1);
}

TEST_F(Guns, ShotgunLoadsShellByShell) {
	const struct {
		const char* name;
		int magazine, reserve;
		float seconds; // until the reload ends
		int magazine_after, reserve_after;
		int shell_sounds; // one per shell that does not end the reload
	} cases[] = {
	    {"three shells to go", 3, 10, 1.5f, 6, 7, 2},
	    {"one shell left in reserve", 3, 1, 0.5f, 4, 0, 0},
	    {"five in the magazine", 5, 10, 0.5f, 6, 9, 0},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		arm(GUN_SHOTGUN);
		own_ammo = (unsigned char)c.magazine;
		own_ammo_reserve = (unsigned char)c.reserve;
		gun_reload_start();
		ASSERT_TRUE(gun_is_reloading());
		weapon_sounds.clear();
		hold(c.seconds - 0.02f);
		EXPECT_TRUE(gun_is_reloading());
		hold(0.04f);
		EXPECT_FALSE(gun_is_reloading());
		EXPECT_EQ(own_ammo, c.magazine_after);
		EXPECT_EQ(own_ammo_reserve, c.reserve_after);
		EXPECT_EQ(sounds_of(&sound_shotgun_reload), c.shell_sounds);
		EXPECT_EQ(sounds_of(&sound_shotgun_cock), 1);
		hold(2.0f);
		EXPECT_EQ(own_ammo, c.magazine_after);
	}
}

// The server may set the reserve to 0 in the middle of a shotgun reload;
// taking the next shell wrapped the reserve round to 255.
TEST_F(Guns, ShotgunReloadEndsWhenTheServerEmptiesTheReserve) {
	arm(GUN_SHOTGUN);
	own_ammo = 2;
	own_ammo_reserve = 10;
	gun_reload_start();
	hold(0.51f);
	ASSERT_EQ(own_ammo, 3);
	own_ammo_reserve = 0; // the server's count arrives
	weapon_sounds.clear();
	hold(0.5f);
	EXPECT_FALSE(gun_is_reloading());
	EXPECT_EQ(own_ammo_reserve, 0);
	EXPECT_EQ(own_ammo, 3);
	EXPECT_EQ(sounds_of(&sound_shotgun_cock), 1);
	hold(2.0f);
	EXPECT_EQ(own_ammo_reserve, 0);
}

TEST_F(Guns, PrimaryButtonCancelsOnlyAShotgunReload) {
	const struct {
		const char* name;
		int gun;
		bool cancelled;
	} cases[] = {
	    {"shotgun", GUN_SHOTGUN, true},
	    {"rifle", GUN_RIFLE, false},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		SetUp();
		arm(c.gun);
		own_ammo = 2;
		gun_reload_start();
		hold(0.1f);
		ASSERT_TRUE(self->raising);
		gun_reload_cancel();
		EXPECT_EQ(gun_is_reloading(), !c.cancelled);
		if(!c.cancelled)
			continue;
		EXPECT_FALSE(self->raising);
		EXPECT_EQ(self->sprint_time, 0.0f);
		EXPECT_EQ(self->block_time, 0.0f);
		// Ready to fire at once.
		self->buttons = BUTTON_PRIMARY;
		EXPECT_EQ(hold(0.01f), 1);
		EXPECT_EQ(own_ammo, 1);
	}
}

TEST_F(Guns, ScatterStaysWithinTheGunsSpread) {
	const struct {
		const char* name;
		int gun;
		unsigned char buttons, keys;
		float spread; // largest change per component
	} cases[] = {
	    {"rifle", GUN_RIFLE, 0, 0, 0.012f},
	    {"rifle, aiming", GUN_RIFLE, BUTTON_SECONDARY, 0, 0.006f},
	    {"rifle, crouching", GUN_RIFLE, 0, KEY_CROUCH, 0.006f},
	    {"rifle, aiming and crouching", GUN_RIFLE, BUTTON_SECONDARY, KEY_CROUCH, 0.003f},
	    {"submachine gun", GUN_SMG, 0, 0, 0.024f},
	    {"shotgun", GUN_SHOTGUN, 0, 0, 0.048f},
	    {"shotgun, crouching does not help", GUN_SHOTGUN, 0, KEY_CROUCH, 0.048f},
	    {"unknown gun", 9, 0, 0, 0.0f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		Player p = {};
		p.gun = (unsigned char)c.gun;
		p.buttons = c.buttons;
		p.keys = c.keys;
		float largest = 0.0f;
		for(int i = 0; i < 5000; i++) {
			float d[3] = {0.0f, 0.0f, 1.0f};
			gun_scatter(&p, d);
			largest = fmaxf(largest, fmaxf(fabsf(d[0]), fmaxf(fabsf(d[1]), fabsf(d[2] - 1.0f))));
		}
		EXPECT_LE(largest, c.spread * 1.0001f);
		EXPECT_GE(largest, c.spread * 0.8f);
	}
}

TEST_F(Guns, ViewKickDependsOnMovementAimAndStance) {
	const struct {
		const char* name;
		unsigned char keys, buttons;
		bool airborne;
		float kick;
	} cases[] = {
	    {"standing", 0, 0, false, 0.05f},
	    {"walking", KEY_FORWARD, 0, false, 0.1f},
	    {"walking while aiming", KEY_LEFT, BUTTON_SECONDARY, false, 0.05f},
	    {"jumping", 0, 0, true, 0.1f},
	    {"running and jumping", KEY_BACKWARD, 0, true, 0.2f},
	    {"crouching", KEY_CROUCH, 0, false, 0.025f},
	};
	for(const auto& c : cases) {
		SCOPED_TRACE(c.name);
		self->keys = c.keys;
		self->buttons = c.buttons;
		self->airborne = c.airborne;
		camera_pitch = 1.5f;
		gun_fire();
		EXPECT_NEAR(1.5f - camera_pitch, c.kick, 1e-5f);
	}
}

TEST_F(Guns, ShotsDamageBlocksAndHitPlayers) {
	for(int x = 98; x < 104; x++)
		for(int y = 18; y < 24; y++)
			block(x, y, 110);
	// Two rifle bullets break a block; the first only throws chips off it.
	gun_fire();
	EXPECT_EQ(sent("block"), 0);
	EXPECT_GT(particle_count(), 1); // chips and the case
	gun_fire();
	ASSERT_EQ(sent("block"), 1);
	EXPECT_EQ(sent_packets.back().a, 1); // destroy
	EXPECT_EQ(sent_packets.back().d, 110);

	// A player in front of the wall takes the next shot, in the head.
	Player* victim = spawn(5, 100.5f, 20.1f, 105.5f);
	victim->look = victim->look_smooth = {0.0f, 0.0f, -1.0f};
	sent_packets.clear();
	weapon_sounds.clear();
	gun_fire();
	ASSERT_EQ(sent("hit"), 1);
	EXPECT_EQ(sent_packets.back().a, 5);
	EXPECT_EQ(sent_packets.back().b, 1); // the head
	EXPECT_EQ(sounds_of(&sound_spade_whack), 1);
	EXPECT_EQ(sent("block"), 0);
}

} // namespace
