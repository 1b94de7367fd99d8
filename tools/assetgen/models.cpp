// The voxel models: the soldier's parts, the weapons and tools, tracers and
// cartridge cases, the intel case and the base tent. Each is a few named
// shapes on a grid; file x points to the model's left, file y forward, h up.
//
// The soldier's parts hang from one point B near the neck: the head sits on
// it, the torso hangs below it, the legs hang from the torso's bottom edge
// (B lowered by the torso's height; when crouching by 0.6 of it, and set back
// by 0.75 of it), and the arms hang 0.2 below it. With the parts at 0.1 units
// per voxel the standing figure reaches 3.1 below B and the crouching one
// 2.15, where the ground is. Tools are held 1.0 ahead of the shoulders and
// 0.34 to the right, so a gun's pivot is where its stock meets the shoulder's
// reach, with the ejection port 6 voxels (0.3) behind it.
#include "assetgen.h"

#include <cmath>
#include <cstdio>

namespace {

// Materials, 0xRRGGBB.
constexpr uint32_t SKIN = 0xd8a47c;
constexpr uint32_t SKIN_DARK = 0xb07c58;
constexpr uint32_t EYE = 0x262018;
constexpr uint32_t MOUTH = 0x8c4c3c;
constexpr uint32_t WEBBING = 0x4c4a30;
constexpr uint32_t LEATHER = 0x5c3c20;
constexpr uint32_t BRASS = 0xc8a040;
constexpr uint32_t BOOT = 0x3c2c20;
constexpr uint32_t SOLE = 0x201a16;
constexpr uint32_t GUNMETAL = 0x4c5056;
constexpr uint32_t GUNMETAL_DARK = 0x2c2e34;
constexpr uint32_t STEEL = 0x9aa0a8;
constexpr uint32_t WOOD = 0x7c4c28;
constexpr uint32_t WOOD_DARK = 0x5a361c;
constexpr uint32_t GLASS = 0x70a8d0;
constexpr uint32_t OLIVE = 0x4c5c2c;
constexpr uint32_t OLIVE_DARK = 0x34401e;
constexpr uint32_t HULL_RED = 0xb02420;
constexpr uint32_t CANVAS_TRIM = 0xd8d0b8;
constexpr uint32_t POLE = 0x6c4a2c;
constexpr uint32_t CROSS_WHITE = 0xf0f0ec;

// ---- The soldier ----

VoxelModel head(void) {
	VoxelModel m = vox_new(6, 7, 7);
	vox_box(m, 0, 0, 0, 5, 5, 4, SKIN);
	// Jaw narrower than the skull.
	vox_clear_box(m, 0, 0, 0, 0, 5, 0);
	vox_clear_box(m, 5, 0, 0, 5, 5, 0);
	// Helmet in the team colour, with a brim over the eyes.
	vox_box(m, 0, 0, 4, 5, 5, 6, TEAM);
	vox_box(m, 0, 6, 4, 5, 6, 4, TEAM);
	vox_clear_box(m, 0, 0, 6, 0, 0, 6);
	vox_clear_box(m, 5, 0, 6, 5, 0, 6);
	vox_clear_box(m, 0, 5, 6, 0, 5, 6);
	vox_clear_box(m, 5, 5, 6, 5, 5, 6);
	vox_set(m, 1, 5, 3, EYE);
	vox_set(m, 4, 5, 3, EYE);
	vox_box(m, 2, 6, 2, 3, 6, 2, SKIN_DARK); // nose
	vox_box(m, 2, 5, 1, 3, 5, 1, MOUTH);
	vox_set(m, 0, 2, 2, SKIN_DARK); // ears
	vox_set(m, 5, 2, 2, SKIN_DARK);
	vox_shade(m, 0.04f, 1);
	vox_pivot(m, 3, 3, 0.5f);
	return m;
}

// Shirt and webbing shared by both torso poses: straps over the shoulders,
// a belt with a buckle and pouches.
void torso_kit(VoxelModel& m, int front, int belt_h) {
	vox_box(m, 1, front, belt_h + 2, 1, front, m.hs - 1, WEBBING);
	vox_box(m, 6, front, belt_h + 2, 6, front, m.hs - 1, WEBBING);
	vox_box(m, 0, 0, belt_h, 7, front, belt_h + 1, LEATHER);
	vox_box(m, 3, front, belt_h, 4, front, belt_h + 1, BRASS);
}

VoxelModel torso(void) {
	VoxelModel m = vox_new(8, 5, 12);
	vox_box(m, 0, 0, 0, 7, 3, 11, TEAM);
	torso_kit(m, 3, 0);
	vox_box(m, 1, 0, 2, 1, 0, 11, WEBBING);
	vox_box(m, 6, 0, 2, 6, 0, 11, WEBBING);
	vox_box(m, 1, 4, 1, 2, 4, 3, OLIVE); // pouches
	vox_box(m, 5, 4, 1, 6, 4, 3, OLIVE);
	vox_box(m, 3, 3, 10, 4, 3, 11, SKIN); // open collar
	vox_shade(m, 0.04f, 2);
	vox_pivot(m, 4, 2, 12);
	return m;
}

// Bent forward: the shoulders stay under B, the hips sit 6 voxels lower and
// 7.5 further back, where the crouching legs are hung.
VoxelModel torso_crouch(void) {
	VoxelModel m = vox_new(8, 13, 10);
	for(int x = 0; x < 8; x++)
		vox_segment(m, (float)x, 2.5f, 4.0f, (float)x, 10.0f, 8.0f, 2.0f, TEAM);
	// Belt around the hips, webbing along the back.
	for(int x = 0; x < 8; x++)
		vox_segment(m, (float)x, 1.5f, 3.0f, (float)x, 3.5f, 2.0f, 1.2f, LEATHER);
	vox_box(m, 3, 4, 1, 4, 4, 2, BRASS);
	vox_segment(m, 1, 3, 6.5f, 1, 9.5f, 9.5f, 0.6f, WEBBING);
	vox_segment(m, 6, 3, 6.5f, 6, 9.5f, 9.5f, 0.6f, WEBBING);
	vox_box(m, 3, 11, 8, 4, 12, 9, SKIN);
	vox_shade(m, 0.04f, 3);
	vox_pivot(m, 4, 10, 10);
	return m;
}

VoxelModel arms(void) {
	VoxelModel m = vox_new(10, 12, 5);
	// Right arm (low x): from the shoulder down to the grip behind the
	// trigger, about 0.45 ahead.
	vox_segment(m, 0.5f, 0.5f, 3.2f, 1.0f, 3.0f, 1.2f, 0.9f, TEAM);
	vox_segment(m, 1.0f, 3.0f, 1.2f, 1.5f, 4.0f, 1.2f, 0.8f, TEAM);
	vox_box(m, 1, 5, 1, 2, 6, 2, SKIN);
	// Left arm: across the chest to the fore-end.
	vox_segment(m, 9.0f, 0.5f, 3.2f, 6.5f, 5.5f, 1.5f, 0.9f, TEAM);
	vox_segment(m, 6.5f, 5.5f, 1.5f, 3.0f, 9.5f, 1.8f, 0.8f, TEAM);
	vox_box(m, 1, 10, 1, 3, 11, 2, SKIN);
	vox_shade(m, 0.04f, 4);
	vox_pivot(m, 5, 0.5f, 3.5f);
	return m;
}

VoxelModel leg(void) {
	VoxelModel m = vox_new(3, 5, 19);
	vox_box(m, 0, 0, 3, 2, 3, 18, TEAM);
	vox_box(m, 0, 3, 9, 2, 3, 10, OLIVE_DARK); // knee pad
	vox_box(m, 0, 0, 0, 2, 4, 3, BOOT);
	vox_box(m, 0, 0, 0, 2, 4, 0, SOLE);
	vox_box(m, 1, 4, 2, 1, 4, 2, LEATHER); // laces
	vox_shade(m, 0.04f, 5);
	vox_pivot(m, 1.5f, 2, 19);
	return m;
}

// Thigh forward from the hip at the back, shin down to the boot.
VoxelModel leg_crouch(void) {
	VoxelModel m = vox_new(3, 12, 16);
	vox_box(m, 0, 0, 12, 2, 9, 15, TEAM);
	vox_box(m, 0, 7, 3, 2, 10, 12, TEAM);
	vox_box(m, 0, 10, 10, 2, 10, 12, OLIVE_DARK); // knee pad
	vox_box(m, 0, 6, 0, 2, 11, 3, BOOT);
	vox_box(m, 0, 6, 0, 2, 11, 0, SOLE);
	vox_box(m, 1, 11, 2, 1, 11, 2, LEATHER);
	vox_shade(m, 0.04f, 6);
	vox_pivot(m, 1.5f, 1.5f, 15.5f);
	return m;
}

// Lying on its back, head forward, feet behind.
VoxelModel dead(void) {
	VoxelModel m = vox_new(10, 37, 5);
	vox_box(m, 1, 0, 0, 3, 3, 3, BOOT);
	vox_box(m, 6, 0, 0, 8, 3, 3, BOOT);
	vox_box(m, 1, 4, 0, 3, 18, 2, TEAM);
	vox_box(m, 6, 4, 0, 8, 18, 2, TEAM);
	vox_box(m, 1, 19, 0, 8, 30, 3, TEAM);
	vox_box(m, 1, 19, 4, 8, 20, 4, LEATHER);
	vox_box(m, 4, 19, 4, 5, 20, 4, BRASS);
	vox_box(m, 2, 21, 4, 2, 30, 4, WEBBING);
	vox_box(m, 7, 21, 4, 7, 30, 4, WEBBING);
	vox_box(m, 0, 20, 0, 0, 30, 2, TEAM); // arms along the body
	vox_box(m, 9, 20, 0, 9, 30, 2, TEAM);
	vox_box(m, 0, 18, 0, 0, 19, 1, SKIN);
	vox_box(m, 9, 18, 0, 9, 19, 1, SKIN);
	vox_box(m, 2, 31, 0, 7, 36, 3, SKIN);
	vox_box(m, 2, 34, 0, 7, 36, 2, TEAM); // helmet under the head
	vox_set(m, 3, 33, 3, EYE);
	vox_set(m, 6, 33, 3, EYE);
	vox_box(m, 4, 31, 3, 5, 31, 3, MOUTH);
	vox_shade(m, 0.04f, 7);
	vox_pivot(m, 5, 18.5f, 3);
	return m;
}

// ---- Guns (0.05 per voxel), lying along file y, muzzle forward ----

VoxelModel rifle(void) {
	VoxelModel m = vox_new(3, 34, 9);
	// Stock, thick at the butt, thin at the wrist.
	vox_box(m, 0, 0, 1, 2, 4, 5, WOOD);
	vox_box(m, 0, 5, 2, 2, 8, 5, WOOD);
	vox_box(m, 0, 9, 3, 2, 10, 5, WOOD);
	vox_box(m, 0, 0, 1, 2, 0, 5, WOOD_DARK);  // butt plate
	vox_box(m, 1, 9, 1, 1, 10, 2, WOOD_DARK); // grip
	// Receiver with magazine, trigger guard and ejection port.
	vox_box(m, 0, 11, 3, 2, 17, 6, GUNMETAL);
	vox_box(m, 2, 12, 5, 2, 14, 5, GUNMETAL_DARK);
	vox_box(m, 0, 14, 0, 2, 16, 2, GUNMETAL_DARK);
	vox_box(m, 1, 11, 1, 1, 13, 1, GUNMETAL_DARK);
	vox_box(m, 1, 11, 2, 1, 11, 2, GUNMETAL_DARK);
	// Handguard and barrel with its front sight.
	vox_box(m, 0, 18, 3, 2, 25, 5, WOOD);
	vox_box(m, 1, 18, 6, 1, 33, 6, GUNMETAL);
	vox_box(m, 1, 32, 7, 1, 32, 7, GUNMETAL_DARK);
	// Scope on its rings.
	vox_box(m, 1, 12, 7, 1, 21, 8, GUNMETAL_DARK);
	vox_box(m, 0, 13, 8, 2, 20, 8, GUNMETAL_DARK);
	vox_box(m, 1, 21, 8, 1, 21, 8, GLASS);
	vox_box(m, 1, 12, 8, 1, 12, 8, GLASS);
	vox_shade(m, 0.05f, 11);
	vox_pivot(m, 1.5f, 19, 4.5f);
	return m;
}

VoxelModel smg(void) {
	VoxelModel m = vox_new(3, 27, 9);
	// Folding wire stock.
	vox_box(m, 1, 0, 2, 1, 0, 6, GUNMETAL_DARK);
	vox_box(m, 1, 0, 6, 1, 7, 6, GUNMETAL_DARK);
	vox_box(m, 1, 0, 2, 1, 7, 2, GUNMETAL_DARK);
	// Receiver, pistol grip and the long magazine ahead of it.
	vox_box(m, 0, 7, 3, 2, 17, 6, GUNMETAL);
	vox_box(m, 2, 11, 5, 2, 13, 5, GUNMETAL_DARK);
	vox_box(m, 0, 9, 0, 2, 10, 2, GUNMETAL_DARK);
	vox_box(m, 1, 13, 0, 1, 14, 2, STEEL);
	vox_box(m, 0, 13, 0, 2, 14, 0, STEEL);
	vox_box(m, 1, 11, 2, 1, 12, 2, GUNMETAL_DARK);
	// Perforated barrel shroud.
	vox_box(m, 0, 18, 4, 2, 23, 6, GUNMETAL);
	for(int y = 18; y <= 23; y += 2) {
		vox_set(m, 0, y, 5, GUNMETAL_DARK);
		vox_set(m, 2, y, 5, GUNMETAL_DARK);
	}
	vox_box(m, 1, 24, 5, 1, 26, 5, GUNMETAL_DARK);
	vox_box(m, 1, 9, 7, 1, 10, 7, GUNMETAL_DARK); // rear sight
	vox_box(m, 1, 22, 7, 1, 22, 7, GUNMETAL_DARK);
	vox_shade(m, 0.05f, 12);
	vox_pivot(m, 1.5f, 18, 4.5f);
	return m;
}

VoxelModel shotgun(void) {
	VoxelModel m = vox_new(3, 36, 8);
	vox_box(m, 0, 0, 0, 2, 5, 4, WOOD);
	vox_box(m, 0, 6, 1, 2, 10, 4, WOOD);
	vox_box(m, 0, 0, 0, 2, 0, 4, WOOD_DARK);
	vox_box(m, 1, 9, 0, 1, 10, 1, WOOD_DARK);
	vox_box(m, 0, 11, 2, 2, 17, 5, GUNMETAL);
	vox_box(m, 2, 13, 4, 2, 15, 4, GUNMETAL_DARK);
	vox_box(m, 1, 12, 1, 1, 14, 1, GUNMETAL_DARK);
	// Barrel over the magazine tube, and the pump around the tube.
	vox_box(m, 1, 18, 4, 1, 35, 5, GUNMETAL);
	vox_box(m, 1, 18, 3, 1, 31, 3, GUNMETAL_DARK);
	vox_box(m, 0, 21, 2, 2, 27, 3, WOOD);
	for(int y = 22; y <= 26; y += 2)
		vox_box(m, 0, y, 2, 2, y, 2, WOOD_DARK);
	vox_set(m, 1, 35, 6, BRASS); // bead sight
	vox_shade(m, 0.05f, 13);
	vox_pivot(m, 1.5f, 20, 4);
	return m;
}

VoxelModel spade(void) {
	VoxelModel m = vox_new(5, 31, 7);
	// D grip, shaft and the pointed blade with its socket.
	vox_box(m, 0, 0, 3, 4, 0, 3, WOOD_DARK);
	vox_box(m, 0, 0, 3, 0, 3, 3, WOOD_DARK);
	vox_box(m, 4, 0, 3, 4, 3, 3, WOOD_DARK);
	vox_box(m, 1, 3, 3, 3, 3, 3, WOOD_DARK);
	vox_box(m, 2, 4, 3, 2, 20, 3, WOOD);
	vox_box(m, 1, 19, 2, 3, 21, 4, STEEL);
	vox_box(m, 0, 22, 3, 4, 28, 3, STEEL);
	vox_box(m, 1, 29, 3, 3, 29, 3, STEEL);
	vox_box(m, 2, 30, 3, 2, 30, 3, STEEL);
	vox_box(m, 2, 22, 2, 2, 26, 2, GUNMETAL); // ridge under the blade
	vox_shade(m, 0.05f, 14);
	vox_pivot(m, 2.5f, 8, 3);
	return m;
}

// Stored at the default block grey (111): the client scales it by the
// player's colour relative to that grey.
VoxelModel block(void) {
	VoxelModel m = vox_new(8, 8, 8);
	vox_box(m, 0, 0, 0, 7, 7, 7, 0x6f6f6f);
	vox_shade(m, 0.03f, 15);
	return m;
}

VoxelModel grenade(void) {
	VoxelModel m = vox_new(7, 7, 10);
	vox_ellipsoid(m, 3.5f, 3.5f, 3.8f, 3.0f, 3.0f, 3.8f, OLIVE);
	// Grooves of the fragmentation body.
	for(int x = 0; x < 7; x++)
		for(int y = 0; y < 7; y++)
			for(int h = 0; h < 8; h++)
				if(vox_get(m, x, y, h) != EMPTY && (h % 3 == 0 || (x + y) % 4 == 0))
					vox_set(m, x, y, h, OLIVE_DARK);
	vox_cylinder_h(m, 3.5f, 3.5f, 1.3f, 7, 8, GUNMETAL);
	vox_box(m, 3, 4, 3, 3, 5, 8, STEEL); // lever down the side
	vox_box(m, 3, 5, 3, 3, 5, 7, STEEL);
	vox_box(m, 1, 3, 9, 2, 3, 9, BRASS); // pin ring
	vox_box(m, 1, 3, 8, 1, 3, 8, BRASS);
	vox_shade(m, 0.05f, 16);
	vox_pivot(m, 3.5f, 3.5f, 4.5f);
	return m;
}

// ---- Tracers: glowing streaks along file y, hottest at the front ----

VoxelModel streak(int length, int width, uint32_t tail, uint32_t head) {
	VoxelModel m = vox_new(width, length, width);
	for(int y = 0; y < length; y++) {
		float t = (float)y / (length - 1);
		int r = (int)((tail >> 16 & 255) * (1 - t) + (head >> 16 & 255) * t);
		int g = (int)((tail >> 8 & 255) * (1 - t) + (head >> 8 & 255) * t);
		int b = (int)((tail & 255) * (1 - t) + (head & 255) * t);
		vox_box(m, 0, y, 0, width - 1, y, width - 1, (uint32_t)(r << 16 | g << 8 | b));
	}
	return m;
}

VoxelModel rifle_tracer(void) {
	return streak(24, 2, 0xc06010, 0xfff8c0);
}
VoxelModel smg_tracer(void) {
	return streak(16, 2, 0xc05010, 0xffe890);
}
VoxelModel shotgun_tracer(void) {
	return streak(8, 2, 0xb04010, 0xffd070);
}

// ---- Cartridge cases (0.0125 per voxel), base at y 0 ----

VoxelModel casing(int length, float radius, int neck, uint32_t body, uint32_t head) {
	int d = (int)std::ceil(radius * 2);
	VoxelModel m = vox_new(d, length, d);
	float c = d * 0.5f;
	vox_cylinder_y(m, c, c, radius, 0, length - neck - 1, body);
	if(neck)
		vox_cylinder_y(m, c, c, radius * 0.6f, length - neck, length - 1, body);
	vox_cylinder_y(m, c, c, radius, 0, 1, head);
	vox_cylinder_y(m, c, c, radius * 0.35f, 0, 0, STEEL); // primer
	vox_shade(m, 0.04f, (uint32_t)length);
	return m;
}

VoxelModel rifle_casing(void) {
	return casing(18, 2.5f, 4, BRASS, 0xa88030);
}
VoxelModel smg_casing(void) {
	return casing(10, 2.5f, 0, BRASS, 0xa88030);
}
VoxelModel shotgun_casing(void) {
	VoxelModel m = casing(20, 3.5f, 0, HULL_RED, BRASS);
	vox_cylinder_y(m, 3.5f, 3.5f, 3.5f, 2, 4, BRASS);
	vox_cylinder_y(m, 3.5f, 3.5f, 0.35f * 3.5f, 0, 0, STEEL);
	return m;
}

// ---- Game-mode objects, standing on their bottom centre ----

VoxelModel intel(void) {
	VoxelModel m = vox_new(6, 3, 5);
	vox_box(m, 0, 0, 0, 5, 2, 3, TEAM);
	vox_box(m, 2, 1, 4, 3, 1, 4, LEATHER); // handle
	vox_set(m, 1, 2, 3, STEEL);            // latches
	vox_set(m, 4, 2, 3, STEEL);
	vox_box(m, 0, 0, 0, 0, 2, 0, STEEL); // corner guards
	vox_box(m, 5, 0, 0, 5, 2, 0, STEEL);
	vox_pivot(m, 3, 1.5f, 0);
	return m;
}

// A ridge tent in the team colour with a white cross on each roof side and
// an open dark doorway at the front.
VoxelModel tent(void) {
	VoxelModel m = vox_new(11, 10, 8);
	for(int h = 0; h < 7; h++) {
		int half = 5 - (h * 5) / 6;
		for(int y = 1; y <= 8; y++) {
			vox_set(m, 5 - half, y, h, TEAM);
			vox_set(m, 5 + half, y, h, TEAM);
			if(h > 0) {
				vox_set(m, 5 - half + 1, y, h, TEAM);
				vox_set(m, 5 + half - 1, y, h, TEAM);
			}
		}
	}
	// Back wall closed, front wall open in the middle.
	for(int h = 0; h < 7; h++) {
		int half = 5 - (h * 5) / 6;
		for(int x = 5 - half; x <= 5 + half; x++) {
			vox_set(m, x, 1, h, TEAM);
			if(std::abs(x - 5) > 1 || h > 3)
				vox_set(m, x, 8, h, TEAM);
		}
	}
	vox_box(m, 5, 0, 0, 5, 0, 7, POLE);
	vox_box(m, 5, 9, 0, 5, 9, 7, POLE);
	vox_box(m, 5, 0, 7, 5, 9, 7, POLE);
	vox_box(m, 0, 0, 0, 0, 0, 0, POLE); // pegs
	vox_box(m, 10, 0, 0, 10, 0, 0, POLE);
	vox_box(m, 0, 9, 0, 0, 9, 0, POLE);
	vox_box(m, 10, 9, 0, 10, 9, 0, POLE);
	for(int side = 0; side < 2; side++) {
		int x = side ? 8 : 2;
		vox_box(m, x, 4, 3, x, 5, 3, CROSS_WHITE);
		vox_box(m, x, 3, 3, x, 6, 3, CROSS_WHITE);
		int x2 = side ? 7 : 3;
		vox_box(m, x2, 4, 4, x2, 5, 4, CROSS_WHITE);
		vox_box(m, side ? 9 : 1, 4, 2, side ? 9 : 1, 5, 2, CROSS_WHITE);
	}
	vox_box(m, 0, 1, 0, 10, 8, 0, CANVAS_TRIM);
	vox_clear_box(m, 1, 2, 0, 9, 7, 0);
	vox_shade(m, 0.04f, 17);
	vox_pivot(m, 5.5f, 5, 0);
	return m;
}

} // namespace

