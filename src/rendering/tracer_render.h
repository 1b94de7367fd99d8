// Tracer drawing: each tracer's bullet model pointed along its flight. Called
// by the world drawing of the frame; main thread (GL) only.
#pragma once

void tracer_render(void);
