// Shared test helpers: a private working directory per test, and a hidden GL
// context for tests that draw.
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/main.h"
#include "rendering/texture.h"

// Skips a test that needs an X server when there is none; under the test
// command, which always starts one, that is a failure instead.
#define REQUIRE_DISPLAY()                                                                                              \
	do {                                                                                                               \
		if(!getenv("DISPLAY")) {                                                                                       \
			if(getenv("TELLURIN_TEST"))                                                                                \
				FAIL() << "no display under the test command";                                                         \
			GTEST_SKIP() << "no display";                                                                              \
		}                                                                                                              \
	} while(0)

// The whole content of a file, empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Moves the test into a fresh empty directory for its lifetime (tests write
// config.ini, logs, caches and screenshots relative to the working directory).
// with_assets links the generated asset folders of the build into it.
struct TempDir {
	std::filesystem::path previous;
	std::filesystem::path path;

	explicit TempDir(bool with_assets = false) {
		previous = std::filesystem::current_path();
		char name[] = "/tmp/tellurin-test-XXXXXX";
		path = mkdtemp(name);
		std::filesystem::current_path(path);
		if(with_assets) {
			for(const char* dir : {"png", "kv6", "wav", "fonts"}) {
				std::filesystem::path src = std::filesystem::path(TELLURIN_BUILD_DIR) / dir;
				if(std::filesystem::exists(src))
					std::filesystem::create_directory_symlink(src, path / dir);
			}
		}
	}
	~TempDir() {
		std::filesystem::current_path(previous);
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;
};

// An X server refuses connections for a moment: one started without
// -noreset while it resets after its last client left, and any server while
// the test command starts many test processes at once. A test then retries
// for a while instead of taking the refusal for "no display".
constexpr int DISPLAY_ATTEMPTS = 50;
constexpr useconds_t DISPLAY_RETRY_US = 100000;

// glfwInit on $DISPLAY, retried; false without a display or when the server
// still refuses after every attempt.
inline bool glfw_init_retrying(void) {
	if(!getenv("DISPLAY"))
		return false;
	for(int attempt = 0; attempt < DISPLAY_ATTEMPTS; attempt++) {
		if(attempt)
			usleep(DISPLAY_RETRY_US);
		if(glfwInit())
			return true;
	}
	return false;
}

// A hidden window with a current GL context, for rendering tests. Skips the
// test when there is no display; with one it must come up (REQUIRE_GL).
struct GlContext {
	GLFWwindow* window = nullptr;

	explicit GlContext(int width = 64, int height = 64) {
		for(int attempt = 0; attempt < DISPLAY_ATTEMPTS && !window; attempt++) {
			if(attempt) {
				glfwTerminate();
				usleep(DISPLAY_RETRY_US);
			}
			if(!glfw_init_retrying())
				return;
			glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
			window = glfwCreateWindow(width, height, "test", nullptr, nullptr);
		}
		if(!window)
			return;
		glfwMakeContextCurrent(window);
		glewExperimental = GL_TRUE;
		glewInit();
		while(glGetError() != GL_NO_ERROR)
			;
	}
	// What the test made in this context goes with it, as the program's own
	// context end would have it: no later test sees its names.
	~GlContext() {
		if(window) {
			glfwMakeContextCurrent(window);
			main_reset_gl();
			glfwDestroyWindow(window);
		}
		glfwTerminate();
	}
	bool ok() const {
		return window != nullptr;
	}
	GlContext(const GlContext&) = delete;
	GlContext& operator=(const GlContext&) = delete;
};

#define REQUIRE_GL(ctx)                                                                                                \
	do {                                                                                                               \
		if(!(ctx).ok()) {                                                                                              \
			if(getenv("DISPLAY") || getenv("TELLURIN_TEST"))                                                           \
				FAIL() << "no GL context on display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(none)");           \
			GTEST_SKIP() << "no display";                                                                              \
		}                                                                                                              \
	} while(0)

// The screens' 2D frame over a w × h pixel viewport: one unit a pixel, y up,
// the model-view matrix cleared.
inline void gl_frame_2d(int w, int h) {
	glViewport(0, 0, w, h);
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	glOrtho(0, w, 0, h, -1, 1);
	glMatrixMode(GL_MODELVIEW);
	glLoadIdentity();
}

// The client's fog gradient uploaded for the fog ramp texture while it
// lives, for tests that draw fogged geometry; needs a current context.
struct FogRampTexture {
	GLuint saved = texture_fog_ramp.texture_id;
	GLuint texture = 0;

	FogRampTexture() {
		std::vector<uint32_t> ramp(512 * 512);
		texture_build_fog_ramp(ramp.data());
		glGenTextures(1, &texture);
		glBindTexture(GL_TEXTURE_2D, texture);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 512, 0, GL_RGBA, GL_UNSIGNED_BYTE, ramp.data());
		texture_fog_ramp.texture_id = texture;
	}
	~FogRampTexture() {
		glDeleteTextures(1, &texture);
		texture_fog_ramp.texture_id = saved;
	}
	FogRampTexture(const FogRampTexture&) = delete;
	FogRampTexture& operator=(const FogRampTexture&) = delete;
};
