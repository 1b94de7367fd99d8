// libFuzzer target for config.ini: every input is a settings file. Reading it
// must hold against any bytes, and what the program then writes back must read
// as the very same settings and key bindings: a save that changes a setting
// loses a choice the player made. With --write-corpus=DIR it writes the
// starting corpus with the program's own writer instead and exits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/config.h"
#include "core/list.h"
#include "core/log.h"
#include "fuzz_util.h"

namespace {

std::string config_file;

struct Snapshot {
	Settings settings;
	std::vector<int> keys; // the binding table's key codes, in table order
};

Snapshot snapshot(void) {
	Snapshot s;
	s.settings = settings;
	for(int i = 0; i < list_size(&binding_table); i++)
		s.keys.push_back(((KeyBinding*)list_get(&binding_table, i))->key);
	return s;
}

bool write_file(const std::string& path, const void* data, size_t length) {
	FILE* fp = fopen(path.c_str(), "wb");
	if(!fp)
		return false;
	bool ok = fwrite(data, 1, length, fp) == length;
	return fclose(fp) == 0 && ok;
}

std::string read_file(const std::string& path) {
	std::string text;
	FILE* fp = fopen(path.c_str(), "rb");
	if(!fp)
		return text;
	char buffer[4096];
	size_t n;
	while((n = fread(buffer, 1, sizeof(buffer), fp)) > 0)
		text.append(buffer, n);
	fclose(fp);
	return text;
}

// Loads the file from the built-in defaults, as the client starts.
void load_fresh(void) {
	settings_defaults(&settings);
	config_load();
}

bool same_float(float a, float b) {
	return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Reports the first difference and stops the run.
void expect_same(const Snapshot& a, const Snapshot& b) {
	const Settings &x = a.settings, &y = b.settings;
	struct Text {
		const char* name;
		const char *first, *second;
	} texts[] = {{"name", x.name, y.name},
	             {"news_url", x.news_url, y.news_url},
	             {"server_list_url", x.server_list_url, y.server_list_url},
	             {"version_url", x.version_url, y.version_url},
	             {"download_url", x.download_url, y.download_url},
	             {"lan_broadcast", x.lan_broadcast, y.lan_broadcast}};
	for(const Text& t : texts)
		if(strcmp(t.first, t.second) != 0) {
			fprintf(stderr, "%s: \"%s\" read, \"%s\" after saving\n", t.name, t.first, t.second);
			abort();
		}
	struct Number {
		const char* name;
		int first, second;
	} numbers[] = {{"xres", x.window_width, y.window_width},
	               {"yres", x.window_height, y.window_height},
	               {"multisamples", x.multisamples, y.multisamples},
	               {"fullscreen", x.fullscreen, y.fullscreen},
	               {"greedy_meshing", x.greedy_meshing, y.greedy_meshing},
	               {"vsync", x.vsync, y.vsync},
	               {"show_news", x.show_news, y.show_news},
	               {"show_fps", x.show_fps, y.show_fps},
	               {"vol", x.volume, y.volume},
	               {"voxlap_models", x.voxlap_models, y.voxlap_models},
	               {"team_palette", x.team_palette, y.team_palette},
	               {"hit_marker", x.hit_marker, y.hit_marker}};
	for(const Number& n : numbers)
		if(n.first != n.second) {
			fprintf(stderr, "%s: %i read, %i after saving\n", n.name, n.first, n.second);
			abort();
		}
	if(!same_float(x.mouse_sensitivity, y.mouse_sensitivity)) {
		fprintf(stderr, "mouse_sensitivity: %.9g read, %.9g after saving\n", x.mouse_sensitivity, y.mouse_sensitivity);
		abort();
	}
	for(size_t i = 0; i < a.keys.size(); i++)
		if(a.keys[i] != b.keys[i]) {
			KeyBinding* binding = (KeyBinding*)list_get(&binding_table, (int)i);
			fprintf(stderr, "binding %zu (%s): key %i read, %i after saving\n", i, binding->name, a.keys[i], b.keys[i]);
			abort();
		}
}

// --- Starting corpus: files the program writes itself. ---

int write_corpus(const char* dir) {
	std::string path = std::string(dir) + "/.config_scratch.ini";
	fuzz_write_input(dir, ".config_scratch.ini", std::string());
	config_set_path(path.c_str());

	// The file a first start writes: every setting and binding at its default.
	load_fresh();
	config_save();
	if(!fuzz_write_input(dir, "defaults", read_file(path)))
		return 1;

	// A player's file: changed settings and bindings, endpoints of their own,
	// and a section of someone else's that is kept as it was.
	std::string edited = "; written by hand\n[client]\nname = Grace\nxres = 1280\nyres = 720\nwindowed = 0\n"
	                     "mouse_sensitivity = 3.5\nvol = 4\nvsync = 60\n"
	                     "server_list_url = http://127.0.0.1:8080/list.json\n"
	                     "[controls]\njump = 0x20\ncrouch = 040\nreload = 70\n[plugins]\nscope = on\n";
	write_file(path, edited.data(), edited.size());
	load_fresh();
	config_save();
	if(!fuzz_write_input(dir, "edited", read_file(path)))
		return 1;

	// Unusual layout the reader takes: a byte-order mark, a continued line,
	// colons, comments after values, a key in two sections.
	if(!fuzz_write_input(dir, "layout",
	                     std::string("\xEF\xBB\xBF[client]\nname: Ada ; comment\n  continued\n"
	                                 "[controls]\nname = 12\nview_map=77\n#comment\n[client]\nshow_fps=1\n")))
		return 1;
	unlink(path.c_str());
	return 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
	fuzz_corpus_flag(*argc, *argv, write_corpus);
	fuzz_quiet_log();
	char path[] = "/tmp/config_ini_fuzz_XXXXXX";
	int fd = mkstemp(path);
	if(fd < 0) {
		perror("mkstemp");
		exit(1);
	}
	close(fd);
	config_file = path;
	config_set_path(path);
	atexit([] { unlink(config_file.c_str()); });
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	if(!write_file(config_file, data, size))
		abort();
	load_fresh();
	Snapshot read = snapshot();
	config_save();
	load_fresh();
	expect_same(read, snapshot());
	return 0;
}
