// Drawing the grenades of simulation/grenade: each active one as the grenade
// model, spinning while it flies. Called by the frame after the world.
// Main thread (GL).
#pragma once

void grenade_render(void);
