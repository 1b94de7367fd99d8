#include "core/config.h"
#include "core/cp437.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ini.h>
#include <initializer_list>

#include "core/action.h"
#include "core/file.h"
#include "core/log.h"

Settings settings;
Settings settings_edit;
List config_lines;
List binding_table;
List settings_rows;

static char config_path[256] = "config.ini";

void config_set_path(const char* path) {
	snprintf(config_path, sizeof(config_path), "%s", path);
}

const char* config_get_path(void) {
	return config_path;
}

// Endpoint defaults stay on this machine: a build that nobody configured must
// not reach out to anyone.
void settings_defaults(Settings* s) {
	memset(s, 0, sizeof(*s));
	snprintf(s->name, sizeof(s->name), "%s", "DEV_CLIENT");
	s->render_distance = 128.0f;
	s->window_width = 800;
	s->window_height = 600;
	s->fullscreen = 0;
	s->multisamples = 0;
	s->greedy_meshing = 0;
	s->vsync = 0;
	s->fps_limit = 120;
	// The turning rate is mouse_sensitivity / 5 * 0.002 radians per pixel, so 5
	// is the rate the formula is made for; a config.ini value means what it did.
	s->mouse_sensitivity = 5.0f;
	s->show_news = 1;
	s->show_fps = 0;
	s->volume = 10;
	s->voxlap_models = 0;
	s->team_palette = 0;
	s->hit_marker = 1;
	// No news page unless a config.ini names one: nothing is opened at exit.
	s->news_url[0] = 0;
	snprintf(s->server_list_url, sizeof(s->server_list_url), "%s", "http://127.0.0.1:32886/serverlist.json");
	snprintf(s->version_url, sizeof(s->version_url), "%s", "http://127.0.0.1:32886/qz/version/");
	snprintf(s->download_url, sizeof(s->download_url), "%s", "https://127.0.0.1/tellurin/");
	snprintf(s->lan_broadcast, sizeof(s->lan_broadcast), "%s", "127.255.255.255");
}

static const KeyBinding default_bindings[] = {
    {ACTION_MOVE_FORWARD, 87, 0, "move_forward", "Forward"},
    {ACTION_MOVE_BACKWARD, 83, 0, "move_backward", "Backward"},
    {ACTION_MOVE_LEFT, 65, 0, "move_left", "Left"},
    {ACTION_MOVE_RIGHT, 68, 0, "move_right", "Right"},
    {ACTION_JUMP, 32, 0, "jump", "Jump"},
    {ACTION_SPRINT, 340, 0, "sprint", "Sprint"},
    {ACTION_CUBE_COLOR_UP, 265, 0, "cube_color_up", "Color up"},
    {ACTION_CUBE_COLOR_DOWN, 264, 0, "cube_color_down", "Color down"},
    {ACTION_CUBE_COLOR_LEFT, 263, 0, "cube_color_left", "Color left"},
    {ACTION_CUBE_COLOR_RIGHT, 262, 0, "cube_color_right", "Color right"},
    {ACTION_BACKSPACE, 259, 0, "", ""},
    {ACTION_TOOL_1, 49, 0, "", ""},
    {ACTION_TOOL_2, 50, 0, "", ""},
    {ACTION_TOOL_3, 51, 0, "", ""},
    {ACTION_TOOL_4, 52, 0, "", ""},
    {ACTION_VIEW_SCORE, 258, 0, "view_score", "Score"},
    {ACTION_QUIT, 256, 0, "quit_game", "Quit"},
    {ACTION_VIEW_MAP, 77, 1, "view_map", "Map"},
    {ACTION_CROUCH, 341, 0, "crouch", "Crouch"},
    {ACTION_SNEAK, 86, 0, "sneak", "Sneak"},
    {ACTION_ENTER, 257, 0, "", ""},
    {ACTION_CAMERA_1, 290, 0, "", ""},
    {ACTION_CAMERA_2, 291, 0, "", ""},
    {ACTION_CAMERA_3, 292, 0, "", ""},
    {ACTION_CAMERA_4, 293, 0, "", ""},
    {ACTION_YES, 89, 0, "", ""},
    {ACTION_YES, 90, 0, "", ""},
    {ACTION_NO, 78, 0, "", ""},
    {ACTION_VOLUME_UP, 334, 0, "volume_up", "Volume up"},
    {ACTION_VOLUME_DOWN, 333, 0, "volume_down", "Volume down"},
    {ACTION_PASTE, 86, 0, "", ""},
    {ACTION_RELOAD, 82, 0, "reload", "Reload"},
    {ACTION_CHAT_GLOBAL, 84, 0, "chat_global", "Chat"},
    {ACTION_FULLSCREEN, 300, 0, "fullscreen", "Fullscreen"},
    {ACTION_SCREENSHOT, 294, 0, "screenshot", "Screenshot"},
    {ACTION_CHANGE_TEAM, 44, 0, "change_team", "Team select"},
    {ACTION_CHANGE_WEAPON, 46, 0, "change_weapon", "Gun select"},
    {ACTION_CUBE_COLOR_SAMPLE, 69, 0, "cube_color_sample", "Pick color"},
    {ACTION_CHAT_COMMAND, 47, 0, "chat_command", "Command"},
    {ACTION_HIDE_HUD, 295, 1, "hide_hud", "Hide HUD"},
    {ACTION_LAST_TOOL, 81, 0, "last_tool", "Last tool"},
    {ACTION_NETWORK_STATS, 301, 1, "network_stats", "Network stats"},
    {ACTION_SAVE_MAP, 299, 0, "save_map", "Save map"},
};

