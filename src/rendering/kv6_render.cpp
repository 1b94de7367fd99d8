// Building and drawing the KV6 meshes, lighting, screen bounds and ray tests.
#include <GL/glew.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/config.h"
#include "core/log.h"
#include "core/matrix.h"
#include "rendering/kv6.h"
#include "simulation/box.h"
#include "simulation/camera.h"
#include "world/map.h"

// Points shrink with gl_Position.w, as cubes would with distance. Fog grows with horizontal
// distance only: with dist_factor 1/128 a point 64 units away is half fog, and from 128 on all
// fog. The light scales the colour between half and full brightness.
static const char* const kv6_vertex_shader =
    "uniform float size;\n"
    "uniform vec3 fog;\n"
    "uniform vec3 camera;\n"
    "uniform mat4 model;\n"
    "uniform float dist_factor;\n"
    "void main(void) {\n"
    "\tgl_Position = gl_ModelViewProjectionMatrix*gl_Vertex;\n"
    "\tfloat dist = length((model*gl_Vertex).xz-camera.xz)*dist_factor;\n"
    "\tvec3 N = normalize(model*vec4(gl_Normal,0)).xyz;\n"
    "\tvec3 L = normalize(vec3(0,-1,1));\n"
    "\tfloat d = clamp(dot(N,L),0.0,1.0)*0.5+0.5;\n"
    "\tgl_FrontColor = mix(vec4(d,d,d,1.0)*gl_Color,vec4(fog,1.0),min(dist,1.0));\n"
    "\tgl_PointSize = size/gl_Position.w;\n"
    "}\n";
static const char* const kv6_fragment_shader = "void main(void) {\n\tgl_FragColor = gl_Color;\n}\n";

static unsigned int kv6_program = 0;

void kv6_forget_program(void) {
	kv6_program = 0;
}

// Building failures name the drawing call, which is where they happen.
#define CHECK_BUILD_ALLOCATION(ptr)                                                                                    \
	do {                                                                                                               \
		if(!(ptr))                                                                                                     \
			log_allocation_failed("kv6_render", __LINE__);                                                             \
	} while(0)

static bool mesh_created(const DisplayList* dl) {
	return dl->list != 0 || dl->buffers[0] != 0;
}

// The tintable model keeps one set of arrays with the untinted colours in the
// second half of the colour array.
static void keep_arrays(Kv6Model* model, float* vertices, uint8_t* colors, int8_t* normals, int count) {
	// The model takes over the three arrays, so the caller must not free them, and colors must
	// have room for count × 8 bytes. Arrays held before are not freed here; kv6_drop_meshes has to
	// come first.
	model->vertices = vertices;
	model->normals = normals;
	model->colors = colors;
	model->vertex_count = count;
	memcpy(colors + (size_t)count * 4, colors, (size_t)count * 4);
}

static void build_cubes(Kv6Model* model) {
	int faces = 0;
	// Counts just the six bits kv6_voxel_quads draws, so the capacity matches what it writes:
	// visfaces 0x14 is two faces, eight vertices.
	for(int i = 0; i < model->voxel_count; i++)
		faces += __builtin_popcount(model->voxels[i].visfaces & 0x3F);
	const size_t capacity = (size_t)faces * 4;

	// The tinted block draws in its own colour whatever the team: it keeps the
	// plain variant only.
	for(int v = model->tintable ? 2 : 0; v < 3; v++) {
		// The extra byte keeps a model without voxels from asking malloc for 0 bytes, which may
		// return null and would count as a failure.
		float* vertices = (float*)malloc(capacity * 3 * sizeof(float) + 1);
		uint8_t* colors = (uint8_t*)malloc(capacity * 4 * (model->tintable ? 2 : 1) + 1);
		int8_t* normals = (int8_t*)malloc(capacity * 3 + 1);
		CHECK_BUILD_ALLOCATION(vertices);
		CHECK_BUILD_ALLOCATION(colors);
		CHECK_BUILD_ALLOCATION(normals);
		int n = 0;
		for(int i = 0; i < model->voxel_count; i++)
			n += kv6_voxel_quads(model, &model->voxels[i], v, vertices + n * 3, colors + n * 4, normals + n * 3);
		if(model->tintable) {
			keep_arrays(model, vertices, colors, normals, n);
			continue;
		}
		displaylist_create(&model->meshes[v]);
		displaylist_update(&model->meshes[v], n, DISPLAYLIST_ENHANCED, colors, vertices, normals);
		free(vertices);
		free(colors);
		free(normals);
	}
}

