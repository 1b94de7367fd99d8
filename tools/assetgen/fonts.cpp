// The two TrueType faces, copied from Debian font packages: Terminus (pixel
// shapes, for the HUD) and the Glass TTY VT220 face (a terminal look, for the
// small status text).
#include "assetgen.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct FontSource {
	const char* target;  // name under fonts/
	const char* package; // the Debian package that ships it
	const char* dirs[3]; // where the package puts its files
	const char* prefix;  // file name start; the rest carries the upstream version
};

const FontSource font_sources[] = {
    {"Fixedsys.ttf",
     "fonts-terminus",
     {"/usr/share/fonts/truetype/terminus", "/usr/local/share/fonts/truetype/terminus", nullptr},
     "TerminusTTF-4"},
    {"Terminal.ttf",
     "fonts-glasstty",
     {"/usr/share/fonts/truetype/glasstty", "/usr/local/share/fonts/truetype/glasstty", nullptr},
     "Glass_TTY_VT220"},
};

// The regular face: the shortest matching name, so "TerminusTTF-4.46.0.ttf"
// wins over "TerminusTTF-Bold-4.46.0.ttf".
std::string find_font(const FontSource& src) {
	std::string best;
	for(const char* dir : src.dirs) {
		if(!dir)
			break;
		std::error_code ec;
		for(const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
			std::string name = entry.path().filename().string();
			if(name.rfind(src.prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".ttf" &&
			   (best.empty() || name.size() < std::filesystem::path(best).filename().string().size() ||
			    (name.size() == std::filesystem::path(best).filename().string().size() &&
			     entry.path().string() < best)))
				best = entry.path().string();
		}
		if(!best.empty())
			break;
	}
	return best;
}

} // namespace

bool fonts_copy(const std::string& dir) {
	for(const FontSource& src : font_sources) {
		std::string path = find_font(src);
		if(path.empty()) {
			fprintf(stderr, "assetgen: font for %s not found; install the Debian package %s\n", src.target,
			        src.package);
			return false;
		}
		std::ifstream in(path, std::ios::binary);
		std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		if(data.empty()) {
			fprintf(stderr, "assetgen: cannot read %s\n", path.c_str());
			return false;
		}
		if(!write_file(dir + "/fonts/" + src.target, data.data(), data.size()))
			return false;
	}
	return true;
}
