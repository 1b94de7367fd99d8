// Particle drawing: every coloured cube in one draw call from arrays sized for
// the whole pool, and the cartridge cases as models. Called by the world
// drawing of the frame; main thread (GL) only.
#pragma once

// Draws every live particle; returns the number of cubes drawn.
int particle_render(void);
