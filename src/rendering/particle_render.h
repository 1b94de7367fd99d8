// Particle drawing: every coloured cube in one draw call from arrays sized for
// the whole pool, and the cartridge cases as models. Called by the world
// drawing of the frame; main thread (GL) only.
#pragma once

#include <cstdint>

#include "simulation/particle.h"

constexpr int PARTICLE_CUBE_VERTICES = 24;
// The cubes of the last particle_render, 24 vertices each: three floats of
// position and three bytes of colour per vertex. Sized for the whole pool,
// so a frame never allocates.
extern float particle_cube_vertices[PARTICLES_MAX * PARTICLE_CUBE_VERTICES * 3];
extern uint8_t particle_cube_colors[PARTICLES_MAX * PARTICLE_CUBE_VERTICES * 3];

// Draws every live particle; returns the number of cubes drawn.
int particle_render(void);
