// Textures: PNG pictures, the colour palette, the minimap and fog textures,
// and the 2D drawing calls. Main thread only (GL).
#pragma once

// --- Fog gradient (texture_fog.cpp) ---
#include <cstdint>

// Fills 512 x 512 RGBA pixels with the fog gradient of the current fog_color:
// transparent at the centre, opaque fog colour from 256 pixels out.
void texture_build_fog_ramp(uint32_t* pixels);
