// The chunk workers in a real window (needs an X server, e.g. Xvfb): the time
// from chunk_mark_all until every chunk's mesh is uploaded, with the frame
// loop running as the client's does (uncapped); then the time of one frame at
// 1280 x 720 from the initial camera, against the reference: the same quads
// (the chunks the client draws, wrapped copies moved into place) from one
// static buffer object in one draw call, with the same state and fog.
// Counters: x_reference (client frame / reference frame; target 1.3),
// reference_ms, frames, quads_drawn. greedy:0 and greedy:1 select the mesher.
// Usage: bench_chunk_upload [map.vxl] [benchmark options]; without a map file
// the map generator beside the benchmarks (../tools/mapgen) makes one.
#include <benchmark/benchmark.h>
#include <vector>

#include "bench_gl.h"
#include "bench_util.h"

static void load_all(benchmark::State& state, int* frames) {
	chunk_mark_all();
	*frames = 0;
	do {
		bench_client_frame();
		++*frames;
		if(*frames > 100000) {
			state.SkipWithError("chunks never finished");
			return;
		}
	} while(!bench_all_uploaded());
}

static void BM_UploadAll(benchmark::State& state) {
	settings.greedy_meshing = (int)state.range(0);
	int frames = 0;
	for(auto _ : state)
		load_all(state, &frames);
	state.counters["frames"] = frames;
	state.counters["workers"] = chunk_worker_count;
	state.counters["resident_MiB"] = bench_resident_mib();
	state.SetLabel(state.range(0) ? "greedy" : "naive");
}

// The reference: every quad the client draws this frame, in its drawing order,
// in one buffer object (positions and colours) drawn by one call.
static GLuint reference_buffers[2];
static int reference_vertices = 0;

static void build_reference(void) {
	static int visible[CHUNK_RENDER_MAX][2];
	int count = chunk_visible(visible, CHUNK_RENDER_MAX);
	std::vector<int16_t> positions;
	std::vector<uint8_t> colors;
	for(int i = 0; i < count; i++) {
		int cx = visible[i][0], cz = visible[i][1];
		int ox = cx < 0 ? -1 : (cx >= CHUNKS_PER_SIDE ? 1 : 0);
		int oz = cz < 0 ? -1 : (cz >= CHUNKS_PER_SIDE ? 1 : 0);
		const Chunk& chunk = chunks[(cz - oz * CHUNKS_PER_SIDE) * CHUNKS_PER_SIDE + cx - ox * CHUNKS_PER_SIDE];
		int n = chunk.display_list.size;
		if(!chunk.created || n == 0)
			continue;
		size_t at = positions.size();
		positions.resize(at + (size_t)n * 3);
		colors.resize(colors.size() + (size_t)n * 3);
		glBindBuffer(GL_ARRAY_BUFFER, chunk.display_list.buffers[0]);
		glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 6, positions.data() + at);
		glBindBuffer(GL_ARRAY_BUFFER, chunk.display_list.buffers[1]);
		glGetBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)n * 3, colors.data() + at);
		for(int v = 0; v < n; v++) {
			positions[at + v * 3 + 0] = (int16_t)(positions[at + v * 3 + 0] + ox * map_extent_x);
			positions[at + v * 3 + 2] = (int16_t)(positions[at + v * 3 + 2] + oz * map_extent_z);
		}
	}
	glGenBuffers(2, reference_buffers);
	glBindBuffer(GL_ARRAY_BUFFER, reference_buffers[0]);
	glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)positions.size() * 2, positions.data(), GL_STATIC_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, reference_buffers[1]);
	glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)colors.size(), colors.data(), GL_STATIC_DRAW);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	reference_vertices = (int)(positions.size() / 3);
}

static void draw_reference(void) {
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glBindBuffer(GL_ARRAY_BUFFER, reference_buffers[0]);
	glVertexPointer(3, GL_SHORT, 0, nullptr);
	glBindBuffer(GL_ARRAY_BUFFER, reference_buffers[1]);
	glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDrawArrays(GL_QUADS, 0, reference_vertices);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}

// Mean time of frames of draw, measured by wall clock with glFinish.
static double frame_seconds(void (*draw)(void), int frames) {
	auto start = std::chrono::steady_clock::now();
	for(int i = 0; i < frames; i++) {
		bench_draw_frame(draw);
		glFinish();
	}
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

static void BM_Frame(benchmark::State& state) {
	settings.greedy_meshing = (int)state.range(0);
	int frames = 0;
	load_all(state, &frames);
	build_reference();
	// Alternating blocks of client and reference frames, so that a burst of
	// load on the machine hits both alike; the best block of each counts.
	double client = 1e9, reference = 1e9;
	for(auto _ : state) {
		client = std::min(client, frame_seconds(chunk_render, 10));
		reference = std::min(reference, frame_seconds(draw_reference, 10));
		state.SetIterationTime(client);
	}
	glDeleteBuffers(2, reference_buffers);
	static int visible[CHUNK_RENDER_MAX][2];
	state.counters["chunks_drawn"] = chunk_visible(visible, CHUNK_RENDER_MAX);
	state.counters["quads_drawn"] = reference_vertices / 4;
	state.counters["client_ms"] = client * 1000.0;
	state.counters["reference_ms"] = reference * 1000.0;
	state.counters["x_reference"] = client / reference;
	state.SetLabel(state.range(0) ? "greedy" : "naive");
}

BENCHMARK(BM_UploadAll)->ArgName("greedy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Frame)->ArgName("greedy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

int main(int argc, char** argv) {
	if(!bench_load_map(&argc, argv))
		return 1;
	if(!bench_open_window("bench_chunk_upload"))
		return 1;
	chunk_init();
	bench_run_and_leave(&argc, argv);
}