static void add_row(void* value, int type, int max, const char* name, const char* help,
                    std::initializer_list<int> presets) {
	SettingRow row = {};
	row.value = value;
	row.type = type;
	row.max = max;
	snprintf(row.name, sizeof(row.name), "%s", name);
	snprintf(row.help, sizeof(row.help), "%s", help);
	for(int p : presets)
		if(row.preset_count < 8)
			row.presets[row.preset_count++] = p;
	list_add(&settings_rows, &row);
}

// The team palettes: 0 the server's colours, 1 the colour-blind-safe pair.
constexpr int TEAM_PALETTE_MAX = 1;

// The largest sensitivity the settings screen sets, and config.ini too.
constexpr int SENSITIVITY_MAX = 2147483647;

static void add_settings_rows(void) {
	Settings* e = &settings_edit;
	add_row(e->name, ROW_TYPE_TEXT, 15, "Name", "ingame player name", {});
	add_row(&e->mouse_sensitivity, ROW_TYPE_FLOAT, SENSITIVITY_MAX, "Mouse sensitivity", "", {});
	add_row(&e->volume, ROW_TYPE_INT, 10, "Volume", "", {});
	add_row(&e->window_width, ROW_TYPE_INT, 2147483647, "Game width", "", {640, 800, 854, 1024, 1280, 1920});
	add_row(&e->window_height, ROW_TYPE_INT, 2147483647, "Game height", "", {480, 600, 720, 768, 1024, 1080});
	add_row(&e->vsync, ROW_TYPE_INT, 2147483647, "V-Sync", "limits your game's fps", {0, 1, 60, 120, 240});
	add_row(&e->fps_limit, ROW_TYPE_INT, 1000, "Frame limit", "fps cap while V-Sync is 0", {0, 30, 60, 120, 144, 240});
	add_row(&e->fullscreen, ROW_TYPE_INT, 1, "Fullscreen", "", {});
	add_row(&e->multisamples, ROW_TYPE_INT, 16, "Multisamples", "smooth out block edges", {0, 1, 2, 4, 8, 16});
	add_row(&e->voxlap_models, ROW_TYPE_INT, 1, "Voxlap models", "Render models like in voxlap", {});
	add_row(&e->greedy_meshing, ROW_TYPE_INT, 1, "Greedy meshing", "join similar mesh faces", {});
	add_row(&e->show_fps, ROW_TYPE_INT, 1, "Show fps", "show your current fps and ping", {});
	add_row(&e->show_news, ROW_TYPE_INT, 1, "Show news", "opens the ktz news on exit", {});
	add_row(&e->team_palette, ROW_TYPE_INT, TEAM_PALETTE_MAX, "Color-blind teams", "blue and orange teams", {});
	add_row(&e->hit_marker, ROW_TYPE_INT, 1, "Hit marker", "marks your hits on players", {});
}

// The [client] keys, in the order config_save writes them. Each knows how to
// read its value into a Settings record and how to format it back. read
// returns null once the value is stored, or why it was refused (the setting
// then keeps what it had).
typedef struct {
	const char* key;
	const char* (*read)(Settings* s, const char* value);
	void (*format)(const Settings* s, char* out, size_t size);
} ClientKey;

static void copy_text(char* dst, size_t size, const char* src) {
	snprintf(dst, size, "%s", src);
}