const ModelEntry model_table[] = {
    {"playerdead.kv6", 0.1f, dead},
    {"playerhead.kv6", 0.1f, head},
    {"playertorso.kv6", 0.1f, torso},
    {"playertorsoc.kv6", 0.1f, torso_crouch},
    {"playerarms.kv6", 0.1f, arms},
    {"playerleg.kv6", 0.1f, leg},
    {"playerlegc.kv6", 0.1f, leg_crouch},
    {"intel.kv6", 0.2f, intel},
    {"cp.kv6", 0.278f, tent},
    {"semi.kv6", 0.05f, rifle},
    {"smg.kv6", 0.05f, smg},
    {"shotgun.kv6", 0.05f, shotgun},
    {"spade.kv6", 0.05f, spade},
    {"block.kv6", 0.05f, block},
    {"grenade.kv6", 0.05f, grenade},
    {"semitracer.kv6", 0.05f, rifle_tracer},
    {"smgtracer.kv6", 0.05f, smg_tracer},
    {"shotguntracer.kv6", 0.05f, shotgun_tracer},
    {"semicasing.kv6", 0.0125f, rifle_casing},
    {"smgcasing.kv6", 0.0125f, smg_casing},
    {"shotguncasing.kv6", 0.0125f, shotgun_casing},
};
const int model_count = sizeof(model_table) / sizeof(model_table[0]);

bool models_write(const std::string& dir) {
	for(int i = 0; i < model_count; i++) {
		std::vector<uint8_t> data = vox_encode_kv6(model_table[i].build());
		if(!write_file(dir + "/kv6/" + model_table[i].file, data.data(), data.size()))
			return false;
	}
	return true;
}
