// The block tool's outline: a wire cube at the placement cell, or the
// dragged block line, white where the blocks left cover it and red beyond.
// Called by the frame after the world; main thread (GL) only.
#pragma once

// drag and drag_start: the in-game input's block-line drag.
void tool_outline_render(bool drag, const int drag_start[3]);
