// Cached geometry and the spherical fog. A DisplayList keeps a mesh either in
// a GL display list (OpenGL 1.x) or in buffer objects (2.0 and later), decided
// once at start-up; chunks, models and debris hand it plain arrays. Also the
// global fog colour, the fog texture's coordinate generation and the shader
// helper. Main thread only (GL).
#pragma once

#include <cstdint>

enum {
	DISPLAYLIST_NORMAL = 0,   // int16 x, y, z; RGB bytes; quads
	DISPLAYLIST_ENHANCED = 1, // float x, y, z; RGBA bytes; quads
	DISPLAYLIST_POINTS = 2,   // float x, y, z; RGBA bytes; points
};

// Owned by the renderer that embeds it: created before the first update,
// destroyed by the same owner.
typedef struct {
	unsigned int list;       // display-list mode
	unsigned int buffers[3]; // buffer mode: positions, colours, normals
	int size;                // vertices of the last update
	int has_normals;         // 1 when the last update had normals
} DisplayList;

// 1 for buffer objects, 0 for display lists; set by displaylist_init (tests
// set it directly to run both).
extern int displaylist_use_buffers;
// Clear colour of the 3D view and the colour the fog fades into (RGBA, 0 … 1).
extern float fog_color[4];
// 1 between displaylist_fog_enable and displaylist_fog_disable.
extern int fog_enabled;

// Picks the storage from the GL version string; needs the context.
void displaylist_init(void);
// 1 when a GL version string selects buffer objects (major version above 1).
int displaylist_buffers_for_version(const char* version);

void displaylist_create(DisplayList* dl);
void displaylist_destroy(DisplayList* dl);
// size vertices of format type; three signed bytes per normal, normals may be
// null. The arrays are copied; the caller keeps them.
void displaylist_update(DisplayList* dl, int size, int type, const void* colors, const void* vertices,
                        const int8_t* normals);
// type must be the format of the last update.
void displaylist_draw(const DisplayList* dl, int type);

// Compiles and links a program from the given sources (either may be null);
// errors are not reported.
unsigned int displaylist_shader(const char* vertex_source, const char* fragment_source);

// Fades geometry into the fog colour with its horizontal distance from the
// camera, reaching it at settings.render_distance. The texture-coordinate
// planes are given in world space.
void displaylist_fog_enable(void);
void displaylist_fog_disable(void);