// Six decimals, as the file has always had them, unless they would read back
// as another value (very small, very large or finely set): then as many
// digits as it takes.
static void format_float(char* out, size_t size, float value) {
	snprintf(out, size, "%0.6f", value);
	if(strlen(out) > 31 || (float)atof(out) != value)
		snprintf(out, size, "%.9g", value);
}

#define INT_KEY(field)                                                                                                 \
	[](Settings* s, const char* v) -> const char* {                                                                    \
		s->field = atoi(v);                                                                                            \
		return nullptr;                                                                                                \
	},                                                                                                                 \
	    [](const Settings* s, char* out, size_t size) { snprintf(out, size, "%i", s->field); }

// A window size the window system can open: below 1 the window cannot be
// made (the settings screen refuses such sizes too), and far above any screen
// the X library or the GL driver fails (32767 ends the program inside X's).
constexpr long WINDOW_SIZE_MAX = 16384;
#define SIZE_KEY(field)                                                                                                \
	[](Settings* s, const char* v) -> const char* {                                                                    \
		long size = strtol(v, nullptr, 10);                                                                            \
		if(size < 1 || size > WINDOW_SIZE_MAX)                                                                         \
			return "not a window size from 1 to 16384";                                                                \
		s->field = (int)size;                                                                                          \
		return nullptr;                                                                                                \
	},                                                                                                                 \
	    [](const Settings* s, char* out, size_t size) { snprintf(out, size, "%i", s->field); }

// The sensitivity the settings screen can set: a value out of its range (an
// infinite one turns the camera to infinity and its pitch to NaN at the first
// pixel of motion) is not taken.
// The range is checked on the float the setting holds: the largest ones round
// up to 2^31, which is what the file gets back and must take again.
static const char* read_sensitivity(Settings* s, const char* v) {
	double number = atof(v);
	float value = (float)number;
	if(!std::isfinite(number) || !std::isfinite(value) || value < 0.0f || value > (float)SENSITIVITY_MAX)
		return "not a number from 0 to 2147483647";
	s->mouse_sensitivity = value;
	return nullptr;
}
// A palette the program has: any other number would draw the teams in
// colours nobody chose.
static const char* read_team_palette(Settings* s, const char* v) {
	long palette = strtol(v, nullptr, 10);
	if(palette < 0 || palette > TEAM_PALETTE_MAX)
		return "not a team palette, 0 or 1";
	s->team_palette = (int)palette;
	return nullptr;
}
// A text setting holds what the file gives back once it is written as
// "key = text": the reader trims values and ends a value at a ";" after white
// space (the one after "=" included), which a continued line does not do. So
// the text stops before such a ";", and once cut to its field it does not end
// in white space either. Nor does it start with any, which a name can once it
// has lost the characters code page 437 has no place for.
static void copy_setting_text(char* dst, size_t size, const char* src) {
	while(isspace((unsigned char)*src))
		src++;
	copy_text(dst, size, src);
	for(size_t i = 0; dst[i]; i++)
		if(dst[i] == ';' && (i == 0 || isspace((unsigned char)dst[i - 1]))) {
			dst[i] = 0;
			break;
		}
	for(size_t n = strlen(dst); n > 0 && isspace((unsigned char)dst[n - 1]); n--)
		dst[n - 1] = 0;
}

#define TEXT_KEY(field)                                                                                                \
	[](Settings* s, const char* v) -> const char* {                                                                    \
		copy_setting_text(s->field, sizeof(s->field), v);                                                              \
		return nullptr;                                                                                                \
	},                                                                                                                 \
	    [](const Settings* s, char* out, size_t size) { copy_text(out, size, s->field); }