// Makes one point for each voxel whatever its visfaces, since a point has no faces to leave out.
static void build_points(Kv6Model* model) {
	const size_t n = (size_t)model->voxel_count;
	const float s = model->scale;
	for(int v = 0; v < 3; v++) {
		float* vertices = (float*)malloc(n * 3 * sizeof(float) + 1);
		uint8_t* colors = (uint8_t*)malloc(n * 4 * (model->tintable ? 2 : 1) + 1);
		int8_t* normals = (int8_t*)malloc(n * 3 + 1);
		CHECK_BUILD_ALLOCATION(vertices);
		CHECK_BUILD_ALLOCATION(colors);
		CHECK_BUILD_ALLOCATION(normals);
		for(size_t i = 0; i < n; i++) {
			const Kv6Voxel* voxel = &model->voxels[i];
			// Half a voxel more puts the point at the voxel's centre: x 3 with pivot 1 and scale
			// 0.1 gives 0.25.
			vertices[i * 3 + 0] = s * (voxel->x - model->xpiv) + s / 2;
			vertices[i * 3 + 1] = s * (voxel->z - model->zpiv) + s / 2;
			vertices[i * 3 + 2] = s * (voxel->y - model->ypiv) + s / 2;
			kv6_voxel_color(voxel, v, colors + i * 4);
			kv6_normal(voxel->color >> 24, normals + i * 3);
		}
		displaylist_create(&model->meshes[v]);
		displaylist_update(&model->meshes[v], (int)n, DISPLAYLIST_POINTS, colors, vertices, normals);
		// Variant 2 has no team colours in it, so its arrays are the ones to keep as the untinted
		// source.
		if(model->tintable && v == 2) {
			keep_arrays(model, vertices, colors, normals, (int)n);
			continue;
		}
		free(vertices);
		free(colors);
		free(normals);
	}
	if(!kv6_program)
		kv6_program = displaylist_shader(kv6_vertex_shader, kv6_fragment_shader);
}

void kv6_drop_meshes(Kv6Model* model) {
	if(!model->built)
		return;
	for(DisplayList& mesh : model->meshes) {
		if(mesh_created(&mesh))
			displaylist_destroy(&mesh);
		// Zeroed so that mesh_created does not take the old names for live ones.
		mesh = DisplayList{};
	}
	if(model->tintable) {
		free(model->colors);
		free(model->vertices);
		free(model->normals);
		model->colors = nullptr;
		model->vertices = nullptr;
		model->normals = nullptr;
		model->vertex_count = 0;
	}
	model->built = 0;
}

void kv6_drop_team_meshes(void) {
	for(const Kv6ModelFile& row : kv6_model_files)
		if(row.team_colored)
			kv6_drop_meshes(row.model);
}

void kv6_drop_all_meshes(void) {
	for(const Kv6ModelFile& row : kv6_model_files)
		kv6_drop_meshes(row.model);
}

void kv6_release(void) {
	kv6_drop_all_meshes();
	if(kv6_program)
		glDeleteProgram(kv6_program);
	kv6_program = 0;
}

// Colour material lets the vertex colours act as the material; without it lighting would ignore
// them. Rescaling undoes a uniform scale in the modelview, which would otherwise change the
// normals' length and so the brightness.
static void lighting_on(void) {
	glEnable(GL_LIGHTING);
	glEnable(GL_LIGHT0);
	glEnable(GL_COLOR_MATERIAL);
	glColorMaterial(GL_FRONT, GL_AMBIENT_AND_DIFFUSE);
	glEnable(GL_RESCALE_NORMAL);
}

