// Camera: the view's position and angles, the four camera modes, and the
// view frustum used to cull chunks and models. Main thread only.
#pragma once

// --- View frustum (camera_frustum.cpp) ---
