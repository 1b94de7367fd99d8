// Textures: PNG pictures, the colour palette, the minimap and fog textures,
// and the 2D drawing calls. Main thread only (GL).
#pragma once

// --- Fog gradient (texture_fog.cpp) ---