static void lighting_off(void) {
	glDisable(GL_RESCALE_NORMAL);
	glDisable(GL_COLOR_MATERIAL);
	glDisable(GL_LIGHT0);
	glDisable(GL_LIGHTING);
}

// Recolours the kept arrays from the untinted copy. The stored block colours
// are scaled so that the default block colour (111 of 255 ≈ 0.4335) leaves
// them as they are.
static void apply_tint(Kv6Model* model) {
	// Starts from the second half each time, so tints do not pile up over draws. A stored 100 with
	// tint 0.867 gives 100 / 0.4335 × 0.867, about 200.
	const float tint[3] = {model->tint_r, model->tint_g, model->tint_b};
	const uint8_t* untinted = model->colors + (size_t)model->vertex_count * 4;
	for(int i = 0; i < model->vertex_count; i++)
		for(int k = 0; k < 3; k++) {
			float c = untinted[i * 4 + k] / 0.4335f * tint[k];
			// A stored 200 with tint 1 comes to 461, which has no defined conversion to a byte,
			// hence the cap.
			model->colors[i * 4 + k] = (uint8_t)(c > 255.0f ? 255.0f : c);
		}
}

// The pointers are addresses in client memory, and GL takes them as such only while no
// GL_ARRAY_BUFFER is bound.
static void draw_kept_arrays(const Kv6Model* model, GLenum mode) {
	glEnableClientState(GL_VERTEX_ARRAY);
	glEnableClientState(GL_COLOR_ARRAY);
	glEnableClientState(GL_NORMAL_ARRAY);
	glVertexPointer(3, GL_FLOAT, 0, model->vertices);
	glColorPointer(4, GL_UNSIGNED_BYTE, 0, model->colors);
	glNormalPointer(GL_BYTE, 0, model->normals);
	glDrawArrays(mode, 0, model->vertex_count);
	glDisableClientState(GL_NORMAL_ARRAY);
	glDisableClientState(GL_COLOR_ARRAY);
	glDisableClientState(GL_VERTEX_ARRAY);
}

static void render_cubes(Kv6Model* model, int variant) {
	lighting_on();
	if(model->tintable) {
		apply_tint(model);
		draw_kept_arrays(model, GL_QUADS);
	} else {
		displaylist_draw(&model->meshes[variant], DISPLAYLIST_ENHANCED);
	}
	lighting_off();
}

static void render_points(Kv6Model* model, int variant) {
	float fov = camera_current_fov();
	// The fov is in degrees, and 1.570796 / 180 turns it into half the angle in radians. k is then
	// the pixels one world unit covers at distance 1, widened by about √2: a height of 600 and a
	// fov of 90 give 300 × 1.414 = 424.
	float k = settings.window_height / (2.0f * tanf(fov * 1.570796f / 180.0f)) * 1.414f;
	// Sums the lengths of the matrix's three axis columns; a third of that is the mean scale, 1
	// for a matrix that only moves and rotates.
	float m = 0.0f;
	for(int c = 0; c < 3; c++)
		m += sqrtf(model_matrix[c * 4] * model_matrix[c * 4] + model_matrix[c * 4 + 1] * model_matrix[c * 4 + 1] +
		           model_matrix[c * 4 + 2] * model_matrix[c * 4 + 2]);
	float size = k * model->scale * m / 3.0f;

	// Both branches divide size by distance: the shader by w, the fixed-function path through the
	// attenuation (0, 0, 1), which scales by 1/d.
	if(displaylist_use_buffers) {
		glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
		glUseProgram(kv6_program);
		glUniform1f(glGetUniformLocation(kv6_program, "dist_factor"),
		            fog_enabled ? 1.0f / settings.render_distance : 0.0f);
		glUniform1f(glGetUniformLocation(kv6_program, "size"), size);
		glUniform3f(glGetUniformLocation(kv6_program, "fog"), fog_color[0], fog_color[1], fog_color[2]);
		glUniform3f(glGetUniformLocation(kv6_program, "camera"), camera_pos_x, camera_pos_y, camera_pos_z);
		glUniformMatrix4fv(glGetUniformLocation(kv6_program, "model"), 1, GL_FALSE, model_matrix);
	} else {
		const float attenuation[3] = {0.0f, 0.0f, 1.0f};
		glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
		glPointSize(size);
		lighting_on();
	}
	// GL rasterises multisampled points as discs; with it off they come out square, closer to a
	// voxel.
	if(settings.multisamples)
		glDisable(GL_MULTISAMPLE);

	if(model->tintable) {
		apply_tint(model);
		draw_kept_arrays(model, GL_POINTS);
	} else {
		displaylist_draw(&model->meshes[variant], DISPLAYLIST_POINTS);
	}

	if(settings.multisamples)
		glEnable(GL_MULTISAMPLE);
	if(displaylist_use_buffers) {
		glUseProgram(0);
		glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
	} else {
		lighting_off();
	}
}

