#include "rendering/grenade_render.h"

#include <cmath>

#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "simulation/grenade.h"

// Below this speed on any axis a grenade rolls or lies still: no spin.
constexpr float GRENADE_SPIN_SPEED = 0.05f;
constexpr float GRENADE_SPIN_RATE = 720.0f; // degrees per second

void grenade_render(void) {
	const Kv6Model& m = mdl_grenade;
	float now = clock_now();
	for(const Grenade& g : grenades) {
		if(!g.active)
			continue;
		matrix_save();
		matrix_translate(g.pos[0], g.pos[1] + (2.0f * m.zsiz + m.zpiv) * m.scale, g.pos[2]);
		const float* v = g.velocity;
		if(fabsf(v[0]) > GRENADE_SPIN_SPEED && fabsf(v[1]) > GRENADE_SPIN_SPEED && fabsf(v[2]) > GRENADE_SPIN_SPEED)
			matrix_rotate(-GRENADE_SPIN_RATE * now, -v[2], 0.0f, v[0]);
		matrix_upload_modelview();
		kv6_render(&mdl_grenade, 0);
		matrix_restore();
	}
}
