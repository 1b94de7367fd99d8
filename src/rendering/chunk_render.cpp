#include "rendering/chunk_render.h"

#include <GL/glew.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <vector>

#include "core/config.h"
#include "core/matrix.h"
#include "platform/window.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/map.h"

Chunk chunks[CHUNK_COUNT];
std::chrono::microseconds chunk_upload_budget{4000};

// A chunk is drawn while its centre lies within the view distance plus its
// diagonal (16 · √2), so a chunk reaching into the view is never dropped.
constexpr float CHUNK_DIAGONAL = 22.624f;
// The map plus this many chunks of its wrapped copies on every side.
constexpr int WRAPPED_CHUNKS = 9;

// Uploads after which the freed mesh memory is handed back to the system, once
// nothing is left to mesh.
constexpr size_t TRIM_AFTER_MESHES = 64;

// Finished meshes taken from the workers but not uploaded yet, in arrival order.
// Live for the run; a mesh leaves when it is uploaded or found stale.
static std::vector<ChunkMesh> pending;

// Copies the chunk's minimap pixels and sends them to the minimap texture.
static void upload_overview(const ChunkMesh* mesh) {
	uint8_t block[CHUNK_WIDTH * CHUNK_WIDTH * 4];
	std::lock_guard<std::mutex> guard(chunk_overview_lock);
	for(int row = 0; row < CHUNK_WIDTH; row++)
		memcpy(block + row * CHUNK_WIDTH * 4,
		       map_overview_image + ((size_t)(mesh->chunk_z + row) * map_extent_x + mesh->chunk_x) * 4,
		       CHUNK_WIDTH * 4);
	if(!texture_overview.texture_id)
		return;
	glBindTexture(GL_TEXTURE_2D, texture_overview.texture_id);
	glTexSubImage2D(GL_TEXTURE_2D, 0, mesh->chunk_x, mesh->chunk_z, CHUNK_WIDTH, CHUNK_WIDTH, GL_RGBA, GL_UNSIGNED_BYTE,
	                block);
	glBindTexture(GL_TEXTURE_2D, 0);
}

// A chunk's display list, made when it is first needed: at its first hand-out,
// or at an upload for a chunk handed out before its list went with a GL
// context.
static void ensure_list(Chunk* chunk) {
	if(!chunk->created)
		displaylist_create(&chunk->display_list);
	chunk->created = 1;
}

static float centre_distance(int chunk) {
	float dx = (chunk % CHUNKS_PER_SIDE + 0.5f) * CHUNK_WIDTH - camera_pos_x;
	float dz = (chunk / CHUNKS_PER_SIDE + 0.5f) * CHUNK_WIDTH - camera_pos_z;
	return dx * dx + dz * dz;
}

int chunk_meshes_pending(void) {
	return (int)pending.size();
}

int chunk_collect_finished(void) {
	static ChunkMesh arrived[CHUNK_COUNT];
	for(int n; (n = chunk_take_finished(arrived, CHUNK_COUNT)) > 0;)
		pending.insert(pending.end(), arrived, arrived + n);
	// A chunk queued again while it was meshed is meshed twice; only the mesh of
	// the latest hand-out may be shown, or an older one finishing last would
	// hide the newer edit.
	std::erase_if(pending, [](ChunkMesh& mesh) {
		if(mesh.serial == chunk_serials[mesh.chunk])
			return false;
		chunk_mesh_free(&mesh);
		return true;
	});
	// What the player looks at first.
	std::stable_sort(pending.begin(), pending.end(), [](const ChunkMesh& a, const ChunkMesh& b) {
		return centre_distance(a.chunk) < centre_distance(b.chunk);
	});
	auto start = std::chrono::steady_clock::now();
	size_t uploaded = 0;
	while(uploaded < pending.size()) {
		ChunkMesh* mesh = &pending[uploaded++];
		Chunk* chunk = &chunks[mesh->chunk];
		ensure_list(chunk);
		chunk->max_height = mesh->max_height;
		chunk->meshed = 1;
		displaylist_update(&chunk->display_list, mesh->vertex_count, DISPLAYLIST_NORMAL, mesh->colors, mesh->vertices,
		                   nullptr);
		upload_overview(mesh);
		chunk_mesh_free(mesh);
		if(std::chrono::steady_clock::now() - start >= chunk_upload_budget)
			break;
	}
	pending.erase(pending.begin(), pending.begin() + (ptrdiff_t)uploaded);
	// Freed meshes leave free runs inside the heap that stay resident; after a
	// burst (a new map) hand them back to the system.
	static size_t uploaded_since_trim = 0;
	uploaded_since_trim += uploaded;
	if(uploaded_since_trim >= TRIM_AFTER_MESHES && pending.empty() && chunk_queue_length == 0 &&
	   chunk_jobs_unfinished() == 0) {
		malloc_trim(0);
		uploaded_since_trim = 0;
	}

	static int handed[CHUNK_COUNT];
	int count = chunk_hand_out(camera_pos_x, camera_pos_z, handed);
	for(int i = 0; i < count; i++) {
		Chunk* chunk = &chunks[handed[i]];
		ensure_list(chunk);
		chunk->last_update = clock_now();
	}
	return (int)uploaded;
}

