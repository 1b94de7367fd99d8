// Flashes and smoke: the muzzle flash drawn at a gun's tip for
// FLASH_MUZZLE_SECONDS after each shot (by the player drawing, in the gun's
// own frame), and the blasts' flash and smoke puffs as sprites facing the
// camera (after the rest of the world, which they only tint). Main thread
// (GL) only.
#pragma once

constexpr float FLASH_MUZZLE_SECONDS = 0.05f;

// Whether a gun that last fired at shot (clock_now seconds; 0 never) shows
// its flash at now.
bool flash_muzzle_due(float shot, float now);
// The muzzle flash in the current model_matrix, whose z axis runs along the
// barrel, at the muzzle (x, y, z) of that frame.
void flash_render_muzzle(float x, float y, float z);
// Every blast's flash and smoke, with the view the frame set.
void flash_render_blasts(void);