static const ClientKey client_keys[] = {
    // The name is kept as it goes to the server, in code page 437, and is
    // UTF-8 in the file, where it can take more bytes than an entry holds.
    {"name",
     [](Settings* s, const char* v) -> const char* {
	     char wire[sizeof(ConfigLine::value) * 8];
	     cp437_from_utf8(v, wire, sizeof(wire));
	     copy_setting_text(s->name, sizeof(s->name), wire);
	     return nullptr;
     },
     [](const Settings* s, char* out, size_t size) { cp437_to_utf8(s->name, out, size); }},
    {"xres", SIZE_KEY(window_width)},
    {"yres", SIZE_KEY(window_height)},
    {"windowed",
     [](Settings* s, const char* v) -> const char* {
	     s->fullscreen = atoi(v) == 0 ? 1 : 0;
	     return nullptr;
     },
     [](const Settings* s, char* out, size_t size) { snprintf(out, size, "%i", s->fullscreen == 0 ? 1 : 0); }},
    {"multisamples", INT_KEY(multisamples)},
    {"greedy_meshing", INT_KEY(greedy_meshing)},
    {"vsync", INT_KEY(vsync)},
    {"fps_limit", INT_KEY(fps_limit)},
    {"mouse_sensitivity", read_sensitivity,
     [](const Settings* s, char* out, size_t size) { format_float(out, size, s->mouse_sensitivity); }},
    {"show_news", INT_KEY(show_news)},
    {"vol",
     [](Settings* s, const char* v) -> const char* {
	     int volume = atoi(v);
	     s->volume = volume > 9 ? 10 : (volume <= 0 ? 0 : volume);
	     return nullptr;
     },
     [](const Settings* s, char* out, size_t size) { snprintf(out, size, "%i", s->volume); }},
    {"show_fps", INT_KEY(show_fps)},
    {"voxlap_models", INT_KEY(voxlap_models)},
    {"team_palette", read_team_palette,
     [](const Settings* s, char* out, size_t size) { snprintf(out, size, "%i", s->team_palette); }},
    {"hit_marker", INT_KEY(hit_marker)},
    // Endpoints. Their values are longer than an entry holds, so the writer
    // takes them from the settings rather than from the entry.
    {"news_url", TEXT_KEY(news_url)},
    {"server_list_url", TEXT_KEY(server_list_url)},
    {"version_url", TEXT_KEY(version_url)},
    {"download_url", TEXT_KEY(download_url)},
    {"lan_broadcast", TEXT_KEY(lan_broadcast)},
};
constexpr int CLIENT_KEYS_SHORT = 15; // the keys before the endpoints

// Whether the writer takes the key's value from the settings rather than from
// the entry, which would cut it: the endpoints and the name.
static bool written_from_settings(size_t k) {
	return k == 0 || k >= (size_t)CLIENT_KEYS_SHORT;
}

static int config_handler(void* user, const char* section, const char* key, const char* value) {
	(void)user;
	// The reader trims every key, except that of a continued line: that one
	// is the key of the line it continues, which the reader cuts after 49
	// bytes, and a cut that ends in white space would come back trimmed,
	// possibly as a setting's key. Such a line belongs to the key it
	// continues, the previous line's, and is kept under it.
	size_t given = strlen(key);
	char continued[sizeof(ConfigLine::key)];
	if(given > 0 && isspace((unsigned char)key[given - 1]) && list_size(&config_lines) > 0) {
		copy_text(continued, sizeof(continued),
		          ((ConfigLine*)list_get(&config_lines, list_size(&config_lines) - 1))->key);
		key = continued;
	}
	ConfigLine line;
	copy_text(line.section, sizeof(line.section), section);
	snprintf(line.key, 32, "%.31s", key);
	copy_text(line.value, sizeof(line.value), value);
	// The reader trims keys, so a key cut where it has white space would come
	// back as a shorter one, possibly a setting's: such a key stays whole.
	size_t cut = strlen(line.key);
	if(cut > 0 && strlen(key) > cut && isspace((unsigned char)line.key[cut - 1]))
		copy_text(line.key, sizeof(line.key), key);
	list_add(&config_lines, &line);

	if(!strcmp(section, "client")) {
		for(const ClientKey& k : client_keys) {
			if(!strcmp(key, k.key)) {
				if(const char* refused = k.read(&settings, value))
					log_warn("%s: %s = %s refused (%s), the setting stays as it was", config_path, key, value, refused);
				break;
			}
		}
	} else if(!strcmp(section, "controls")) {
		for(int i = 0; i < list_size(&binding_table); i++) {
			KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
			// Bindings without a config key cannot be set from the file.
			if(b->name[0] && !strcmp(b->name, key)) {
				log_debug("found override for %s, from %i to %i", b->name, b->key, atoi(value));
				b->key = (int)strtol(value, nullptr, 0);
				break;
			}
		}
	}
	return 1;
}

void config_load(void) {
	if(list_created(&config_lines))
		list_clear(&config_lines);
	else
		list_create(&config_lines, sizeof(ConfigLine));
	if(list_created(&binding_table))
		list_clear(&binding_table);
	else
		list_create(&binding_table, sizeof(KeyBinding));

	for(const KeyBinding& b : default_bindings)
		list_add(&binding_table, &b);

	// A missing or unreadable file leaves the defaults; a malformed line is
	// skipped by the parser.
	ini_parse(config_path, config_handler, nullptr);

	if(list_created(&settings_rows))
		list_clear(&settings_rows);
	else
		list_create(&settings_rows, sizeof(SettingRow));
	add_settings_rows();
}

