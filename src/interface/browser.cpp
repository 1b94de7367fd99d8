// The server browser screen: init, the two downloads, the table drawing and
// the input. The rows live in browser_rows under browser_lock; everything
// else here is main-thread state.
#include "interface/browser.h"

#include <GL/glew.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/action.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "interface/chat.h"
#include "interface/options.h"
#include "network/http.h"
#include "network/network.h"
#include "platform/window.h"
#include "rendering/font.h"
#include "rendering/texture.h"
#include "simulation/editor.h"
#include "simulation/player.h"
#include "world/chunk.h"
#include "world/map.h"

BrowserHooks browser_hooks;

// --- Rows (browser_lock) ---
std::mutex browser_lock;
std::vector<BrowserRow> browser_rows;
int browser_player_total = 0;

// --- Screen state, reset by init ---
float browser_scroll = 0.0f;
int browser_hover = -1;
int browser_drag = 0;
int browser_list_started = 0;
int browser_version_alert = 0;
char browser_filter[256];
int browser_filter_focus = 0;

namespace {

// The row of the shown ones under the cursor (browser_hover_update).
int hover_among(const std::vector<BrowserRow>& shown, double cursor_x, double cursor_y, int width, int height);

// Insert marks the row under the cursor as a favourite (letters would land in
// the entry line).
constexpr int KEY_FAVOURITE = 260;

// The identifier of the row under the cursor: what a click joins, even when a
// ping result has re-sorted the rows since the frame found it.
char hover_identifier[32];
// The address field; typed text goes to it unless the filter has the focus.
char address_field[256];
// The rows shown through the filter this frame: found by the update, drawn
// and hit-tested from the same copy.
std::vector<BrowserRow> shown_this_frame;
// The row a join from this screen is connecting to, remembered once the
// connection is made.
BrowserRow joining;

// --- The map cache, read by init ---
std::vector<MapCacheEntry> cached_maps;
// The map of the row under the cursor at the last hover update.
char hover_map[21];

// Decoded top views, newest last: one per cache file asked for (pixels empty
// for a file that is no map), a few at most.
struct PreviewImage {
	std::string path;
	std::vector<uint32_t> pixels;
};
constexpr size_t PREVIEW_IMAGES_MAX = 4;
std::vector<PreviewImage> preview_images;
// The cache file whose top view texture_map_preview holds.
std::string preview_uploaded;

const MapCacheEntry* cached_map(const char* map) {
	if(!map[0])
		return nullptr;
	for(const MapCacheEntry& entry : cached_maps)
		if(!strcmp(entry.name, map))
			return &entry;
	return nullptr;
}

// The cache file's top view at half size, each pixel the mean of four.
PreviewImage decode_preview(const char* path) {
	PreviewImage image{path, {}};
	size_t length = 0;
	uint8_t* data = file_readable(path) ? (uint8_t*)file_load(path, &length) : nullptr;
	if(!data)
		return image;
	std::vector<uint8_t> full((size_t)map_extent_x * map_extent_z * 4);
	bool whole = vxl_top_view(data, length, full.data());
	free(data);
	if(!whole) {
		log_warn("%s is not a complete map image; no preview", path);
		return image;
	}
	constexpr int N = BROWSER_PREVIEW_SIZE, STEP = map_extent_x / N;
	static_assert(map_extent_x == map_extent_z && map_extent_x % N == 0);
	image.pixels.resize((size_t)N * N);
	for(int z = 0; z < N; z++)
		for(int x = 0; x < N; x++) {
			uint8_t out[4];
			for(int c = 0; c < 4; c++) {
				int sum = 0;
				for(int dz = 0; dz < STEP; dz++)
					for(int dx = 0; dx < STEP; dx++)
						sum += full[(((size_t)z * STEP + dz) * map_extent_x + (size_t)x * STEP + dx) * 4 + c];
				out[c] = (uint8_t)(sum / (STEP * STEP));
			}
			memcpy(&image.pixels[(size_t)z * N + x], out, 4);
		}
	return image;
}

// --- Downloads, reset by init ---
HttpRequest* list_request = nullptr;
HttpRequest* version_request = nullptr;
float list_retry_at = -1.0f;  // when a failed list download is tried again; < 0 none
int list_failed_code = 0;     // the status of the reply that failed it; 0: no reply
bool list_unreadable = false; // the last list that arrived was no JSON array

// The recent servers that the rows do not list yet are added (unknown
// players), so they can be joined while the public list is unreachable.
// Until such a row answers a ping it is no server found: not counted.
// Guarded by browser_lock (the ping thread merges rows).
std::vector<std::string> recent_added;

// Returns the identifiers added, for recent_added.
std::vector<std::string> add_recent(std::vector<BrowserRow>* rows) {
	std::vector<std::string> added;
	for(const BrowserRow& r : browser_recent()) {
		bool listed = false;
		for(const BrowserRow& row : *rows)
			listed = listed || browser_same_server(row.identifier, r.identifier);
		if(!listed && (int)rows->size() < BROWSER_ROWS_MAX) {
			rows->push_back(r);
			added.emplace_back(r.identifier);
		}
	}
	return added;
}

void pings_clear(void) {
	if(browser_hooks.ping_clear)
		browser_hooks.ping_clear();
}

// Probes every row with a server address. Called without browser_lock: the
// ping module takes its own.
void pings_start(const std::vector<BrowserRow>& rows) {
	pings_clear();
	if(!browser_hooks.ping_add || !browser_hooks.ping_start)
		return;
	for(const BrowserRow& row : rows) {
		if(browser_row_is_lan(row))
			continue;
		char host[256];
		int port = 0;
		if(network_parse_address(row.identifier, host, sizeof(host), &port))
			browser_hooks.ping_add(host, port, row.identifier);
	}
	browser_hooks.ping_start();
}

void start_list_download(void) {
	list_request = http_get(settings.server_list_url);
	browser_list_started = list_request != nullptr;
	list_retry_at = -1.0f;
	list_unreadable = false;
}

void list_arrived(const char* body, size_t size) {
	std::vector<BrowserRow> rows;
	int total = 0;
	list_unreadable = !browser_list_read(body, size, &rows, &total);
	if(list_unreadable)
		log_warn("The server list from %s is not a JSON array; no servers listed", settings.server_list_url);
	std::vector<std::string> added = add_recent(&rows);
	{
		std::lock_guard<std::mutex> hold(browser_lock);
		recent_added = added;
		// LAN servers found meanwhile stay, unless the list names them too.
		for(const BrowserRow& row : browser_rows) {
			bool listed = std::any_of(rows.begin(), rows.end(), [&](const BrowserRow& r) {
				return browser_same_server(r.identifier, row.identifier);
			});
			if(browser_row_is_lan(row) && !listed && (int)rows.size() < BROWSER_ROWS_MAX)
				rows.push_back(row);
		}
		browser_sort(&rows);
		browser_rows = rows;
		browser_player_total = total;
	}
	pings_start(rows);
}

// --- Layout helpers ---

const OptionsTab browser_tabs[2] = {{250.0f, "Settings", &hud_options}, {340.0f, "Controls", &hud_keymap}};

// The filter field, right of the join picture (window x, bottom-up y).
float filter_left(int width, float s) {
	return width / 2.0f + 148.0f * s;
}
// It sits a little lower than the address field: the server count above it
// reaches down to the address field's top.
constexpr float FILTER_WIDTH = 152.0f;
constexpr float FILTER_TOP = 481.0f;

// The field typed text and the editing keys go to.
char* focused_field(void) {
	return browser_filter_focus ? browser_filter : address_field;
}

std::vector<BrowserRow> shown_rows_locked(const char* filter) {
	std::vector<BrowserRow> shown;
	for(const BrowserRow& row : browser_rows)
		if(browser_row_matches(&row, filter))
			shown.push_back(row);
	return shown;
}

void join_row(const char* identifier) {
	char copy[32];
	snprintf(copy, sizeof(copy), "%s", identifier);
	browser_join(copy);
}

// --- The screen's callbacks ---

void free_requests(void) {
	if(list_request)
		http_free(list_request);
	if(version_request)
		http_free(version_request);
	list_request = version_request = nullptr;
	list_retry_at = -1.0f;
}

void browser_init(void) {
	pings_clear();
	// Coming back here leaves the game; a connect under way goes on.
	if(network_connected && !network_connect_pending())
		network_disconnect();
	window_cursor_mode(CURSOR_FREE);

	browser_drag = 0;
	browser_scroll = 0.0f;
	browser_hover = -1;
	hover_identifier[0] = 0;
	shown_this_frame.clear();
	// Requests of a visit that was not closed are released, not leaked.
	free_requests();

	browser_saved_load();
	browser_cache_index_load();
	std::vector<BrowserRow> rows;
	std::vector<std::string> added = add_recent(&rows);
	{
		std::lock_guard<std::mutex> hold(browser_lock);
		recent_added = added;
		browser_sort(&rows);
		browser_rows = rows;
		browser_player_total = 0;
	}

	start_list_download();
	version_request = http_get(settings.version_url);

	chat_typing = 1;
	address_field[0] = 0;
	browser_filter[0] = 0;
	browser_filter_focus = 0;
	browser_version_alert = 0;
	if(!rows.empty())
		pings_start(rows);
}

// Leaving the screen lets its downloads go: the next visit starts its own.
void browser_close(void) {
	free_requests();
	browser_drag = 0;
	chat_typing = 0;
}

// The downloads advance, then the rows shown and the one under the cursor
// are found (which keeps the scroll within the rows) for the drawing and the
// next click.
void browser_update(float dt) {
	(void)dt;
	browser_update_downloads(clock_now());
	double cx, cy;
	window_cursor_pos(&cx, &cy);
	shown_this_frame = browser_shown_rows();
	hover_among(shown_this_frame, cx, cy, settings.window_width, settings.window_height);
	// A map hovered for the first time is read here, not while drawing.
	browser_preview();
}

void browser_text(unsigned int codepoint) {
	static_assert(sizeof(address_field) == sizeof(browser_filter), "both fields take the same text");
	hud_text_append(focused_field(), sizeof(address_field), codepoint);
}

// The mark of a row whose map is cached: a small green map tile in a light
// frame, just before the map's name.
void draw_cached_mark(float x, float y, float s, float b) {
	glDisable(GL_TEXTURE_2D);
	glColor3f(0.85f * b, 0.85f * b, 0.8f * b);
	texture_draw_frame(x, y, 10.0f * s, 10.0f * s);
	glColor3f(0.3f * b, 0.65f * b, 0.3f * b);
	texture_draw_frame(x + 1.5f * s, y - 1.5f * s, 7.0f * s, 7.0f * s);
	glColor3f(0.35f * b, 0.5f * b, 0.85f * b);
	texture_draw_frame(x + 5.0f * s, y - 5.0f * s, 3.5f * s, 3.5f * s);
	glColor3f(b, b, b);
}

void draw_row(const BrowserRow& row, float x0, float y, float s, bool hovered) {
	BrowserRowLook look = browser_row_look(&row, hovered);
	float b = look.brightness;
	glColor3f(b, b, b);
	font_draw(x0, y, 16.0f * s, look.players);
	if(browser_is_favourite(row.identifier))
		glColor3f(b, b, 0.0f);
	font_draw(x0 + 75.0f * s, y, 16.0f * s, row.name);
	glColor3f(b, b, b);
	font_draw(x0 + 335.0f * s, y, 16.0f * s, row.map);
	if(look.map_cached)
		draw_cached_mark(x0 + 320.0f * s, y - 3.0f * s, s, b);
	font_draw(x0 + 490.0f * s, y, 16.0f * s, row.game_mode);

	glColor3f(1.0f, 1.0f, 1.0f);
	float u, v;
	flag_atlas_cell(row.country, &u, &v);
	texture_draw_region(&texture_ui_flags, x0 + 55.0f * s, y - 2.0f * s, 18.0f * s, 12.0f * s, u, v, 0.0703125f,
	                    0.046875f);

	glColor3fv(look.ping_rgb);
	font_draw(x0 + 560.0f * s, y, 16.0f * s, look.ping);
	glColor3f(1.0f, 1.0f, 1.0f);
}

void draw_table(int W, int H, float s) {
	(void)H;
	float x0 = options_panel_left(W, s);
	const std::vector<BrowserRow>& shown = shown_this_frame;
	glColor3f(1.0f, 1.0f, 1.0f);
	texture_draw_frame(x0 - 20.0f * s, browser_scroll_bar_y(browser_scroll, (int)shown.size(), s), 10.0f * s,
	                   20.0f * s);

	glEnable(GL_SCISSOR_TEST);
	glScissor((int)x0, (int)(50.0f * s), (int)(600.0f * s), (int)(380.0f * s));
	for(size_t i = 0; i < shown.size(); i++) {
		float top = 450.0f * s - 20.0f * s * (i + 1) - browser_scroll;
		if(top < 30.0f * s || top > 470.0f * s)
			continue; // outside the band
		bool hovered = (int)i == browser_hover;
		if(hovered) {
			glEnable(GL_BLEND);
			glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
			glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
			texture_draw_frame(x0, 450.0f * s - 20.0f * s * (i + 0.9f) - browser_scroll, 600.0f * s, 20.0f * s);
			glDisable(GL_BLEND);
		}
		draw_row(shown[i], x0, top, s, hovered);
	}
	glDisable(GL_SCISSOR_TEST);
}

// The hovered row's cached map, in the table's band on the right: at its
// top while the hovered row is in the lower half (a short list leaves the
// top free), else at its bottom, so that it never covers the row itself.
constexpr float PREVIEW_SIDE = 184.0f, PREVIEW_MARGIN = 8.0f;

void draw_preview(float s) {
	BrowserPreview preview = browser_preview();
	if(!preview.shown)
		return;
	const MapCacheEntry* entry = cached_map(preview.map);
	if(!entry)
		return;
	if(!texture_map_preview.texture_id || preview_uploaded != entry->path) {
		size_t bytes = (size_t)BROWSER_PREVIEW_SIZE * BROWSER_PREVIEW_SIZE * sizeof(uint32_t);
		uint32_t* pixels = (uint32_t*)malloc(bytes);
		CHECK_ALLOCATION_ERROR(pixels);
		memcpy(pixels, preview.pixels, bytes);
		texture_create_raw(&texture_map_preview, BROWSER_PREVIEW_SIZE, BROWSER_PREVIEW_SIZE, pixels);
		glBindTexture(GL_TEXTURE_2D, texture_map_preview.texture_id);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
		glBindTexture(GL_TEXTURE_2D, 0);
		preview_uploaded = entry->path;
	}
	int W = settings.window_width;
	float width = PREVIEW_SIDE + 2.0f * PREVIEW_MARGIN;
	float height = PREVIEW_SIDE + 3.0f * PREVIEW_MARGIN + 16.0f;
	float right = options_panel_left(W, s) + 600.0f * s;
	float left = right - width * s;
	// The hovered row's text top, bottom-up, against the band's middle.
	float row_top = 450.0f * s - 20.0f * s * (browser_hover + 1) - browser_scroll;
	float top = row_top < 240.0f * s ? 424.0f * s : (52.0f + height) * s;
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glDisable(GL_TEXTURE_2D);
	glColor4f(0.0f, 0.0f, 0.0f, 0.85f);
	texture_draw_frame(left, top, width * s, height * s);
	glDisable(GL_BLEND);
	glColor3f(1.0f, 1.0f, 1.0f);
	float x = left + PREVIEW_MARGIN * s;
	font_draw_cut(x, top - PREVIEW_MARGIN * s, 16.0f * s, preview.map, x + PREVIEW_SIDE * s);
	texture_draw(&texture_map_preview, x, top - (2.0f * PREVIEW_MARGIN + 16.0f) * s, PREVIEW_SIDE * s,
	             PREVIEW_SIDE * s);
}

void draw_version_notice(int W, int H, float s) {
	char line[256];
	snprintf(line, sizeof(line), "Head over to %s or click", settings.download_url);
	// The box grows with the download address, which is a setting of any
	// length. The three lines of 16-unit text sit 16 units apart.
	float width = std::max(350.0f * s, font_text_width(16.0f * s, line) + 24.0f * s);
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(0.0f, 0.0f, 0.0f, 0.9f);
	texture_draw_frame((W - width) / 2.0f, (H + 200.0f * s) / 2.0f, width, 200.0f * s);
	glDisable(GL_BLEND);
	float b0 = (H - 200.0f * s) / 2.0f;
	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw_centered(W / 2.0f, b0 + 150.0f * s, 22.0f * s, "NEW CLIENT VERSION AVAILABLE!");
	glColor3f(1.0f, 1.0f, 1.0f);
	font_draw_centered(W / 2.0f, b0 + 78.0f * s, 16.0f * s, "Your game is outdated and should be");
	font_draw_centered(W / 2.0f, b0 + 62.0f * s, 16.0f * s, "updated immediately.");
	font_draw_centered(W / 2.0f, b0 + 46.0f * s, 16.0f * s, line);
}

// A box 100 units high across the middle of the screen, of the given width,
// in a translucent colour; blending stays on for its text. Returns the box's
// bottom edge, which the text is placed from.
float centre_box(int W, int H, float s, float width, float r, float g, float b, float a) {
	glEnable(GL_BLEND);
	glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
	glColor4f(r, g, b, a);
	texture_draw_frame((W - width) / 2.0f, (H + 100.0f * s) / 2.0f, width, 100.0f * s);
	return (H - 100.0f * s) / 2.0f;
}

bool disconnect_notice_shown(void) {
	float age = clock_now() - chat_notice_time;
	return age < chat_notice_duration;
}

void draw_disconnect_notice(int W, int H, float s) {
	if(!disconnect_notice_shown())
		return;
	float age = clock_now() - chat_notice_time;
	float f = 1.0f - age / chat_notice_duration;
	char line[300];
	snprintf(line, sizeof(line), "Reason: %s.", chat_notice_text);
	// A long reason widens the box rather than run past its sides.
	float width = std::max(350.0f * s, font_text_width(22.0f * s, line) + 24.0f * s);
	float b0 = centre_box(W, H, s, width, 1.0f, 0.0f, 0.0f, f > 0.25f ? 0.9f : 3.6f * f);
	glColor4f(1.0f, 1.0f, 1.0f, f > 0.25f ? 1.0f : 4.0f * f);
	font_draw_centered(W / 2.0f, b0 + 80.0f * s, 22.0f * s, "Disconnected from server");
	font_draw_centered(W / 2.0f, b0 + 40.0f * s, 22.0f * s, line);
	glDisable(GL_BLEND);
	glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// While a connect is under way: where to, and how to give up. It takes the
// place of the disconnect notice, which an attempt refused on its way may
// have started.
void draw_connecting(int W, int H, float s) {
	char line[300];
	snprintf(line, sizeof(line), "Connecting to %s", network_connect_address());
	float width = std::max(350.0f * s, font_text_width(22.0f * s, line) + 24.0f * s);
	float b0 = centre_box(W, H, s, width, 0.0f, 0.0f, 0.0f, 0.9f);
	glColor3f(1.0f, 1.0f, 0.0f);
	font_draw_centered(W / 2.0f, b0 + 80.0f * s, 22.0f * s, line);
	glColor3f(1.0f, 1.0f, 1.0f);
	font_draw_centered(W / 2.0f, b0 + 40.0f * s, 18.0f * s, "Escape cancels");
	glDisable(GL_BLEND);
}

void draw_status(int W, int H, float s) {
	const char* text = browser_status_text();
	if(!text)
		return;
	const Texture* picture = &texture_ui_alert;
	float angle = 0.0f;
	if(list_request) {
		picture = &texture_ui_wait;
		angle = -5.0f * clock_now();
	}
	// The disconnect notice holds the middle of the screen while it shows:
	// the status goes under its box, with the same gap as between its own
	// picture and text.
	float y = H / 2.0f;
	if(disconnect_notice_shown())
		y = (H - 100.0f * s) / 2.0f - 32.0f * s;
	glColor3f(1.0f, 1.0f, 1.0f);
	texture_draw_rotated(picture, W / 2.0f, y, 48.0f * s, 48.0f * s, angle);
	font_draw_centered(W / 2.0f, y - 24.0f * s, 18.0f * s, text);
}

void browser_render_2D(float scale_x, float scale_y) {
	(void)scale_x;
	int W = settings.window_width, H = settings.window_height;
	float s = scale_y;
	options_draw_frame(W, H, s, "Server list");

	float x0 = options_panel_left(W, s);
	options_draw_tabs(browser_tabs, x0, s);

	int row_count = browser_server_count();
	int total;
	{
		std::lock_guard<std::mutex> hold(browser_lock);
		total = browser_player_total;
	}
	char text[64];
	glColor3f(1.0f, 1.0f, 0.0f);
	snprintf(text, sizeof(text), "%i players", total);
	font_draw(W / 2.0f + 300.0f * s - font_text_width(36.0f * s, text), 535.0f * s, 36.0f * s, text);
	snprintf(text, sizeof(text), "on %i servers", row_count);
	font_draw(W / 2.0f + 300.0f * s - font_text_width(18.0f * s, text), 499.0f * s, 18.0f * s, text);

	// The address field, the join picture and the filter field.
	glColor3f(1.0f, 1.0f, 1.0f);
	options_draw_field(W / 2.0f - 300.0f * s, 485.0f * s, 384.0f * s, s);
	texture_draw(&texture_ui_join, W / 2.0f + 105.0f * s, 485.0f * s, 32.0f * s, 32.0f * s);
	options_draw_field(filter_left(W, s), FILTER_TOP * s, FILTER_WIDTH * s, s);
	char line[300];
	snprintf(line, sizeof(line), "%s%s", address_field, browser_filter_focus ? "" : "_");
	font_draw(x0 + font_text_width(24.0f * s, " "), 481.0f * s, 24.0f * s, line);
	float fx = filter_left(W, s) + 8.0f * s;
	if(!browser_filter[0] && !browser_filter_focus) {
		glColor3f(0.5f, 0.5f, 0.5f);
		font_draw(fx, (FILTER_TOP - 6.0f) * s, 18.0f * s, "filter");
	} else {
		snprintf(line, sizeof(line), "%s%s", browser_filter, browser_filter_focus ? "_" : "");
		// Only the end of a long filter fits the field.
		const char* shown = line;
		while(shown[0] && font_text_width(18.0f * s, shown) > (FILTER_WIDTH - 16.0f) * s)
			shown++;
		glColor3f(1.0f, 1.0f, 1.0f);
		font_draw(fx, (FILTER_TOP - 6.0f) * s, 18.0f * s, shown);
	}

	glColor3f(1.0f, 1.0f, 1.0f);
	font_draw(x0, 450.0f * s, 18.0f * s, "Players");
	font_draw(x0 + 75.0f * s, 450.0f * s, 18.0f * s, "Name");
	font_draw(x0 + 335.0f * s, 450.0f * s, 18.0f * s, "Map");
	font_draw(x0 + 490.0f * s, 450.0f * s, 18.0f * s, "Mode");
	font_draw(x0 + 560.0f * s, 450.0f * s, 18.0f * s, "Ping");

	draw_table(W, H, s);
	draw_preview(s);
	if(browser_version_alert)
		draw_version_notice(W, H, s);
	// A connect under way is all the middle of the screen shows.
	if(network_connect_pending()) {
		draw_connecting(W, H, s);
		return;
	}
	draw_disconnect_notice(W, H, s);
	draw_status(W, H, s);
}

void browser_keyboard(int key, int action, int mods, int raw_key) {
	(void)mods;
	if(action == 1)
		return; // presses do nothing; releases and repeats act
	if(!browser_drag) {
		if(key == ACTION_MOVE_FORWARD || key == ACTION_CUBE_COLOR_UP)
			browser_scroll += 20.0f;
		if(key == ACTION_MOVE_BACKWARD || key == ACTION_CUBE_COLOR_DOWN)
			browser_scroll -= 20.0f;
	}
	char* line = focused_field();
	if(key == ACTION_QUIT && action == 0 && network_connect_pending())
		network_connect_cancel();
	else if(key == ACTION_ENTER && !browser_filter_focus && line[0])
		browser_join(line);
	else if(key == ACTION_BACKSPACE && line[0])
		line[strlen(line) - 1] = 0;
	else if(key == ACTION_VIEW_SCORE && action == 0)
		browser_filter_focus = !browser_filter_focus; // Tab moves between the two fields
	else if(raw_key == KEY_FAVOURITE && action == 0 && hover_identifier[0])
		browser_toggle_favourite(hover_identifier);
}

void browser_mouse_position(double x, double y) {
	(void)x;
	if(!browser_drag)
		return;
	float s = settings.window_height / 600.0f;
	int count = (int)browser_shown_rows().size();
	browser_scroll = (380.0f - 20.0f * count) * ((float)y - 160.0f * s) / 380.0f;
}

void browser_mouse_click(int button, int action, int mods) {
	(void)mods;
	if(action == INPUT_RELEASE) {
		browser_drag = 0;
		return;
	}
	if(action != INPUT_PRESS)
		return;
	int W = settings.window_width, H = settings.window_height;
	float s = H / 600.0f;
	double x, y;
	window_cursor_pos(&x, &y);

	if(browser_version_alert) {
		browser_version_alert = 0;
		if(browser_hooks.open_url)
			browser_hooks.open_url(settings.download_url);
		return;
	}
	// The row under the pointer now: the last frame's can be stale, when the
	// pointer moved since or the screen has just opened.
	browser_hover_update(x, y, W, H);
	const char* target = browser_click_target();
	if(target) {
		// The right button marks a favourite instead of joining.
		if(button == MOUSE_RIGHT) {
			browser_toggle_favourite(target);
			std::lock_guard<std::mutex> hold(browser_lock);
			browser_sort(&browser_rows);
		} else {
			join_row(target);
		}
		return;
	}

	float x0 = options_panel_left(W, s);
	if(options_click_tabs(browser_tabs, x, y, x0, s))
		return;

	float top = H - browser_scroll_bar_y(browser_scroll, (int)browser_shown_rows().size(), s);
	if(x >= x0 - 20.0f * s && x <= x0 - 10.0f * s && y >= top && y <= top + 20.0f * s) {
		browser_drag = 1;
		return;
	}

	// The two fields: a click gives the focus.
	if(y >= H - 485.0f * s && y < H - 453.0f * s && x >= W / 2.0f - 300.0f * s && x < W / 2.0f + 84.0f * s)
		browser_filter_focus = 0;
	if(y >= H - FILTER_TOP * s && y < H - (FILTER_TOP - 32.0f) * s && x >= filter_left(W, s) &&
	   x < filter_left(W, s) + FILTER_WIDTH * s)
		browser_filter_focus = 1;
}

void browser_mouse_scroll(double y_offset) {
	if(!browser_drag)
		browser_scroll += (float)y_offset * 20.0f;
}

} // namespace

Hud hud_browser = {
    .init = browser_init,
    .render_3D = nullptr,
    .render_2D = browser_render_2D,
    .input_keyboard = browser_keyboard,
    .input_mouse_position = browser_mouse_position,
    .input_mouse_click = browser_mouse_click,
    .input_mouse_scroll = browser_mouse_scroll,
    .render_world = 0,
    .render_local_player = 0,
    .update = browser_update,
    .close = browser_close,
    .input_text = browser_text,
};

// --- Public functions ---

bool browser_open_map(const char* path) {
	if(!file_readable(path)) {
		log_warn("Cannot open %s as a map: not a readable file", path);
		return false;
	}
	size_t length = 0;
	uint8_t* data = (uint8_t*)file_load(path, &length);
	if(!data)
		return false; // gone since the check; file_load said why
	// Nothing of the map shown before survives into this one, and a connect
	// under way is given up for it.
	network_connect_cancel();
	if(browser_hooks.new_map)
		browser_hooks.new_map();
	vxl_decode(data, length, map_voxels);
	free(data);
	editor_open(path);
	chunk_mark_all();
	player_spawn_offline();
	log_info("Opened the map %s", path);
	hud_switch(&hud_play);
	return true;
}

namespace {

// What the browser knows of a server: its row in the list (or the LAN's), or
// else its entry among the recent servers, or else only its address.
BrowserRow known_row(const char* address) {
	BrowserRow known = {};
	snprintf(known.identifier, sizeof(known.identifier), "%s", address);
	known.players_current = -1;
	known.ping = -1;
	{
		std::lock_guard<std::mutex> hold(browser_lock);
		for(const BrowserRow& row : browser_rows)
			if(browser_same_server(row.identifier, address))
				return row;
	}
	for(const BrowserRow& row : browser_recent())
		if(browser_same_server(row.identifier, address))
			return row;
	return known;
}

// What the game itself says of the server: the map's name and the game mode
// once the state packet has come. A server known by its address alone is
// named by it.
void with_game_details(BrowserRow* row) {
	if(network_map_name[0])
		snprintf(row->map, sizeof(row->map), "%s", network_map_name);
	if(network_state_received && (gamestate.gamemode == GAMEMODE_CTF || gamestate.gamemode == GAMEMODE_TC))
		snprintf(row->game_mode, sizeof(row->game_mode), "%s", gamestate.gamemode == GAMEMODE_CTF ? "ctf" : "tc");
	if(!row->name[0]) {
		const char* scheme = strstr(row->identifier, "://");
		snprintf(row->name, sizeof(row->name), "%s", scheme ? scheme + 3 : row->identifier);
	}
}

} // namespace

void browser_join(const char* address) {
	if(file_exists(address)) {
		browser_open_map(address); // anything but a readable file stays here
		return;
	}
	joining = known_row(address);
	pings_clear();
	// The outcome comes back through browser_connect_finished.
	if(!network_connect(address))
		hud_switch(&hud_browser);
}

void browser_remember_join(const char* address) {
	BrowserRow row = known_row(address);
	with_game_details(&row);
	browser_remember(&row);
}

void browser_remember_game(const char* address) {
	for(const BrowserRow& r : browser_recent()) {
		if(!browser_same_server(r.identifier, address))
			continue;
		BrowserRow row = r;
		with_game_details(&row);
		if(memcmp(&row, &r, sizeof(row)) != 0)
			browser_remember(&row);
		return;
	}
}

void browser_connect_finished(int ok) {
	if(ok < 0)
		return; // given up: the browser stays as it is
	if(ok) {
		log_info("Connection to %s successful", log_server_string(network_connect_address()).text);
		with_game_details(&joining);
		browser_remember(&joining);
		hud_switch(&hud_play);
	} else {
		hud_switch(&hud_browser);
	}
}

bool browser_update_downloads(float now) {
	if(version_request) {
		int status = http_update(version_request);
		if(status == HTTP_COMPLETED) {
			const char* body = (const char*)version_request->response_data;
			log_info("newest game version: %s", log_server_text(body, version_request->response_size).text);
			log_info("current game version: %s", CLIENT_VERSION);
			// The whole body is the version: a line end, or anything behind a
			// zero byte, makes it another one.
			size_t size = version_request->response_size;
			browser_version_alert = size != strlen(CLIENT_VERSION) || memcmp(body, CLIENT_VERSION, size) != 0;
		}
		if(status != HTTP_PENDING) {
			http_free(version_request);
			version_request = nullptr;
		}
	}

	if(!list_request) {
		if(list_retry_at >= 0.0f && now >= list_retry_at)
			start_list_download();
		return false;
	}
	int status = http_update(list_request);
	if(status == HTTP_PENDING)
		return false;
	bool arrived = status == HTTP_COMPLETED;
	if(arrived) {
		list_arrived((const char*)list_request->response_data, list_request->response_size);
	} else {
		// Only the download is tried again, after a pause: the typed address,
		// the connection state and the rows stay as they are.
		// (The HTTP client has logged the failure.)
		log_info("Trying the server list again in %.0f s", BROWSER_RETRY_SECONDS);
		list_retry_at = now + BROWSER_RETRY_SECONDS;
		list_failed_code = list_request->status_code;
	}
	http_free(list_request);
	list_request = nullptr;
	return arrived;
}

float browser_scroll_floor(int row_count, float s) {
	return (380.0f - 20.0f * row_count) * s;
}

float browser_scroll_bar_y(float scroll, int row_count, float s) {
	float floor = browser_scroll_floor(row_count, s);
	// A list that fits the band (19 rows or fewer) has nothing to scroll: the
	// bar rests at the bottom, where it also is for fewer rows.
	float ratio = floor < 0.0f ? scroll / floor : 1.0f;
	return 450.0f * s - 380.0f * s * ratio;
}

int browser_hover_update(double cursor_x, double cursor_y, int width, int height) {
	return hover_among(browser_shown_rows(), cursor_x, cursor_y, width, height);
}

namespace {

int hover_among(const std::vector<BrowserRow>& shown, double cursor_x, double cursor_y, int width, int height) {
	float s = height / 600.0f;
	float x0 = options_panel_left(width, s);
	float y = (float)(height - cursor_y);
	browser_hover = -1;
	hover_identifier[0] = 0;
	hover_map[0] = 0;
	browser_scroll = std::max(std::min(browser_scroll, 0.0f), browser_scroll_floor((int)shown.size(), s));
	if(cursor_x < x0 || cursor_x >= x0 + 600.0f * s || y >= 430.0f * s || y < 50.0f * s)
		return -1;
	for(size_t i = 0; i < shown.size(); i++) {
		float upper = 450.0f * s - 20.0f * s * (i + 0.9f) - browser_scroll;
		float lower = 450.0f * s - 20.0f * s * (i + 1.9f) - browser_scroll;
		if(y < upper && y >= lower) {
			browser_hover = (int)i;
			snprintf(hover_identifier, sizeof(hover_identifier), "%s", shown[i].identifier);
			snprintf(hover_map, sizeof(hover_map), "%s", shown[i].map);
			break;
		}
	}
	return browser_hover;
}

} // namespace

BrowserRowLook browser_row_look(const BrowserRow* row, bool hovered) {
	BrowserRowLook look = {};
	int current = row->players_current;
	bool room = current > 0 && current < row->players_max;
	float b = hovered || current < 0 || room ? 1.0f : 0.5f;
	look.brightness = b;
	if(current < 0)
		snprintf(look.players, sizeof(look.players), "-");
	else
		snprintf(look.players, sizeof(look.players), "%i/%i", current, row->players_max);
	if(row->ping < 0)
		snprintf(look.ping, sizeof(look.ping), "?");
	else
		snprintf(look.ping, sizeof(look.ping), "%ims", row->ping);
	// An unmeasured ping (−1) is below 110 too: a green "?".
	float green[3] = {0.0f, b, 0.0f}, yellow[3] = {b, b, 0.0f}, red[3] = {b, 0.0f, 0.0f};
	const float* rgb = row->ping < 110 ? green : row->ping < 200 ? yellow : red;
	memcpy(look.ping_rgb, rgb, sizeof(look.ping_rgb));
	look.map_cached = cached_map(row->map) != nullptr;
	return look;
}

void browser_cache_index_load(void) {
	cached_maps = network_map_cache_index();
	preview_images.clear();
	preview_uploaded.clear();
}

BrowserPreview browser_preview(void) {
	BrowserPreview preview = {};
	const MapCacheEntry* entry = browser_hover >= 0 ? cached_map(hover_map) : nullptr;
	if(!entry)
		return preview;
	auto it = std::find_if(preview_images.begin(), preview_images.end(),
	                       [&](const PreviewImage& image) { return image.path == entry->path; });
	if(it == preview_images.end()) {
		if(preview_images.size() >= PREVIEW_IMAGES_MAX)
			preview_images.erase(preview_images.begin());
		preview_images.push_back(decode_preview(entry->path));
		it = preview_images.end() - 1;
	}
	if(it->pixels.empty()) {
		// Not a map after all: its rows lose the mark.
		std::string path = entry->path;
		cached_maps.erase(std::remove_if(cached_maps.begin(), cached_maps.end(),
		                                 [&](const MapCacheEntry& e) { return path == e.path; }),
		                  cached_maps.end());
		return preview;
	}
	preview.shown = true;
	snprintf(preview.map, sizeof(preview.map), "%s", entry->name);
	preview.pixels = it->pixels.data();
	return preview;
}

const char* browser_status_text(void) {
	static char said[64];
	if(list_request)
		return "Please wait...";
	// No request, or one that ended without any reply: the list server was
	// not reached. A reply that failed the download says what it was.
	if(!browser_list_started || (list_retry_at >= 0.0f && list_failed_code == 0))
		return "No connection";
	if(list_retry_at < 0.0f)
		return list_unreadable ? "Server list unreadable" : nullptr;
	if(list_failed_code >= 200 && list_failed_code < 300)
		return "Server list unreadable";
	snprintf(said, sizeof(said), "Server list error %d", list_failed_code);
	return said;
}

bool browser_list_pending(void) {
	return list_request != nullptr;
}

bool browser_version_pending(void) {
	return version_request != nullptr;
}

int browser_server_count(void) {
	std::lock_guard<std::mutex> hold(browser_lock);
	int n = 0;
	for(const BrowserRow& row : browser_rows)
		n += row.ping >= 0 || std::find(recent_added.begin(), recent_added.end(), row.identifier) == recent_added.end();
	return n;
}

const char* browser_click_target(void) {
	return browser_hover >= 0 && hover_identifier[0] ? hover_identifier : nullptr;
}

std::vector<BrowserRow> browser_shown_rows(void) {
	std::lock_guard<std::mutex> hold(browser_lock);
	return shown_rows_locked(browser_filter);
}

void browser_on_ping_result(const BrowserRow* entry, float seconds, const char* identifier) {
	std::lock_guard<std::mutex> hold(browser_lock);
	if(entry) {
		BrowserRow lan = *entry;
		snprintf(lan.country, sizeof(lan.country), "LAN");
		// A LAN server that answers again, or that the list names too (the
		// list writes the address dotted, the LAN answer as one number),
		// updates its row instead of adding another.
		auto it = std::find_if(browser_rows.begin(), browser_rows.end(),
		                       [&](const BrowserRow& r) { return browser_same_server(r.identifier, lan.identifier); });
		if(it != browser_rows.end()) {
			snprintf(lan.identifier, sizeof(lan.identifier), "%s", it->identifier);
			*it = lan;
		} else if((int)browser_rows.size() < BROWSER_ROWS_MAX) {
			browser_rows.push_back(lan);
		}
	} else if(identifier) {
		for(BrowserRow& row : browser_rows) {
			if(!strcmp(row.identifier, identifier)) {
				row.ping = (int32_t)ceilf(seconds * 1000.0f);
				break;
			}
		}
	}
	browser_sort(&browser_rows);
}

namespace {

// A row the recent list added that no LAN answer has taken; with
// browser_lock held.
bool only_remembered(const BrowserRow& row) {
	return !browser_row_is_lan(row) &&
	       std::find(recent_added.begin(), recent_added.end(), row.identifier) != recent_added.end();
}

// Two rows of one server become the first: what a LAN answer says wins over
// the list's, as when the answer comes after the list; a known ping stays.
void merge_row(BrowserRow* kept, const BrowserRow& gone) {
	if(browser_row_is_lan(gone) && !browser_row_is_lan(*kept)) {
		char identifier[sizeof(kept->identifier)];
		memcpy(identifier, kept->identifier, sizeof(identifier));
		*kept = gone;
		memcpy(kept->identifier, identifier, sizeof(identifier));
	}
	if(kept->ping < 0)
		kept->ping = gone.ping;
}

} // namespace

void browser_on_ping_resolved(const char* identifier, const char* address) {
	browser_learn_address(identifier, address);
	std::lock_guard<std::mutex> hold(browser_lock);
	std::vector<BrowserRow>& rows = browser_rows;
	for(size_t i = 0; i < rows.size(); i++) {
		for(size_t j = i + 1; j < rows.size();) {
			if(!browser_same_server(rows[i].identifier, rows[j].identifier)) {
				j++;
				continue;
			}
			// The row the list or the LAN found stays; a remembered one that
			// nothing has found yet goes.
			if(only_remembered(rows[i]) && !only_remembered(rows[j]))
				std::swap(rows[i], rows[j]);
			merge_row(&rows[i], rows[j]);
			rows.erase(rows.begin() + (ptrdiff_t)j);
		}
	}
	browser_sort(&rows);
}

void browser_on_ping_finished(void) {
	std::lock_guard<std::mutex> hold(browser_lock);
	browser_sort(&browser_rows);
}
