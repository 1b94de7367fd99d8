// assetgen OUTDIR [--preview DIR]: writes kv6/, png/, png/ui/, wav/ and fonts/
// under OUTDIR; with --preview also debug renders of the models into DIR.
#include "assetgen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

// Missing parents are created too, so OUTDIR need not exist, and a directory that is already there
// is no error, which lets a second run write into the same place.
static bool make_dirs(const std::string& root) {
	for(const char* sub : {"kv6", "png", "png/ui", "wav", "fonts"}) {
		std::error_code ec;
		std::filesystem::create_directories(root + "/" + sub, ec);
		if(ec) {
			fprintf(stderr, "assetgen: cannot create %s/%s: %s\n", root.c_str(), sub, ec.message().c_str());
			return false;
		}
	}
	return true;
}

static const char USAGE[] = "usage: assetgen OUTDIR [--preview DIR]\n";

int main(int argc, char** argv) {
	std::string out, preview;
	for(int i = 1; i < argc; i++) {
		if(!strcmp(argv[i], "--help")) {
			fputs(USAGE, stdout);
			return 0;
		}
		// A trailing --preview without a value fails this test and, as it starts with a dash, ends
		// in the last branch, which empties out and stops the loop.
		if(!strcmp(argv[i], "--preview") && i + 1 < argc)
			preview = argv[++i];
		else if(argv[i][0] != '-' && out.empty())
			out = argv[i];
		else
			out.clear(), i = argc;
	}
	// Exit code 2 means bad arguments; 1 means that something could not be created or written.
	if(out.empty()) {
		fputs(USAGE, stderr);
		return 2;
	}
	if(!make_dirs(out))
		return 1;
	// The && chain stops at the first writer that fails.
	bool ok = models_write(out) && pictures_write(out) && flags_write(out) && sounds_write(out) && fonts_copy(out);
	if(ok && !preview.empty()) {
		std::error_code ec;
		std::filesystem::create_directories(preview, ec);
		ok = !ec && preview_write(preview);
		if(ec)
			fprintf(stderr, "assetgen: cannot create %s\n", preview.c_str());
	}
	if(!ok) {
		fprintf(stderr, "assetgen: failed\n");
		return 1;
	}
	return 0;
}
