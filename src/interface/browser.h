// The server browser screen (hud_browser): the public list downloaded as JSON,
// round-trip times and LAN servers from the ping thread, favourites and the
// servers joined recently, a sorted, filtered, scrollable table, joining by
// click or by a typed address or map path, the version notice and the last
// disconnect reason. Main thread, except the two ping callbacks (ping thread),
// which touch the rows only under browser_lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "interface/hud.h"

constexpr const char* CLIENT_VERSION = "v0.1.3";

// One table row, plain data copied by value; every text is NUL-terminated.
typedef struct {
	int32_t players_current; // negative: unknown, shown as "-"
	int32_t players_max;
	char name[32];       // at most 31 characters
	char map[21];        // at most 20
	char game_mode[11];  // at most 7
	int32_t ping;        // ms, −1 until measured ("?")
	char identifier[32]; // "orq://host:port", at most 31
	char country[4];     // flag code, at most 3; "LAN" for local servers
} BrowserRow;

// A downloaded list holds at most this many rows; the rest is dropped. LAN
// answers and recent servers may add a few more, up to BROWSER_ROWS_MAX.
constexpr int BROWSER_LIST_MAX = 1000;
constexpr int BROWSER_ROWS_MAX = 1100;
// After a failed list download only the download is tried again, this long
// after the failure.
constexpr float BROWSER_RETRY_SECONDS = 5.0f;
// How many servers joined last are remembered.
constexpr int BROWSER_RECENT_MAX = 8;

// --- Rows: reset by every init, replaced when a list arrives; the ping thread
// appends LAN rows and fills in pings. All guarded by browser_lock. ---
extern std::mutex browser_lock;
extern std::vector<BrowserRow> browser_rows; // kept sorted
extern int browser_player_total;             // over the downloaded rows, saturating

// --- Screen state (main thread), reset by init. ---
extern float browser_scroll; // offset of the rows in screen units
extern int browser_hover;    // row drawn under the cursor last frame, −1 none
extern int browser_drag;     // the scroll bar is being dragged
extern int browser_list_started;
extern int browser_version_alert;
// The filter text on name and map, and whether typed text goes to it rather
// than to the address field.
extern char browser_filter[256];
extern int browser_filter_focus;

extern Hud hud_browser;

// --- The JSON list (browser_list.cpp) ---

// Reads a downloaded list body into rows (pings −1), at most BROWSER_LIST_MAX;
// *player_total gets the saturating sum of the known player counts. A body
// that is not JSON or not an array gives no rows and false (the caller logs).
bool browser_list_read(const char* body, size_t size, std::vector<BrowserRow>* rows, int* player_total);
// The table order: favourites, then LAN servers, then more players, then a
// smaller ping, then the name. Sorts in place.
void browser_sort(std::vector<BrowserRow>* rows);
// Whether the row passes the filter: the text occurs in the name or the map,
// ignoring case; an empty filter passes everything.
bool browser_row_matches(const BrowserRow* row, const char* filter);
// A row found on the local network (country "LAN").
bool browser_row_is_lan(const BrowserRow& row);

// --- Favourites and recent servers (browser_saved.cpp), kept in files beside
// config.ini and read at each init. ---
bool browser_is_favourite(const char* identifier);
// Marks or unmarks a server and rewrites the favourites file.
void browser_toggle_favourite(const char* identifier);
// Puts the server at the head of the recent list and rewrites its file.
void browser_remember(const BrowserRow* row);
// A join made elsewhere (the command line): remembered with what the browser
// knows of the server and what the game has said of it so far.
void browser_remember_join(const char* address);
// The game on this server has named its map and mode: its recent entry takes
// them.
void browser_remember_game(const char* address);
// The recent servers, newest first.
const std::vector<BrowserRow>& browser_recent(void);
// Two identifiers name the same server: equal, or the same host and port
// once numbers, dotted addresses and looked-up host names are read alike.
bool browser_same_server(const char* a, const char* b);
// The host of identifier (a name) is the dotted address: from now on the
// two forms name one server. Any thread.
void browser_learn_address(const char* identifier, const char* address);
// Forgets every looked-up name (tests).
void browser_forget_addresses(void);
// Rereads both files.
void browser_saved_load(void);

