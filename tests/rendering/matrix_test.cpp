/*
 * Checks the matrix operations, the save stack, the upload to GL and the camera's frustum test
 * against values worked out by hand. The operations act on whichever global matrix matrix_use
 * selected last, and each multiplies onto what that matrix already holds. The fixtures therefore
 * start from three identity matrices, an empty stack and model_matrix selected, and tests that
 * switch matrices do so explicitly. The frustum tests add a projection on top of that state, and
 * run camera_frustum_update after changing a matrix and before testing boxes.
 */
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "core/log.h"
#include "core/matrix.h"
#include "log_capture.h"
#include "rendering/matrix_upload.h"
#include "simulation/camera.h"
#include "test_util.h"

namespace {

constexpr float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Elements run column by column, so a translation sits in 12, 13 and 14. The tolerance absorbs the
// tiny remainder that the cosine of 90 degrees leaves in floating point.
void expect_matrix(const float* actual, const float* expected, const char* what) {
	for(int i = 0; i < 16; i++)
		EXPECT_NEAR(actual[i], expected[i], 1e-5f) << what << " element " << i;
}

struct MatrixOps : testing::Test {
	void SetUp() override {
		// The stack and the matrices are globals that outlive a test, so entries left by an
		// earlier one would shift the counts checked here.
		saved_matrix_count = 0;
		for(float* m : {model_matrix, view_matrix, projection_matrix}) {
			matrix_use(m);
			matrix_set_identity();
		}
		// The loop ends with projection_matrix selected; without this line the tests would change
		// that one while checking model_matrix.
		matrix_use(model_matrix);
	}
	void TearDown() override {
		saved_matrix_count = 0;
	}
};

// Each row runs on a fresh identity. For the perspective row, 90 degrees gives a focal factor of
// 1, halved in x by the aspect of 2; near 1 and far 3 give (3 + 1) / (1 - 3) = -2 and 2 * 3 * 1 /
// (1 - 3) = -3.
TEST_F(MatrixOps, OperationsPostMultiplyLikeTheFixedFunctionCalls) {
	const struct {
		const char* name;
		void (*apply)();
		float expected[16];
	} cases[] = {
	    {"translate", [] { matrix_translate(1, 2, 3); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
	    {"translate after scale",
	     [] {
		     matrix_scale_xyz(2, 3, 4);
		     // The earlier scale applies to this later translation, so (1, 1, 1) ends up as (2, 3,
		     // 4) in the last column.
		     matrix_translate(1, 1, 1);
	     },
	     {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}},
	    {"rotate 90 about z", [] { matrix_rotate(90, 0, 0, 1); }, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
	    {"rotate 90 about x", [] { matrix_rotate(90, 1, 0, 0); }, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
	    {"rotate keeps the translation",
	     [] {
		     matrix_translate(5, 6, 7);
		     // Multiplying a rotation on the right changes only the first three columns, so 5, 6,
		     // 7 must come through unturned.
		     matrix_rotate(90, 0, 1, 0);
	     },
	     {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1}},
	    {"zero axis does nothing",
	     [] { matrix_rotate(90, 0, 0, 0); },
	     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
	    {"axis is normalised", [] { matrix_rotate(90, 0, 2, 0); }, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
	    {"uniform scale", [] { matrix_scale_uniform(0.5f); }, {.5f, 0, 0, 0, 0, .5f, 0, 0, 0, 0, .5f, 0, 0, 0, 0, 1}},
	    {"ortho",
	     [] { matrix_ortho(0, 800, 0, 600, -1, 1); },
	     {2.0f / 800, 0, 0, 0, 0, 2.0f / 600, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1}},
	    {"perspective", [] { matrix_perspective(90, 2, 1, 3); }, {.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0}},
	    {"look along -z from (1, 2, 3)",
	     [] { matrix_look_at(1, 2, 3, 1, 2, 2, 0, 1, 0); },
	     {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}},
	    {"look along +x",
	     [] { matrix_look_at(0, 0, 0, 5, 0, 0, 0, 3, 0); },
	     {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
	    {"orient along +y is a turn about z only",
	     [] { matrix_orient_along(0, 1, 0); },
	     {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
	    {"orient along +z", [] { matrix_orient_along(0, 0, 4); }, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
	    {"orient along zero", [] { matrix_orient_along(0, 0, 0); }, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
	};
	for(const auto& c : cases) {
		matrix_set_identity();
		c.apply();
		expect_matrix(model_matrix, c.expected, c.name);
	}
}

TEST_F(MatrixOps, PremultiplyComposesInTheOppositeOrder) {
	float rotation[16];
	matrix_rotate(90, 0, 0, 1);
	// A copy is needed because the rotation was built in model_matrix itself, which is reset next.
	memcpy(rotation, model_matrix, sizeof(rotation));

	matrix_set_identity();
	matrix_translate(1, 0, 0);
	matrix_premultiply(rotation); // R × T: the translation is turned too
	// The quarter turn takes (1, 0, 0) to (0, 1, 0), so the 1 appears in element 13 here and in
	// element 12 for the other order below.
	const float r_t[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
	expect_matrix(model_matrix, r_t, "R x T");

	matrix_set_identity();
	matrix_translate(1, 0, 0);
	matrix_rotate(90, 0, 0, 1); // T × R
	const float t_r[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
	expect_matrix(model_matrix, t_r, "T x R");

	matrix_set(IDENTITY);
	expect_matrix(model_matrix, IDENTITY, "set");
}

TEST_F(MatrixOps, TransformVectorDividesByTheNewW) {
	matrix_translate(1, 2, 3);
	float v[4] = {4, 5, 6, 1};
	matrix_transform_vector(v);
	EXPECT_FLOAT_EQ(v[0], 5);
	EXPECT_FLOAT_EQ(v[1], 7);
	EXPECT_FLOAT_EQ(v[2], 9);
	EXPECT_FLOAT_EQ(v[3], 1);

	// A projection puts -z into w: the point comes back divided, w undivided.
	matrix_set_identity();
	// With near 1 and far 3 the point gets z = -2 * -2 - 3 = 1 and w = 2, so (2, 4, 1) comes back
	// as (1, 2, 0.5).
	matrix_perspective(90, 1, 1, 3);
	float p[4] = {2, 4, -2, 1};
	matrix_transform_vector(p);
	EXPECT_FLOAT_EQ(p[3], 2);
	EXPECT_FLOAT_EQ(p[0], 1);
	EXPECT_FLOAT_EQ(p[1], 2);
	EXPECT_FLOAT_EQ(p[2], 0.5f);
}

struct MatrixStack : MatrixOps {};

TEST_F(MatrixStack, NinthSaveOverflowsAndPopsRestoreTheFirstEightInReverse) {
	LogCapture log;
	log.quiet();
	for(int i = 0; i < 9; i++) {
		matrix_set_identity();
		// The loop index is stored as the x translation, which marks each saved matrix so the
		// restores can be told apart.
		matrix_translate((float)i, 0, 0);
		matrix_save();
	}
	EXPECT_EQ(saved_matrix_count, 8);
	EXPECT_EQ(log.count("Matrix stack overflow!"), 1);
	// The current matrix holds 8 at this point. Getting 7 first shows that the ninth save was
	// dropped and did not overwrite the top entry.
	for(int i = 7; i >= 0; i--) {
		matrix_restore();
		EXPECT_FLOAT_EQ(model_matrix[12], (float)i);
	}
	EXPECT_EQ(saved_matrix_count, 0);
	EXPECT_EQ(log.count("Matrix stack underflow!"), 0);
}

TEST_F(MatrixStack, PopOnEmptyStackLogsAndKeepsTheMatrix) {
	LogCapture log;
	log.quiet();
	matrix_translate(3, 4, 5);
	matrix_restore();
	EXPECT_EQ(log.count("Matrix stack underflow!"), 1);
	// The count must stay at zero; a negative one would make the next save write before the start
	// of the stack.
	EXPECT_EQ(saved_matrix_count, 0);
	const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
	expect_matrix(model_matrix, expected, "after underflow");
}

TEST_F(MatrixStack, OneStackServesAllThreeMatrices) {
	matrix_translate(9, 0, 0);
	matrix_save();
	matrix_use(view_matrix);
	// An entry does not remember which matrix it came from: the model matrix's 9 lands in the view
	// matrix because that is the one selected now.
	matrix_restore();
	EXPECT_FLOAT_EQ(view_matrix[12], 9);
}

TEST_F(MatrixOps, UploadsViewTimesModel) {
	GlContext ctx;
	REQUIRE_GL(ctx);
	matrix_use(view_matrix);
	matrix_rotate(90, 0, 0, 1);
	matrix_use(model_matrix);
	matrix_translate(1, 0, 0);
	matrix_use(projection_matrix);
	matrix_scale_xyz(2, 2, 2);
	matrix_upload_modelview();
	matrix_upload_projection();
	float modelview[16], projection[16];
	glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
	glGetFloatv(GL_PROJECTION_MATRIX, projection);
	// The view's quarter turn acts on the model's translation, moving (1, 0, 0) to (0, 1, 0). The
	// opposite product would leave the 1 in element 12.
	const float expected_modelview[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
	expect_matrix(modelview, expected_modelview, "modelview");
	expect_matrix(projection, projection_matrix, "projection");
}

struct Frustum : MatrixOps {
	// 90 degree view from the origin along -z, near 1, far 100.
	void SetUp() override {
		// The base must run first, since the perspective multiplies onto the identity it sets.
		MatrixOps::SetUp();
		matrix_use(projection_matrix);
		matrix_perspective(90, 1, 1, 100);
		matrix_use(model_matrix);
	}
};

TEST_F(Frustum, BoxesOutsidePartlyAndWhollyInside) {
	camera_frustum_update();
	// Expected is 0 for outside, 1 for partly inside and 2 for wholly inside. At 90 degrees the
	// view reaches as far sideways as it is deep, so at z = -10 its edges are at -10 and 10. A box
	// around x = -10 straddles the left edge, and the one from below reaches y = -30 + 25 = -5,
	// above the lower edge.
	const struct {
		const char* name;
		float x, y, z, r, h;
		int expected;
	} cases[] = {
	    {"behind the camera", 0, 0, 10, 1, 1, 0},         {"small box in the middle of the view", 0, 0, -10, 1, 1, 2},
	    {"crossing the left edge", -10, 0, -10, 1, 1, 1}, {"left of the view", -20, 0, -10, 1, 1, 0},
	    {"beyond the far plane", 0, 0, -120, 1, 1, 0},    {"rising into the view from below", 0, -30, -10, 1, 25, 1},
	};
	for(const auto& c : cases)
		EXPECT_EQ(camera_frustum_test_box(c.x, c.y, c.z, c.r, c.h), c.expected) << c.name;
}

TEST_F(Frustum, PlanesFollowTheViewAndModelMatrices) {
	matrix_use(view_matrix);
	matrix_look_at(0, 0, 0, 1, 0, 0, 0, 1, 0); // now looking along +x
	matrix_use(model_matrix);
	camera_frustum_update();
	EXPECT_EQ(camera_frustum_test_box(10, 0, 0, 1, 1), 2);
	EXPECT_EQ(camera_frustum_test_box(0, 0, -10, 1, 1), 0);

	matrix_translate(10, 0, 0); // model coordinates now start in front of the camera
	// The planes have to be computed again after the model matrix moves. The box at 0 is then 10
	// units ahead, while the one at -10 lands on the camera, short of the near plane.
	camera_frustum_update();
	EXPECT_EQ(camera_frustum_test_box(0, 0, 0, 1, 1), 2);
	EXPECT_EQ(camera_frustum_test_box(-10, 0, 0, 1, 1), 0);
	// Normals of length 1 make a plane's value at a point a true distance, comparable with box
	// sizes.
	for(const float* plane : camera_frustum)
		EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1.0f, 1e-5f);
}

TEST_F(Frustum, UpdateLeavesTheStackAndCurrentMatrixAlone) {
	matrix_translate(1, 2, 3);
	// One entry is left on the stack so that an update which cleared or unbalanced it would show
	// in the count.
	matrix_save();
	matrix_scale_uniform(4);
	float before[16];
	memcpy(before, model_matrix, sizeof(before));
	camera_frustum_update();
	EXPECT_EQ(active_matrix, model_matrix);
	EXPECT_EQ(saved_matrix_count, 1);
	expect_matrix(model_matrix, before, "current");

	// Even with a full stack nothing overflows or changes.
	LogCapture log;
	log.quiet();
	// With no free slot left, an update that borrowed the stack would log an overflow. The search
	// text below matches the underflow message as well.
	while(saved_matrix_count < SAVED_MATRICES_MAX)
		matrix_save();
	camera_frustum_update();
	EXPECT_EQ(log.count("Matrix stack"), 0);
	expect_matrix(model_matrix, before, "current with a full stack");
}

} // namespace
