// What the window benchmarks share (they need an X server, e.g. Xvfb): a
// 1280 x 720 window with the client's GL state, the fog texture, and the world
// part of the client's frame (uploads, matrices, fog, chunks) from the camera
// as it stands. Main thread only.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

#include "app/main.h"
#include "core/config.h"
#include "core/matrix.h"
#include "rendering/chunk_render.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/chunk.h"
#include "world/map.h"

constexpr int BENCH_WIDTH = 1280;
constexpr int BENCH_HEIGHT = 720;

static GLFWwindow* bench_window = nullptr;

static inline double bench_resident_mib(void) {
	FILE* f = fopen("/proc/self/statm", "r");
	if(!f)
		return 0.0;
	long pages = 0, resident = 0;
	if(fscanf(f, "%ld %ld", &pages, &resident) != 2)
		resident = 0;
	fclose(f);
	return (double)resident * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The window, the client's GL state, the fog and minimap textures. Needs the
// map allocated. Says why on stderr and returns false without a display.
static inline bool bench_open_window(const char* name) {
	if(!glfwInit()) {
		fprintf(stderr, "%s: no display\n", name);
		return false;
	}
	bench_window = glfwCreateWindow(BENCH_WIDTH, BENCH_HEIGHT, name, nullptr, nullptr);
	if(!bench_window) {
		fprintf(stderr, "%s: no window\n", name);
		return false;
	}
	glfwMakeContextCurrent(bench_window);
	glfwSwapInterval(0);
	glewExperimental = GL_TRUE;
	glewInit();
	glViewport(0, 0, BENCH_WIDTH, BENCH_HEIGHT);
	main_gl_state();

	settings_defaults(&settings);
	displaylist_init();
	texture_fog_ramp_update();
	texture_create_raw(&texture_overview, map_extent_x, map_extent_z, (uint32_t*)map_overview_image);
	return true;
}

// The camera's matrices, the fog, and draw(); then the swap.
static inline void bench_draw_frame(void (*draw)(void)) {
	glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
	glEnable(GL_DEPTH_TEST);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_fov, (float)BENCH_WIDTH / BENCH_HEIGHT, 0.1f, settings.render_distance + 192.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	float dx, dy, dz;
	camera_look_direction(&dx, &dy, &dz);
	matrix_look_at(camera_pos_x, camera_pos_y, camera_pos_z, camera_pos_x + dx, camera_pos_y + dy, camera_pos_z + dz, 0,
	               1, 0);
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_modelview();
	camera_frustum_update();
	displaylist_fog_enable();
	glShadeModel(GL_FLAT);
	draw();
	displaylist_fog_disable();
	glfwSwapBuffers(bench_window);
	glfwPollEvents();
}

// The world part of the client's frame.
static inline void bench_client_frame(void) {
	chunk_collect_finished();
	bench_draw_frame(chunk_render);
}

// Every queued chunk meshed and uploaded: nothing queued, handed out, finished
// or waiting for its upload.
static inline bool bench_all_uploaded(void) {
	return chunk_queue_length == 0 && chunk_jobs_unfinished() == 0 && chunk_meshes_pending() == 0;
}

// Sleeps away the rest of a frame that began at start, as the client's frame
// cap does.
static inline void bench_cap_frame(std::chrono::steady_clock::time_point start, int rate) {
	auto end = start + std::chrono::microseconds(1000000 / rate);
	if(std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_until(end);
}

// Runs the registered benchmarks, then leaves without waiting for the chunk
// workers, which never stop.
[[noreturn]] static inline void bench_run_and_leave(int* argc, char** argv) {
	benchmark::Initialize(argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	fflush(stdout);
	_exit(0);
}
