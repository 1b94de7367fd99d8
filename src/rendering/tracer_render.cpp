/*
 * Draws the active tracers, each placed within its own matrix save and restore so that no
 * transform carries over to the next.
 */
#include "rendering/tracer_render.h"

#include "core/matrix.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/tracer.h"

static Kv6Model* const tracer_models[3] = {&mdl_rifle_tracer, &mdl_smg_tracer, &mdl_shotgun_tracer};

void tracer_render(void) {
	for(const Tracer& t : tracers) {
		// The type indexes tracer_models, whose last entry is 2.
		if(!t.active || t.type > 2)
			continue;
		matrix_save();
		matrix_translate(t.x, t.y, t.z);
		matrix_orient_along(t.dx, t.dy, t.dz);
		matrix_rotate(90.0f, 0.0f, 1.0f, 0.0f);
		matrix_upload_modelview();
		// Team 255: no team colours.
		kv6_render(tracer_models[t.type], 255);
		matrix_restore();
	}
}
