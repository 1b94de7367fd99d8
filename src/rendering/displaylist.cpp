/*
 * Uploads vertex arrays once and replays them through the fixed-function pipeline, and sets up the
 * texture-based distance fog. displaylist_init must run with a context before anything is created,
 * because the one global flag it sets decides whether a DisplayList's names are lists or buffers
 * in create, update, draw and destroy alike. An update stores the data together with the size and
 * normals flag that a buffered draw reads back. The fog calls are independent of the meshes and
 * change GL state that stays in force until fog is disabled.
 */
#include "rendering/displaylist.h"

#include <GL/glew.h>
#include <cstdlib>

#include "core/config.h"
#include "core/matrix.h"
#include "rendering/texture.h"
#include "simulation/camera.h"

int displaylist_use_buffers = 0;
float fog_color[4] = {0.5f, 0.9098039f, 1.0f, 1.0f};
int fog_enabled = 0;

// Per-vertex layout of each format: position components and their GL type and
// size, colour components, and the primitive drawn.
static const struct {
	// Rows are indexed by the DISPLAYLIST_ constants, so their order must match that enum.
	// position_bytes covers a whole vertex: three shorts make 6, three floats 12.
	GLenum position_type;
	int position_bytes;
	int color_components;
	GLenum primitive;
} formats[3] = {
    {GL_SHORT, 6, 3, GL_QUADS},
    {GL_FLOAT, 12, 4, GL_QUADS},
    {GL_FLOAT, 12, 4, GL_POINTS},
};

int displaylist_buffers_for_version(const char* version) {
	if(!version)
		return 0;
	// Parsing stops at the first non-digit: "2.1" gives 2 and selects buffers, "1.5" gives 1 and
	// selects lists, and text with no leading number gives 0, also lists.
	return strtol(version, nullptr, 10) > 1 ? 1 : 0;
}

void displaylist_init(void) {
	displaylist_use_buffers = displaylist_buffers_for_version((const char*)glGetString(GL_VERSION));
}

void displaylist_create(DisplayList* dl) {
	if(displaylist_use_buffers)
		glGenBuffers(3, dl->buffers);
	else
		dl->list = glGenLists(1);
}

void displaylist_destroy(DisplayList* dl) {
	// The flag must still be what it was at creation, or the wrong kind of name is freed. Clearing
	// the struct afterwards leaves zero names, which GL ignores on deletion.
	if(displaylist_use_buffers)
		glDeleteBuffers(3, dl->buffers);
	else
		glDeleteLists(dl->list, 1);
	*dl = DisplayList{};
}

static void set_pointers(int type, const void* colors, const void* vertices, const int8_t* normals) {
	glVertexPointer(3, formats[type].position_type, 0, vertices);
	glColorPointer(formats[type].color_components, GL_UNSIGNED_BYTE, 0, colors);
	if(normals)
		glNormalPointer(GL_BYTE, 0, normals);
}

static void enable_arrays(bool normals) {
	glEnableClientState(GL_COLOR_ARRAY);
	glEnableClientState(GL_VERTEX_ARRAY);
	if(normals)
		glEnableClientState(GL_NORMAL_ARRAY);
}

static void disable_arrays(void) {
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
	glDisableClientState(GL_COLOR_ARRAY);
}

