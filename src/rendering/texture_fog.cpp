// The fog gradient: a round ramp of the fog colour whose alpha grows with the
// distance from the centre, drawn in decal mode over the world.
#include <cmath>
#include <cstdint>

#include "rendering/displaylist.h"
#include "rendering/texture.h"

void texture_build_fog_ramp(uint32_t* pixels) {
	constexpr int size = 512;
	uint8_t* bytes = (uint8_t*)pixels;
	uint8_t red = (uint8_t)(fog_color[0] * 255.0f);
	uint8_t green = (uint8_t)(fog_color[1] * 255.0f);
	uint8_t blue = (uint8_t)(fog_color[2] * 255.0f);
	for(int j = 0; j < size; j++)
		for(int i = 0; i < size; i++) {
			float dx = (float)(i - size / 2), dy = (float)(j - size / 2);
			float d = sqrtf(dx * dx + dy * dy) / size;
			uint8_t* pixel = bytes + 4 * (j * size + i);
			pixel[0] = red;
			pixel[1] = green;
			pixel[2] = blue;
			pixel[3] = 510.0f * d < 255.0f ? (uint8_t)floorf(510.0f * d) : 255;
		}
}
