// libFuzzer target for the picture path: every input is a PNG file. A picture
// that decodes is resized as for a GL without non-power-of-two textures and as
// for one with them, and the sizes it ends at are checked; the first bytes
// also pick a palette entry, in range or not. No GL is needed. With
// --write-corpus=DIR it copies small pictures of the asset generator from a
// build folder's png/ (the working directory) into DIR.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/file.h"
#include "core/log.h"
#include "fuzz_util.h"
#include "rendering/texture.h"

namespace {

// A GL's largest texture, small so that every input stays quick.
constexpr int MAX_TEXTURE_SIZE = 1024;

int write_corpus(const char* dir) {
	const char* const names[] = {"png/white.png",  "png/target.png",   "png/indicator.png",
	                             "png/health.png", "png/ui/arrow.png", "png/ui/box_check.png"};
	for(const char* path : names) {
		if(!file_exists(path)) {
			fprintf(stderr, "%s is missing: run this in a build folder\n", path);
			return 1;
		}
		size_t length = 0;
		void* data = file_load(path, &length);
		std::string name = path + 4;
		for(char& c : name)
			if(c == '/')
				c = '_';
		bool written = fuzz_write_input(dir, name.c_str(), data, length);
		free(data);
		if(!written)
			return 1;
	}
	return 0;
}

bool power_of_two(int n) {
	return n > 0 && (n & (n - 1)) == 0;
}

void resize_and_check(const Texture* decoded, bool npot) {
	Texture t = *decoded;
	size_t bytes = (size_t)t.width * t.height * 4;
	t.pixels = (uint32_t*)malloc(bytes);
	CHECK_ALLOCATION_ERROR(t.pixels);
	memcpy(t.pixels, decoded->pixels, bytes);
	texture_resize_with(&t, 0, MAX_TEXTURE_SIZE, npot);
	// Every size ends within the GL's limit, and without the extension at
	// powers of two.
	if(t.width < 1 || t.height < 1 || t.width > MAX_TEXTURE_SIZE || t.height > MAX_TEXTURE_SIZE)
		abort();
	if(!npot && (!power_of_two(t.width) || !power_of_two(t.height)))
		abort();
	free(t.pixels);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if(size >= 2)
		(void)palette_color((int8_t)data[0], (int8_t)data[1]);
	std::vector<uint8_t> bytes(data, data + size);
	Texture t = {};
	if(texture_decode_png(&t, bytes.data(), bytes.size(), "fuzz input")) {
		if((uint64_t)t.width * t.height > TEXTURE_MAX_PIXELS)
			abort();
		resize_and_check(&t, false);
		resize_and_check(&t, true);
	}
	free(t.pixels);
	return 0;
}