// --- Ping results (from the ping thread) ---

// A LAN server answered (entry given), or a listed server answered after
// seconds (identifier given).
void browser_on_ping_result(const BrowserRow* entry, float seconds, const char* identifier);
void browser_on_ping_finished(void);
// The ping thread looked up the host name of identifier: it is address
// (dotted). Rows that turn out to name one server become one, the one found
// in the list or on the LAN rather than the one only remembered.
void browser_on_ping_resolved(const char* identifier, const char* address);

// --- The screen (browser.cpp) ---

// What the screen needs from the layers above it; app fills them. The ping
// module reports back through browser_on_ping_result and _finished.
typedef struct {
	void (*open_url)(const char* url); // the system's web browser
	void (*ping_clear)(void);          // drop the pending probes
	void (*ping_add)(const char* host, int port, const char* identifier);
	void (*ping_start)(void); // the ping thread, with LAN discovery
	void (*new_map)(void);    // a map file is about to replace the map: main_reset_map
} BrowserHooks;
extern BrowserHooks browser_hooks;

// Opens a map file, or starts connecting to a server address (the screen
// shows the connect under way); a failed connection comes back to this
// screen.
void browser_join(const char* address);
// The connect browser_join started has ended: the game on success, this
// screen again on failure (app calls it from the network's connect hook).
void browser_connect_finished(int ok);
// Opens a readable regular file as a map and shows it without a server;
// false (logged) for anything else.
bool browser_open_map(const char* path);
// Advances the two downloads (the screen's update); now is clock_now(). True
// when a list arrived in this call.
bool browser_update_downloads(float now);
// How a row is drawn: its brightness, its player and ping texts and the
// ping's colour (each of the three scaled by the brightness).
typedef struct {
	float brightness;  // 1: hovered, or room on the server, or unknown; 0.5: empty or full
	char players[24];  // "-" when unknown, else "current/max"
	char ping[16];     // "?" until measured, else "<ms>ms"
	float ping_rgb[3]; // green below 110 ms (and unmeasured), yellow to 199, red from 200
	bool map_cached;   // the map cache holds a map of the row's map name: a mark before it
} BrowserRowLook;
BrowserRowLook browser_row_look(const BrowserRow* row, bool hovered);

// The hovered row's map when the map cache holds one of its name: shown in
// the table's free space as the minimap shows a map, with its name.
constexpr int BROWSER_PREVIEW_SIZE = 256; // pixels a side: the top view halved
typedef struct {
	bool shown; // a row is hovered, its map is cached and the file reads as a map
	char map[21];
	// BROWSER_PREVIEW_SIZE² pixels of R, G, B, A bytes, the map's x to the
	// right and z downward; kept until the cache's index is read again.
	const uint32_t* pixels;
} BrowserPreview;
// The preview of the row under the cursor at the last hover update. A cached
// file is read and decoded the first time its map is asked for, then kept
// (a few of them); the game's map is not touched.
BrowserPreview browser_preview(void);
// Reads the map cache's index again (each init does).
void browser_cache_index_load(void);

// What the middle of the screen says about the list download: "Please
// wait..." while it is under way, why it failed while it waits to be tried
// again, else null.
const char* browser_status_text(void);
// The list download, the version check is in flight.
bool browser_list_pending(void);
bool browser_version_pending(void);
// The table geometry for a window height: the lowest scroll offset (G).
float browser_scroll_floor(int row_count, float s);
// Where the scroll bar's top sits for an offset, finite for every row count.
float browser_scroll_bar_y(float scroll, int row_count, float s);
// Limits the scroll offset to the shown rows, then finds the shown row under
// a cursor (window coordinates, y down), remembers
// its index and identifier for the next click, and returns the index among
// the shown rows or −1.
// The servers the "on N servers" line counts: the rows of the list and the
// LAN, and the remembered servers once they have answered a ping.
int browser_server_count(void);
int browser_hover_update(double cursor_x, double cursor_y, int width, int height);
// What a click on the table joins: the identifier that was under the cursor
// at the last update, or null.
const char* browser_click_target(void);
// The rows shown through the filter, copied under the lock.
std::vector<BrowserRow> browser_shown_rows(void);
