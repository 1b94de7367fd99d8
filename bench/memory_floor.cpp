// The floor child of bench_memory (needs an X server, e.g. Xvfb): the least a
// client in a game on a map holds on this driver, whatever else it does. The
// client's own window (its default size), the map store with the map decoded
// into it, every chunk meshed by the client's workers and uploaded in the
// client's vertex format, the world drawn each frame from the camera the
// client has on joining (the overview) with the same fog, and a sound device
// with its context open. Nothing else: no textures but the fog, no models,
// fonts, screens, sounds, network or HTTP. It draws at 60 frames per second
// until it is ended; bench_memory reads its resident size as it reads the
// client's.
// Usage: bench_memory_floor map.vxl
#include <AL/alc.h>
#include <GL/glew.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/main.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "platform/window.h"
#include "rendering/chunk_render.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/chunk.h"
#include "world/map.h"

// The world part of the client's frame: the hand-out, the projection, the
// overview camera, the fog and the chunks.
static void world_frame(void) {
	chunk_collect_finished();
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_current_fov(), (float)settings.window_width / (float)settings.window_height, 0.1f,
	                   settings.render_distance + 64.0f + 128.0f);
	matrix_use(view_matrix);
	matrix_set_identity();
	camera_view_update(0.0f, false);
	matrix_use(model_matrix);
	matrix_set_identity();
	camera_frustum_update();

	glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
	glEnable(GL_DEPTH_TEST);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	matrix_upload_projection();
	matrix_upload_modelview();
	displaylist_fog_enable();
	glShadeModel(GL_FLAT);
	chunk_render();
	displaylist_fog_disable();
	window_swap();
	window_poll_events();
}

int main(int argc, char** argv) {
	if(argc != 2) {
		fprintf(stderr, "usage: bench_memory_floor map.vxl\n");
		return 2;
	}
	// As the client.
	memory_policy();
	log_set_level(LOG_ERROR);
	settings_defaults(&settings);
	window_init();
	glewExperimental = GL_TRUE;
	glewInit();
	main_gl_state();
	displaylist_init();
	texture_fog_ramp_update();

	ALCdevice* device = alcOpenDevice(nullptr);
	ALCcontext* context = device ? alcCreateContext(device, nullptr) : nullptr;
	if(!context || !alcMakeContextCurrent(context)) {
		fprintf(stderr, "bench_memory_floor: no sound device\n");
		return 1;
	}

	map_alloc();
	size_t length = 0;
	if(!file_readable(argv[1])) {
		fprintf(stderr, "bench_memory_floor: cannot read %s\n", argv[1]);
		return 1;
	}
	uint8_t* image = (uint8_t*)file_load(argv[1], &length);
	vxl_decode(image, length, map_voxels);
	free(image);

	camera_mode = CAMERA_OVERVIEW;
	chunk_init();
	chunk_mark_all();
	for(;;) {
		auto start = std::chrono::steady_clock::now();
		world_frame();
		std::this_thread::sleep_until(start + std::chrono::microseconds(1000000 / 60));
	}
}
