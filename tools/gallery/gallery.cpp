// Asset gallery: draws every KV6 model in both styles and three team variants,
// soldiers put together from the part models as the game poses them, every
// picture and both fonts, into PNG files under gallery/ so that a person can
// look at all assets at once. Usage: gallery [build directory]; it needs an X
// display (Xvfb will do).
#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <lodepng.h>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "core/matrix.h"
#include "network/network.h"
#include "rendering/displaylist.h"
#include "rendering/font.h"
#include "rendering/kv6.h"
#include "rendering/matrix_upload.h"
#include "rendering/texture.h"
#include "simulation/camera.h"
#include "world/map.h"

namespace {

constexpr int CELL = 256;
constexpr int LABEL = 20;

// The picture being composed: an offscreen framebuffer of cells.
struct Canvas {
	int width = 0, height = 0;
	GLuint fbo = 0, color = 0, depth = 0;
};

void canvas_begin(Canvas* c, int width, int height) {
	c->width = width;
	c->height = height;
	glGenFramebuffers(1, &c->fbo);
	glBindFramebuffer(GL_FRAMEBUFFER, c->fbo);
	glGenRenderbuffers(1, &c->color);
	glBindRenderbuffer(GL_RENDERBUFFER, c->color);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, c->color);
	glGenRenderbuffers(1, &c->depth);
	glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
	glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
	glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth);
	glViewport(0, 0, width, height);
	glClearColor(0.16f, 0.18f, 0.2f, 1.0f);
	glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool canvas_save(Canvas* c, const std::string& path) {
	std::vector<uint8_t> px((size_t)c->width * c->height * 4);
	glReadPixels(0, 0, c->width, c->height, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
	// GL rows run bottom to top, PNG rows top to bottom.
	std::vector<uint8_t> flipped(px.size());
	const size_t row = (size_t)c->width * 4;
	for(int y = 0; y < c->height; y++)
		memcpy(flipped.data() + (size_t)y * row, px.data() + (size_t)(c->height - 1 - y) * row, row);
	for(size_t i = 3; i < flipped.size(); i += 4)
		flipped[i] = 255;
	glBindFramebuffer(GL_FRAMEBUFFER, 0);
	glDeleteRenderbuffers(1, &c->color);
	glDeleteRenderbuffers(1, &c->depth);
	glDeleteFramebuffers(1, &c->fbo);
	unsigned error = lodepng_encode32_file(path.c_str(), flipped.data(), c->width, c->height);
	if(error) {
		log_error("Could not write %s: %s", path.c_str(), lodepng_error_text(error));
		return false;
	}
	log_info("Wrote %s", path.c_str());
	return true;
}

// Screen coordinates for 2D drawing over the whole canvas, y up.
void begin_2d(const Canvas* c) {
	glViewport(0, 0, c->width, c->height);
	glDisable(GL_DEPTH_TEST);
	glDisable(GL_CULL_FACE);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0, c->width, 0, c->height, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
}

// A label along the bottom of the cell whose top-left corner is (x, top).
void label(const Canvas* c, int x, int top, const char* text) {
	begin_2d(c);
	glColor4f(0.9f, 0.9f, 0.9f, 1.0f);
	font_use(FONT_FIXEDSYS);
	font_draw((float)x + 4, (float)(c->height - top - CELL + LABEL), 14, text);
	glColor4f(1, 1, 1, 1);
}

// Sets up a 3D view of the cell at column col, row row looking at centre from
// a three-quarter angle at the given distance, as the frame does for the world.
void begin_3d(const Canvas* c, int col, int row, const float centre[3], float distance) {
	glViewport(col * CELL, c->height - (row + 1) * CELL + LABEL, CELL, CELL - LABEL);
	glEnable(GL_DEPTH_TEST);
	glEnable(GL_CULL_FACE);
	glCullFace(GL_BACK);
	glFrontFace(GL_CCW);
	glDepthFunc(GL_LEQUAL);
	glClear(GL_DEPTH_BUFFER_BIT);
	settings.window_height = CELL - LABEL;

	const float dir[3] = {0.62f, 0.45f, 0.64f};
	camera_pos_x = centre[0] + dir[0] * distance;
	camera_pos_y = centre[1] + dir[1] * distance;
	camera_pos_z = centre[2] + dir[2] * distance;
	matrix_use(projection_matrix);
	matrix_set_identity();
	matrix_perspective(camera_fov, (float)CELL / (CELL - LABEL), 0.05f, 100.0f);
	matrix_upload_projection();
	matrix_use(view_matrix);
	matrix_set_identity();
	matrix_look_at(camera_pos_x, camera_pos_y, camera_pos_z, centre[0], centre[1], centre[2], 0, 1, 0);
	matrix_use(model_matrix);
	matrix_set_identity();
	matrix_upload_modelview();
	const float light[4] = {0.0f, -1.0f, 1.0f, 0.0f};
	glLightfv(GL_LIGHT0, GL_POSITION, light);
	kv6_lighting(-1, -1, -1);
}

// Centre and radius of a model's box in model space.
void model_extent(const Kv6Model* m, float centre[3], float* radius) {
	const float s = m->scale;
	const float lo[3] = {-m->xpiv * s, -m->zpiv * s, -m->ypiv * s};
	const float hi[3] = {(m->xsiz - m->xpiv) * s, (m->zsiz - m->zpiv) * s, (m->ysiz - m->ypiv) * s};
	float r2 = 0.0f;
	for(int k = 0; k < 3; k++) {
		centre[k] = (lo[k] + hi[k]) / 2;
		r2 += (hi[k] - lo[k]) * (hi[k] - lo[k]) / 4;
	}
	*radius = sqrtf(r2) > 0.01f ? sqrtf(r2) : 0.01f;
}

const char* stem(const char* path) {
	const char* slash = strrchr(path, '/');
	return slash ? slash + 1 : path;
}

// Both styles in rows, teams 0, 1 and 2 in columns.
void draw_models(void) {
	for(const Kv6ModelFile& row : kv6_model_files) {
		Kv6Model* m = row.model;
		Canvas c;
		canvas_begin(&c, CELL * 3, CELL * 2);
		float centre[3], radius;
		model_extent(m, centre, &radius);
		if(m == &mdl_block)
			m->tint_r = m->tint_g = m->tint_b = 111.0f / 255.0f;
		for(int style = 0; style < 2; style++) {
			settings.voxlap_models = style;
			kv6_drop_all_meshes();
			for(int team = 0; team < 3; team++) {
				begin_3d(&c, team, style, centre, radius * 2.0f);
				kv6_render(m, (uint8_t)team);
				char text[64];
				snprintf(text, sizeof(text), "%s team %d", style ? "points" : "cubes", team);
				label(&c, team * CELL, style * CELL, text);
			}
		}
		char info[128];
		snprintf(info, sizeof(info), "%s %dx%dx%d %d voxels", stem(row.filename), m->xsiz, m->ysiz, m->zsiz,
		         m->voxel_count);
		begin_2d(&c);
		glColor4f(1, 1, 0.6f, 1);
		font_draw(4, (float)c.height - 4, 14, info);
		glColor4f(1, 1, 1, 1);
		std::string name = stem(row.filename);
		name = "gallery/model_" + name.substr(0, name.size() - 4) + ".png";
		canvas_save(&c, name);
	}
	settings.voxlap_models = 0;
	kv6_drop_all_meshes();
}

// The pose of a remote soldier standing still and looking along +x, as the
// player drawing places the part models around the point B it hangs them from.
void draw_soldier(uint8_t team, bool crouch) {
	const float b[3] = {0.0f, crouch ? 0.8f : 0.85f, 0.0f};
	Kv6Model* torso = crouch ? &mdl_torso_crouch : &mdl_torso;
	Kv6Model* leg = crouch ? &mdl_leg_crouch : &mdl_leg;
	const float d[3] = {1.0f, 0.0f, 0.0f};

	matrix_use(model_matrix);
	matrix_save();
	matrix_translate(b[0], b[1], b[2]);
	matrix_orient_along(d[0], d[1], d[2]);
	matrix_rotate(90, 0, 1, 0);
	matrix_upload_modelview();
	kv6_render(&mdl_head, team);
	matrix_restore();

	matrix_save();
	matrix_translate(b[0], b[1], b[2] - 0.01f);
	matrix_orient_along(d[0], 0, d[2]);
	matrix_rotate(90, 0, 1, 0);
	matrix_upload_modelview();
	kv6_render(torso, team);
	matrix_restore();

	for(int side = 0; side < 2; side++) {
		float c = crouch ? 0.6f : 1.0f;
		float dx = torso->xsiz * 0.1f * 0.5f - leg->xsiz * 0.1f * 0.5f;
		matrix_save();
		matrix_translate(b[0], b[1], b[2]);
		matrix_orient_along(d[0], 0, d[2]);
		matrix_rotate(90, 0, 1, 0);
		matrix_translate(side ? -dx : dx, -torso->zsiz * 0.1f * c, crouch ? -torso->zsiz * 0.1f * 0.75f : 0.0f);
		matrix_upload_modelview();
		kv6_render(leg, team);
		matrix_restore();
	}

	matrix_save();
	matrix_translate(b[0], b[1], b[2]);
	matrix_translate(0, (crouch ? 0.1f : 0.0f) - 0.2f, 0);
	matrix_orient_along(d[0], d[1], d[2]);
	matrix_rotate(90, 0, 1, 0);
	matrix_upload_modelview();
	kv6_render(&mdl_arms, team);
	matrix_translate(-0.34f, 0, 1);
	matrix_upload_modelview();
	kv6_render(&mdl_rifle, team);
	matrix_restore();
	matrix_upload_modelview();
}

// Standing and crouching soldiers of each team, from the side and from the
// front, in both styles.
void draw_soldiers(void) {
	for(int style = 0; style < 2; style++) {
		settings.voxlap_models = style;
		kv6_drop_all_meshes();
		Canvas c;
		canvas_begin(&c, CELL * 3, CELL * 2);
		for(int crouch = 0; crouch < 2; crouch++)
			for(int team = 0; team < 3; team++) {
				const float centre[3] = {0.0f, 0.2f, 0.0f};
				begin_3d(&c, team, crouch, centre, 3.4f);
				draw_soldier((uint8_t)team, crouch);
				char text[64];
				snprintf(text, sizeof(text), "%s team %d", crouch ? "crouching" : "standing", team);
				label(&c, team * CELL, crouch * CELL, text);
			}
		canvas_save(&c, style ? "gallery/soldiers_points.png" : "gallery/soldiers.png");
	}
	settings.voxlap_models = 0;
	kv6_drop_all_meshes();
}

void checkerboard(int x, int y, int w, int h) {
	glDisable(GL_TEXTURE_2D);
	for(int j = 0; j < h; j += 16)
		for(int i = 0; i < w; i += 16) {
			float v = ((i + j) / 16) % 2 ? 0.35f : 0.5f;
			glColor4f(v, v, v, 1);
			texture_draw_frame((float)(x + i), (float)(y - j), (float)std::min(16, w - i), (float)std::min(16, h - j));
		}
	glColor4f(1, 1, 1, 1);
}

// Every picture fitted into a cell over a checkerboard (to show its
// transparency), four to a row, with its file name and size.
void draw_pictures(void) {
	const int columns = 4;
	// The files, the three sights (loaded one at a time), the palette, the fog.
	const int sights = texture_file_count, count = texture_file_count + 5;
	static const char* const sight_names[3] = {"png/semi.png", "png/smg.png", "png/shotgun.png"};
	const int rows = (count + columns - 1) / columns;
	Canvas c;
	canvas_begin(&c, CELL * columns, CELL * rows);
	begin_2d(&c);
	for(int i = 0; i < count; i++) {
		const Texture* t = i < sights        ? texture_files[i].texture
		                   : i < sights + 3  ? texture_sight(i - sights)
		                   : i == sights + 3 ? &texture_palette
		                                     : &texture_fog_ramp;
		const char* name = i < sights        ? texture_files[i].filename
		                   : i < sights + 3  ? sight_names[i - sights]
		                   : i == sights + 3 ? "palette"
		                                     : "fog ramp";
		int x0 = (i % columns) * CELL + 8, top = c.height - (i / columns) * CELL - 8;
		int box = CELL - 16 - LABEL;
		checkerboard(x0, top, box, box);
		if(t->width > 0 && t->height > 0) {
			float k = std::min((float)box / t->width, (float)box / t->height);
			texture_draw(t, (float)x0, (float)top, t->width * k, t->height * k);
		}
		char text[96];
		snprintf(text, sizeof(text), "%s %dx%d", stem(name), t->width, t->height);
		glColor4f(0.9f, 0.9f, 0.9f, 1);
		font_draw((float)x0, (float)(top - box - 2), 12, text);
		glColor4f(1, 1, 1, 1);
	}
	canvas_save(&c, "gallery/pictures.png");
}

// Both faces at the sizes the screens use, and a few flags by code.
void draw_fonts(void) {
	Canvas c;
	canvas_begin(&c, 1024, 512);
	begin_2d(&c);
	float y = 500;
	const float sizes[] = {12, 16, 24, 32};
	for(int face = 0; face < 2; face++)
		for(float size : sizes) {
			font_use(face);
			char text[128];
			snprintf(text, sizeof(text), "%s %g: The quick brown fox 0123456789 !?#[]", face ? "Terminal" : "Fixedsys",
			         size);
			font_draw(8, y, size, text);
			y -= (face ? 1.5f : 1.0f) * size + 8;
		}
	font_use(FONT_FIXEDSYS);
	const char* codes[] = {"AD", "BS", "CA", "DE", "FR", "GB", "JP", "LAN", "US", "ZW", "xx"};
	float x = 8;
	for(const char* code : codes) {
		float u, v;
		flag_atlas_cell(code, &u, &v);
		texture_draw_region(&texture_ui_flags, x, 60, 54, 36, u, v, 0.0703125f, 0.046875f);
		font_draw(x, 20, 16, code);
		x += 70;
	}
	canvas_save(&c, "gallery/fonts.png");
}

} // namespace