// cx or cz outside the map's chunks: the copy one map width away.
static int wrap_offset(int c) {
	return c < 0 ? -1 : (c >= CHUNKS_PER_SIDE ? 1 : 0);
}

int chunk_visible(int (*out)[2], int max) {
	struct Entry {
		int cx, cz;
		float distance;
	};
	static Entry entries[CHUNK_RENDER_MAX];
	int count = 0;
	float limit = settings.render_distance + CHUNK_DIAGONAL;
	for(int cx = -WRAPPED_CHUNKS; cx < CHUNKS_PER_SIDE + WRAPPED_CHUNKS; cx++)
		for(int cz = -WRAPPED_CHUNKS; cz < CHUNKS_PER_SIDE + WRAPPED_CHUNKS; cz++) {
			float x = (cx + 0.5f) * CHUNK_WIDTH, z = (cz + 0.5f) * CHUNK_WIDTH;
			float dx = x - camera_pos_x, dz = z - camera_pos_z;
			float distance = dx * dx + dz * dz;
			if(distance > limit * limit)
				continue;
			int rx = cx - wrap_offset(cx) * CHUNKS_PER_SIDE, rz = cz - wrap_offset(cz) * CHUNKS_PER_SIDE;
			float height = (float)chunks[rz * CHUNKS_PER_SIDE + rx].max_height;
			// The box from the ground up to the chunk's highest block.
			const float half = CHUNK_WIDTH / 2.0f;
			if(!camera_frustum_test_box(x, half, z, half, height - half))
				continue;
			if(count < CHUNK_RENDER_MAX)
				entries[count++] = {cx, cz, distance};
		}
	// Front to back, so that depth testing rejects hidden fragments early.
	std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
	count = std::min(count, max);
	for(int i = 0; i < count; i++) {
		out[i][0] = entries[i].cx;
		out[i][1] = entries[i].cz;
	}
	return count;
}

void chunk_render(void) {
	static int visible[CHUNK_RENDER_MAX][2];
	int count = chunk_visible(visible, CHUNK_RENDER_MAX);
	for(int i = 0; i < count; i++)
		chunk_draw(visible[i][0], visible[i][1]);
}

void chunk_draw(int cx, int cz) {
	int ox = wrap_offset(cx), oz = wrap_offset(cz);
	matrix_save();
	matrix_translate((float)(ox * map_extent_x), 0.0f, (float)(oz * map_extent_z));
	matrix_upload_modelview();
	cx -= ox * CHUNKS_PER_SIDE;
	cz -= oz * CHUNKS_PER_SIDE;
	const Chunk* chunk = &chunks[cz * CHUNKS_PER_SIDE + cx];
	if(chunk->created && chunk->meshed)
		displaylist_draw(&chunk->display_list, DISPLAYLIST_NORMAL);
	matrix_restore();
}

static void drop_pending(void) {
	for(ChunkMesh& mesh : pending)
		chunk_mesh_free(&mesh);
	pending.clear();
}

void chunk_render_forget_map(void) {
	chunk_forget_jobs();
	drop_pending();
	for(Chunk& chunk : chunks) {
		chunk.meshed = 0;
		chunk.max_height = 0;
	}
}

void chunk_render_release(void) {
	drop_pending();
	for(Chunk& chunk : chunks) {
		if(chunk.created)
			displaylist_destroy(&chunk.display_list);
		chunk = Chunk{};
	}
}