// Stores value in the entries with this key in its own section: a key of the
// same name in another section (a "name" under some other heading) is not ours
// and keeps its value. A key the file did not have yet is appended to the end
// of its section (the section is created at the end of the file when missing),
// so that no change is lost.
static void store_value(const char* section, const char* key, const char* value) {
	// Every entry of the key gets the value: the reader applies them in order,
	// so a later one left as it was would take the setting back on the next
	// start (and a cut long value would even change it).
	int last_in_section = -1;
	bool stored = false;
	for(int i = 0; i < list_size(&config_lines); i++) {
		ConfigLine* line = (ConfigLine*)list_get(&config_lines, i);
		if(strcmp(line->section, section))
			continue;
		if(!strcmp(line->key, key)) {
			copy_text(line->value, sizeof(line->value), value);
			stored = true;
		}
		last_in_section = i;
	}
	if(stored)
		return;

	ConfigLine line;
	copy_text(line.section, sizeof(line.section), section);
	copy_text(line.key, sizeof(line.key), key);
	copy_text(line.value, sizeof(line.value), value);
	list_add(&config_lines, &line);
	int at = last_in_section < 0 ? list_size(&config_lines) - 1 : last_in_section + 1;
	int n = list_size(&config_lines);
	if(at < n - 1) {
		ConfigLine* base = (ConfigLine*)config_lines.data;
		memmove(base + at + 1, base + at, (size_t)(n - 1 - at) * sizeof(ConfigLine));
		base[at] = line;
	}
}

void (*config_on_apply)(void) = nullptr;

void config_save(void) {
	if(config_on_apply)
		config_on_apply();

	if(!list_created(&config_lines))
		list_create(&config_lines, sizeof(ConfigLine));

	for(const ClientKey& k : client_keys) {
		char value[256];
		k.format(&settings, value, sizeof(value));
		store_value("client", k.key, value);
	}

	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(!b->name[0])
			continue; // not configurable
		char value[32];
		snprintf(value, sizeof(value), "%i", b->key);
		store_value("controls", b->name, value);
	}

	// The text is made in memory and replaces the file in one step: a crash
	// while it is written leaves the old file.
	char* text = nullptr;
	size_t text_length = 0;
	FILE* fp = open_memstream(&text, &text_length);
	CHECK_ALLOCATION_ERROR(fp);

	const char* previous_section = nullptr;
	for(int i = 0; i < list_size(&config_lines); i++) {
		ConfigLine* line = (ConfigLine*)list_get(&config_lines, i);
		if(!previous_section || strcmp(previous_section, line->section))
			fprintf(fp, "\r\n[%s]\r\n", line->section);
		previous_section = line->section;

		const char* value = line->value;
		char long_value[256];
		if(!strcmp(line->section, "client")) {
			for(size_t k = 0; k < sizeof(client_keys) / sizeof(*client_keys); k++) {
				if(written_from_settings(k) && !strcmp(line->key, client_keys[k].key)) {
					client_keys[k].format(&settings, long_value, sizeof(long_value));
					value = long_value;
				}
			}
		}
		// A line that starts with white space continues the previous key, so
		// an empty key is written without the padding. A key kept whole goes
		// without the blank after "=": its line then is no longer than the one
		// read, which the reader took whole.
		if(!line->key[0])
			fprintf(fp, "= %s\r\n", value);
		else if(strlen(line->key) > 31)
			fprintf(fp, "%s=%s\r\n", line->key, value);
		else
			fprintf(fp, "%-31s= %s\r\n", line->key, value);
	}
	bool made = fclose(fp) == 0;
	CHECK_ALLOCATION_ERROR(made);
	file_replace(config_path, text, text_length); // a file that cannot be written is not reported
	free(text);
}

int binding_translate(int value, int direction) {
	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(direction == 0 && b->key == value)
			return b->action;
		if(direction == 1 && b->action == value)
			return b->key;
	}
	return -1;
}

KeyBinding* binding_for_action(int action) {
	for(int i = 0; i < list_size(&binding_table); i++) {
		KeyBinding* b = (KeyBinding*)list_get(&binding_table, i);
		if(b->action == action)
			return b;
	}
	return nullptr;
}
