// The chunk workers in a real window (needs an X server, e.g. Xvfb): the time
// from chunk_mark_all until every chunk's mesh is uploaded, with the frame
// loop running as the client's does; then the time of one frame at 1280 x 720
// from the initial camera; and the resident memory once the map is loaded.
// greedy:0 and greedy:1 select the mesher (target: 150 MiB naive).
// Usage: bench_chunk_upload [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench_util.h"
#include "core/config.h"
#include "core/matrix.h"
#include "rendering/chunk_render.h"
#include "rendering/displaylist.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/chunk.h"
#include "world/map.h"

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

static GLFWwindow* window = nullptr;

static double resident_mib(void) {
	FILE* f = fopen("/proc/self/statm", "r");
	if(!f)
		return 0.0;
	long pages = 0, resident = 0;
	if(fscanf(f, "%ld %ld", &pages, &resident) != 2)
		resident = 0;
	fclose(f);
	return (double)resident * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// The world part of the client's frame: uploads, matrices, fog and chunks.
static void frame(void) {
	glClearColor(fog_color[0], fog_color[1], fog_color[2], fog_color[3]);
	glEnable(GL_DEPTH_TEST);
	chunk_collect_finished();
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_fov, (float)WIDTH / HEIGHT, 0.1f, settings.render_distance + 192.0f);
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
	chunk_render();
	displaylist_fog_disable();
	glfwSwapBuffers(window);
	glfwPollEvents();
}

static bool all_uploaded(void) {
	if(chunk_queue_length > 0)
		return false;
	for(int i = 0; i < chunk_worker_count; i++) {
		std::lock_guard<std::mutex> guard(chunk_workers[i].lock);
		if(chunk_workers[i].state != CHUNK_WORKER_READY)
			return false;
	}
	return true;
}

static void load_all(benchmark::State& state, int* frames) {
	chunk_mark_all();
	*frames = 0;
	while(!all_uploaded()) {
		frame();
		++*frames;
		if(*frames > 100000) {
			state.SkipWithError("chunks never finished");
			return;
		}
	}
}

static void BM_UploadAll(benchmark::State& state) {
	settings.greedy_meshing = (int)state.range(0);
	int frames = 0;
	for(auto _ : state)
		load_all(state, &frames);
	state.counters["frames"] = frames;
	state.counters["workers"] = chunk_worker_count;
	state.counters["resident_MiB"] = resident_mib();
	state.SetLabel(state.range(0) ? "greedy" : "naive");
}

static void BM_Frame(benchmark::State& state) {
	settings.greedy_meshing = (int)state.range(0);
	int frames = 0;
	load_all(state, &frames);
	int64_t vertices = 0;
	for(const Chunk& c : chunks)
		vertices += c.display_list.size;
	for(auto _ : state) {
		frame();
		glFinish();
	}
	static int visible[CHUNK_RENDER_MAX][2];
	state.counters["chunks_drawn"] = chunk_visible(visible, CHUNK_RENDER_MAX);
	state.counters["quads_loaded"] = (double)vertices / 4;
	state.counters["resident_MiB"] = resident_mib();
	state.SetLabel(state.range(0) ? "greedy" : "naive");
}

BENCHMARK(BM_UploadAll)->ArgName("greedy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame)->ArgName("greedy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
	if(!bench_load_map(&argc, argv))
		return 1;
	if(!glfwInit()) {
		fprintf(stderr, "bench_chunk_upload: no display\n");
		return 1;
	}
	window = glfwCreateWindow(WIDTH, HEIGHT, "bench_chunk_upload", nullptr, nullptr);
	if(!window) {
		fprintf(stderr, "bench_chunk_upload: no window\n");
		return 1;
	}
	glfwMakeContextCurrent(window);
	glfwSwapInterval(0);
	glewExperimental = GL_TRUE;
	glewInit();
	glViewport(0, 0, WIDTH, HEIGHT);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CCW);
	glDepthFunc(GL_LEQUAL);

	settings_defaults(&settings);
	displaylist_init();
	uint32_t* fog = (uint32_t*)malloc(512 * 512 * 4);
	texture_build_fog_ramp(fog);
	texture_create_raw(&texture_fog_ramp, 512, 512, fog);
	texture_create_raw(&texture_overview, map_extent_x, map_extent_z, (uint32_t*)map_overview_image);
	fprintf(stderr, "resident after loading the map: %.1f MiB\n", resident_mib());
	chunk_init();

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	// The workers never stop; leave without waiting for them.
	fflush(stdout);
	_exit(0);
}
