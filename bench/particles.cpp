// Particles at the pool's cap of 8,192: one update step (1/60 s) and one draw
// of every cube, each against a reference measured in the same run: a plain
// pass over the same particle records (update) and drawing the same number of
// pre-built cubes from the same arrays (draw, under an X display such as Xvfb; without
// one the draw is skipped). Prints the cost per frame at 60 fps.
// Usage: bench_particles [map.vxl] [benchmark options]; without a map file the
// map generator beside the benchmarks (../tools/mapgen) makes one.
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/matrix_upload.h"
#include "rendering/particle_render.h"
#include "simulation/particle.h"
#include "world/map.h"

constexpr float FRAME = 1.0f / 60.0f;
// The pool starts again from its first state this often, before the
// smallest cubes shrink away.
constexpr int FRAMES_PER_ROUND = 90;
constexpr float START_TIME = 100.0f;

static Particle start[PARTICLES_MAX];
static GLFWwindow* window = nullptr;

// 128 explosions of 64 cubes over a 64 x 64 patch of the map centre, one
// update in, so that they fall, bounce and come to rest on real ground.
static void fill_pool(void) {
	particle_init();
	clock_fake = START_TIME;
	srand(7);
	for(int i = 0; i < PARTICLES_MAX / 64; i++) {
		int x = 224 + (i * 37) % 64, z = 224 + (i * 53) % 64;
		particle_spawn(0x505050, x + 0.5f, bench_top_solid(x, z) + 2.5f, z + 0.5f, 20.0f, 1.5f, 64, 0.1f, 0.5f);
	}
	particle_update(FRAME);
	memcpy(start, particles, sizeof(particles));
}

static void restart_round(int* frame) {
	if(++*frame < FRAMES_PER_ROUND)
		return;
	*frame = 0;
	memcpy(particles, start, sizeof(particles));
	clock_fake = START_TIME;
}

static void BM_Reference_PassOverParticles(benchmark::State& state) {
	fill_pool();
	for(auto _ : state) {
		for(Particle& p : particles)
			if(p.alive) {
				p.x += p.vx * FRAME;
				p.y += p.vy * FRAME;
				p.z += p.vz * FRAME;
			}
		benchmark::ClobberMemory();
	}
	memcpy(particles, start, sizeof(particles));
}
BENCHMARK(BM_Reference_PassOverParticles)->Unit(benchmark::kMicrosecond);

static void BM_ParticleUpdate_Cap(benchmark::State& state) {
	fill_pool();
	int frame = 0;
	for(auto _ : state) {
		clock_fake += FRAME;
		particle_update(FRAME);
		benchmark::ClobberMemory();
		restart_round(&frame);
	}
	state.counters["alive"] = particle_count();
}
BENCHMARK(BM_ParticleUpdate_Cap)->Unit(benchmark::kMicrosecond);

// A view of the patch from above its edge, as a player standing there sees it.
static void set_view(void) {
	glViewport(0, 0, 800, 600);
	glEnable(GL_DEPTH_TEST);
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(70.0f, 800.0f / 600.0f, 0.1f, 256.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_look_at(256.0, 60.0, 190.0, 256.0, 30.0, 256.0, 0.0, 1.0, 0.0);
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_modelview();
}

static void BM_Reference_DrawPrebuiltCubes(benchmark::State& state) {
	if(!window) {
		state.SkipWithError("no display");
		return;
	}
	fill_pool();
	set_view();
	// The same cubes, built once by a first draw.
	int cubes = particle_render();
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	for(auto _ : state) {
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		glVertexPointer(3, GL_FLOAT, 0, particle_cube_vertices);
		glColorPointer(3, GL_UNSIGNED_BYTE, 0, particle_cube_colors);
		glDrawArrays(GL_QUADS, 0, cubes * PARTICLE_CUBE_VERTICES);
		glFinish();
	}
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}
BENCHMARK(BM_Reference_DrawPrebuiltCubes)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void BM_ParticleRender_Cap(benchmark::State& state) {
	if(!window) {
		state.SkipWithError("no display");
		return;
	}
	fill_pool();
	set_view();
	int drawn = 0;
	for(auto _ : state) {
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		drawn = particle_render();
		glFinish();
	}
	state.counters["cubes"] = drawn;
}
BENCHMARK(BM_ParticleRender_Cap)->Unit(benchmark::kMicrosecond)->UseRealTime();

static void report(const BenchRatioReporter& r, const char* name, const char* reference, const char* label) {
	auto it = r.seconds.find(name);
	auto ref = r.seconds.find(reference);
	if(it == r.seconds.end() || ref == r.seconds.end() || ref->second <= 0)
		return;
	printf("%s: %.3f ms per frame = %.1f%% of a 60 fps frame; reference %.3f ms, %.1f x reference\n", label,
	       it->second * 1e3, it->second * 60.0 * 100.0, ref->second * 1e3, it->second / ref->second);
}

int main(int argc, char** argv) {
	benchmark::Initialize(&argc, argv);
	if(!bench_load_map(&argc, argv))
		return 1;
	if(getenv("DISPLAY") && glfwInit()) {
		glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
		window = glfwCreateWindow(800, 600, "bench", nullptr, nullptr);
		if(window) {
			glfwMakeContextCurrent(window);
			glewExperimental = GL_TRUE;
			glewInit();
		}
	}
	BenchRatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	report(reporter, "BM_ParticleUpdate_Cap", "BM_Reference_PassOverParticles", "update, 8192 particles");
	report(reporter, "BM_ParticleRender_Cap/real_time", "BM_Reference_DrawPrebuiltCubes/real_time", "draw, 8192 cubes");
	if(window)
		glfwDestroyWindow(window);
	glfwTerminate();
	benchmark::Shutdown();
	return 0;
}
