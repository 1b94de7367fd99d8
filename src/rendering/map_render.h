// Map overlays drawn over the chunks: the darkened damaged blocks (world/map
// keeps the table). Called from the frame; main thread (GL) only.
#pragma once

// Darkens the damaged blocks; drops entries whose block is gone.
void map_damage_render(void);