void displaylist_update(DisplayList* dl, int size, int type, const void* colors, const void* vertices,
                        const int8_t* normals) {
	dl->size = size;
	dl->has_normals = normals ? 1 : 0;
	if(displaylist_use_buffers) {
		glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[0]);
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)size * formats[type].position_bytes, vertices, GL_DYNAMIC_DRAW);
		glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[1]);
		glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)size * formats[type].color_components, colors, GL_DYNAMIC_DRAW);
		// Without normals the third buffer keeps its old contents; has_normals stops the draw from
		// reading them.
		if(normals) {
			glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[2]);
			glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)size * 3, normals, GL_DYNAMIC_DRAW);
		}
		// While a buffer stays bound, GL takes array pointers as offsets into it, which would
		// break code that passes plain memory.
		glBindBuffer(GL_ARRAY_BUFFER, 0);
	} else {
		// Client state is not recorded in a list, so it is set around the compilation.
		// glDrawArrays reads the arrays while compiling, so the list needs neither them nor this
		// state later.
		enable_arrays(normals != nullptr);
		glNewList(dl->list, GL_COMPILE);
		set_pointers(type, colors, vertices, normals);
		if(size > 0)
			glDrawArrays(formats[type].primitive, 0, size);
		glEndList();
		disable_arrays();
	}
}

void displaylist_draw(const DisplayList* dl, int type) {
	if(!displaylist_use_buffers) {
		glCallList(dl->list);
		return;
	}
	enable_arrays(dl->has_normals);
	glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[0]);
	// Each pointer call captures the buffer bound at that moment; the null is offset 0 in it.
	glVertexPointer(3, formats[type].position_type, 0, nullptr);
	glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[1]);
	glColorPointer(formats[type].color_components, GL_UNSIGNED_BYTE, 0, nullptr);
	if(dl->has_normals) {
		glBindBuffer(GL_ARRAY_BUFFER, dl->buffers[2]);
		glNormalPointer(GL_BYTE, 0, nullptr);
	}
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	glDrawArrays(formats[type].primitive, 0, dl->size);
	disable_arrays();
}

unsigned int displaylist_shader(const char* vertex_source, const char* fragment_source) {
	const struct {
		const char* source;
		GLenum kind;
	} stages[2] = {{vertex_source, GL_VERTEX_SHADER}, {fragment_source, GL_FRAGMENT_SHADER}};
	GLuint program = glCreateProgram();
	GLuint shaders[2] = {0, 0};
	for(int i = 0; i < 2; i++) {
		if(!stages[i].source)
			continue;
		shaders[i] = glCreateShader(stages[i].kind);
		glShaderSource(shaders[i], 1, &stages[i].source, nullptr);
		glCompileShader(shaders[i]);
		glAttachShader(program, shaders[i]);
	}
	glLinkProgram(program);
	// The program keeps what it linked; the shader objects go once it is gone.
	for(GLuint shader : shaders)
		if(shader)
			glDeleteShader(shader);
	return program;
}

void displaylist_fog_enable(void) {
	// The ramp spans twice the render distance, with the camera at 0.5. At distance 128 with the
	// camera at x = 100, a point at x = 228 gets 228/256 + 0.5 - 100/256 = 1, the texture's edge.
	float d2 = 2.0f * settings.render_distance;
	glEnable(GL_TEXTURE_2D);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
	glBindTexture(GL_TEXTURE_2D, texture_fog_ramp.texture_id);
	// Clamping repeats the edge texel beyond the render distance; wrapping would start the ramp
	// again.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

	// Eye planes are taken through the modelview matrix current when they are
	// given: with the view alone loaded they act on world coordinates, so the
	// fog follows the camera and ignores height.
	const float t_plane[4] = {1.0f / d2, 0.0f, 0.0f, 0.5f - camera_pos_x / d2};
	const float s_plane[4] = {0.0f, 0.0f, 1.0f / d2, 0.5f - camera_pos_z / d2};
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadMatrixf(view_matrix);
	glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
	glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
	glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
	glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
	glPopMatrix();

	glEnable(GL_TEXTURE_GEN_S);
	glEnable(GL_TEXTURE_GEN_T);
	fog_enabled = 1;
}

void displaylist_fog_disable(void) {
	glDisable(GL_TEXTURE_GEN_S);
	glDisable(GL_TEXTURE_GEN_T);
	glBindTexture(GL_TEXTURE_2D, 0);
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
	glDisable(GL_TEXTURE_2D);
	fog_enabled = 0;
}