// built records the style the meshes were made in, so that a style change
// can never draw one style's mesh with the other's state.
enum {
	BUILT_CUBES = 1,
	BUILT_POINTS = 2,
};

void kv6_render(Kv6Model* model, uint8_t team) {
	int style = settings.voxlap_models ? BUILT_POINTS : BUILT_CUBES;
	// The old meshes must go before the build, which overwrites their records and the array
	// pointers.
	if(model->built && model->built != style)
		kv6_drop_meshes(model);
	if(!model->built) {
		if(style == BUILT_POINTS)
			build_points(model);
		else
			build_cubes(model);
		model->built = (uint8_t)style;
	}
	int variant = team % 3;
	if(style == BUILT_POINTS)
		render_points(model, variant);
	else
		render_cubes(model, variant);
}

void kv6_lighting(int x, int y, int z) {
	// Ambient and diffuse both get l, so at 0.5 a face turned to the light receives 1.0 from light
	// 0 and one turned away 0.5.
	float l = (x < 0 || y < 0 || z < 0) ? 0.5f : map_sun_factor(x, y, z) * 0.5f;
	const float color[4] = {l, l, l, 1.0f};
	glLightfv(GL_LIGHT0, GL_AMBIENT, color);
	glLightfv(GL_LIGHT0, GL_DIFFUSE, color);
}

// Corner i of the model's bounding box in model space.
static void box_corner(const Kv6Model* model, int i, float out[4]) {
	// Bit 0 of i picks the far x, bit 1 the top and bit 2 the far y: corner 5 is far x, bottom,
	// far y.
	out[0] = ((i & 1 ? model->xsiz : 0) - model->xpiv) * model->scale;
	out[1] = ((i & 2 ? model->zsiz : 0) - model->zpiv) * model->scale;
	out[2] = ((i & 4 ? model->ysiz : 0) - model->ypiv) * model->scale;
	out[3] = 1.0f;
}

// The caller must fill box beforehand; minima above the maxima let the first corner set both.
void kv6_screen_bounds(const Kv6Model* model, float box[6]) {
	matrix_save();
	matrix_set(model_matrix);
	matrix_premultiply(view_matrix);
	matrix_premultiply(projection_matrix);
	// All eight corners are needed, since a rotation can make any of them the outermost.
	for(int i = 0; i < 8; i++) {
		float v[4];
		box_corner(model, i, v);
		matrix_transform_vector(v);
		box[0] = fminf(box[0], v[0]);
		box[1] = fminf(box[1], v[1]);
		box[3] = fmaxf(box[3], v[0]);
		box[4] = fmaxf(box[4], v[1]);
	}
	matrix_restore();
}

bool kv6_ray_hits_box(const Kv6Model* model, const float ray[6]) {
	float lo[4], hi[4];
	// Corners 0 and 7 are opposite ends of the box; for an empty model they coincide.
	box_corner(model, 0, lo);
	box_corner(model, 7, hi);
	return box_ray_test_placed(lo, hi, ray);
}
