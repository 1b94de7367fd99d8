// Drawing the falling bodies of simulation/debris: one translucent mesh per
// body, built in the first frame it is drawn from the faces no other block
// of the body covers. Called by the frame after the players. Main thread (GL).
#pragma once

// Draws every active body where it is now; frees the meshes of bodies that
// are gone.
void debris_render(void);
// The GL context ends: every body's mesh is deleted (they are built again
// when next drawn).
void debris_render_release(void);
