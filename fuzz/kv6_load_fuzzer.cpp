// libFuzzer target for the KV6 model reader: every input is a model file.
// A model that loads is then built and drawn the way the game does it, in
// both drawing styles and all three team variants, plainly and as the tinted
// block (which keeps its arrays and recolours them). Without a display only
// the GL-free part of the build runs. With --write-corpus=DIR it copies the
// asset generator's models from a build folder's kv6/ (the working directory)
// into DIR.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "fuzz_util.h"
#include "rendering/kv6.h"

namespace {

GLFWwindow* window = nullptr;

int write_corpus(const char* dir) {
	// Small models of every kind: plain, team-coloured, the tinted block, and
	// the smallest ones, whose mutations stay fast.
	const char* const names[] = {"block.kv6",      "intel.kv6",      "grenade.kv6",
	                             "playerhead.kv6", "semitracer.kv6", "shotguntracer.kv6"};
	for(const char* name : names) {
		std::string path = std::string("kv6/") + name;
		if(!file_exists(path.c_str())) {
			fprintf(stderr, "%s is missing: run this in a build folder\n", path.c_str());
			return 1;
		}
		size_t length = 0;
		void* data = file_load(path.c_str(), &length);
		bool written = fuzz_write_input(dir, name, data, length);
		free(data);
		if(!written)
			return 1;
	}
	return 0;
}

// Vertices, colours and normals of every voxel's faces, without GL.
void build_without_gl(const Kv6Model* model) {
	float vertices[24 * 3];
	uint8_t colors[24 * 4];
	int8_t normals[24 * 3];
	for(int i = 0; i < model->voxel_count; i++)
		for(int variant = 0; variant < 3; variant++) {
			int n = kv6_voxel_quads(model, &model->voxels[i], variant, vertices, colors, normals);
			if(n < 0 || n > 24)
				abort();
			uint8_t color[4];
			kv6_voxel_color(&model->voxels[i], variant, color);
		}
}

void draw_in_both_styles(Kv6Model* model) {
	for(int points = 0; points < 2; points++) {
		settings.voxlap_models = points;
		for(uint8_t team : {0, 1, 2, 255})
			kv6_render(model, team);
	}
	kv6_drop_meshes(model);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	settings_defaults(&settings);
	window = fuzz_open_window();
	if(window)
		displaylist_init();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::vector<uint8_t> bytes(data, data + size);
	Kv6Model model = {};
	model.scale = 0.1f;
	if(kv6_load(&model, bytes.data(), bytes.size(), "fuzz input")) {
		build_without_gl(&model);
		if(window) {
			draw_in_both_styles(&model);
			model.tintable = 1;
			model.tint_r = model.tint_g = model.tint_b = 0.5f;
			draw_in_both_styles(&model);
		}
	}
	kv6_free(&model);
	return 0;
}