static const char USAGE[] = "usage: gallery [build directory]\n";

int main(int argc, char** argv) {
	if(argc == 2 && !strcmp(argv[1], "--help")) {
		fputs(USAGE, stdout);
		return 0;
	}
	if(argc > 2 || (argc == 2 && argv[1][0] == '-')) {
		fputs(USAGE, stderr);
		return 2;
	}
	// Mesa's software rasteriser stays loaded to the end, so that a sanitizer
	// build can still tell who owns its memory and reports only our leaks.
	for(const char* path :
	    {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so"})
		if(dlopen(path, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE))
			break;

	std::filesystem::path dir =
	    argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::canonical(argv[0]).parent_path().parent_path();
	std::filesystem::current_path(dir);
	std::filesystem::create_directories("gallery");
	log_set_level(LOG_INFO);

	if(!glfwInit()) {
		log_error("No display: run under an X server (Xvfb will do)");
		return 1;
	}
	glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
	GLFWwindow* window = glfwCreateWindow(64, 64, "gallery", nullptr, nullptr);
	if(!window) {
		log_error("Could not create a GL context");
		glfwTerminate();
		return 1;
	}
	glfwMakeContextCurrent(window);
	glewExperimental = GL_TRUE;
	glewInit();

	settings_defaults(&settings);
	camera_fov = 70.0f;
	gamestate.team_1 = Team{"Blue", 44, 117, 255};
	gamestate.team_2 = Team{"Green", 0, 180, 60};
	map_alloc();

	displaylist_init();
	font_init();
	kv6_load_all();
	texture_init();

	draw_models();
	draw_soldiers();
	draw_pictures();
	draw_fonts();

	glfwDestroyWindow(window);
	glfwTerminate();
	return 0;
}
