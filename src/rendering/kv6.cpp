/*
 * Turns KV6 files into voxel lists and supplies the vertices, colours and normals that meshes are
 * made of. kv6_load_all runs first: it fills the models through kv6_load and hands the sizes of
 * the posed ones to the hit tests. Mesh building then asks kv6_voxel_quads, or kv6_voxel_color and
 * kv6_normal directly, for vertex data. The file counts z downwards, so loading flips it and the
 * rest works with heights from the bottom.
 */
#include "rendering/kv6.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/file.h"
#include "core/log.h"
#include "network/network.h"
#include "simulation/hit.h"

Kv6Model mdl_dead;
Kv6Model mdl_head;
Kv6Model mdl_torso;
Kv6Model mdl_torso_crouch;
Kv6Model mdl_arms;
Kv6Model mdl_leg;
Kv6Model mdl_leg_crouch;
Kv6Model mdl_intel;
Kv6Model mdl_base;
Kv6Model mdl_rifle;
Kv6Model mdl_smg;
Kv6Model mdl_shotgun;
Kv6Model mdl_spade;
Kv6Model mdl_block;
Kv6Model mdl_grenade;
Kv6Model mdl_rifle_tracer;
Kv6Model mdl_smg_tracer;
Kv6Model mdl_shotgun_tracer;
Kv6Model mdl_rifle_casing;
Kv6Model mdl_smg_casing;
Kv6Model mdl_shotgun_casing;

// The scale is in world units per voxel: at 0.05 twenty voxels span one unit.
const Kv6ModelFile kv6_model_files[KV6_MODEL_COUNT] = {
    {&mdl_dead, "kv6/playerdead.kv6", 0.1f, true},
    {&mdl_head, "kv6/playerhead.kv6", 0.1f, true},
    {&mdl_torso, "kv6/playertorso.kv6", 0.1f, true},
    {&mdl_torso_crouch, "kv6/playertorsoc.kv6", 0.1f, true},
    {&mdl_arms, "kv6/playerarms.kv6", 0.1f, true},
    {&mdl_leg, "kv6/playerleg.kv6", 0.1f, true},
    {&mdl_leg_crouch, "kv6/playerlegc.kv6", 0.1f, true},
    {&mdl_intel, "kv6/intel.kv6", 0.2f, true},
    {&mdl_base, "kv6/cp.kv6", 0.278f, true},
    {&mdl_rifle, "kv6/semi.kv6", 0.05f, false},
    {&mdl_smg, "kv6/smg.kv6", 0.05f, false},
    {&mdl_shotgun, "kv6/shotgun.kv6", 0.05f, false},
    {&mdl_spade, "kv6/spade.kv6", 0.05f, false},
    {&mdl_block, "kv6/block.kv6", 0.05f, false},
    {&mdl_grenade, "kv6/grenade.kv6", 0.05f, false},
    {&mdl_rifle_tracer, "kv6/semitracer.kv6", 0.05f, false},
    {&mdl_smg_tracer, "kv6/smgtracer.kv6", 0.05f, false},
    {&mdl_shotgun_tracer, "kv6/shotguntracer.kv6", 0.05f, false},
    {&mdl_rifle_casing, "kv6/semicasing.kv6", 0.0125f, false},
    {&mdl_smg_casing, "kv6/smgcasing.kv6", 0.0125f, false},
    {&mdl_shotgun_casing, "kv6/shotguncasing.kv6", 0.0125f, false},
};

static constexpr size_t KV6_HEADER_SIZE = 32;
static constexpr size_t KV6_VOXEL_SIZE = 8;

Kv6Model* kv6_posed_model(int model) {
	// Indexed directly by the HIT_MODEL_* number, so the order must follow that numbering.
	// kv6_load_all reads through every entry, so none may be null.
	static Kv6Model* const posed[HIT_MODEL_COUNT] = {
	    &mdl_head,  &mdl_torso, &mdl_torso_crouch, &mdl_arms,    &mdl_leg,   &mdl_leg_crouch, &mdl_dead,
	    &mdl_intel, &mdl_spade, &mdl_block,        &mdl_grenade, &mdl_rifle, &mdl_smg,        &mdl_shotgun,
	};
	return model >= 0 && model < HIT_MODEL_COUNT ? posed[model] : nullptr;
}

void kv6_load_all(void) {
	for(const Kv6ModelFile& row : kv6_model_files) {
		size_t length = 0;
		unsigned char* data = (unsigned char*)file_load_or_exit(row.filename, &length);
		Kv6Model* model = row.model;
		model->scale = row.scale;
		model->built = 0;
		model->tintable = 0;
		// Data without the Kvxl mark is passed over with no log line; the model keeps what it had,
		// which at start-up is nothing.
		if(length >= 4 && !memcmp(data, "Kvxl", 4))
			kv6_load(model, data, length, row.filename);
		free(data);
	}
	// Set after the loop, which clears the flag on every model.
	mdl_block.tintable = 1;

	// The pose places the models by the sizes of those drawn, and the hit
	// tests take the same boxes.
	for(int i = 0; i < HIT_MODEL_COUNT; i++) {
		const Kv6Model* m = kv6_posed_model(i);
		// An empty or rejected model has a zero size, and its hit box keeps the values already in
		// hit_models.
		if(m->xsiz && m->ysiz && m->zsiz)
			hit_models[i] = {(float)m->xsiz, (float)m->ysiz, (float)m->zsiz, m->xpiv, m->ypiv, m->zpiv, m->scale};
	}
}

void kv6_free(Kv6Model* model) {
	free(model->voxels);
	free(model->colors);
	free(model->vertices);
	free(model->normals);
	model->voxels = nullptr;
	model->colors = nullptr;
	model->vertices = nullptr;
	model->normals = nullptr;
	model->voxel_count = 0;
	model->vertex_count = 0;
}

// Zeroes size and pivot, so the bounding box collapses and kv6_load_all skips the model. The
// voxels are already gone by then, since kv6_load frees them before its first check.
static bool kv6_reject(Kv6Model* model, const char* name, const char* reason) {
	log_warn("Rejected KV6 model %s: %s", name, reason);
	model->xsiz = model->ysiz = model->zsiz = 0;
	model->xpiv = model->ypiv = model->zpiv = 0.0f;
	return false;
}

bool kv6_load(Kv6Model* model, const void* data, size_t length, const char* name) {
	free(model->voxels);
	model->voxels = nullptr;
	model->voxel_count = 0;
	if(length < KV6_HEADER_SIZE)
		return kv6_reject(model, name, "shorter than its header");

	int32_t xsiz = mem_read_i32(data, 4);
	int32_t ysiz = mem_read_i32(data, 8);
	int32_t zsiz = mem_read_i32(data, 12);
	float xpiv = mem_read_f32(data, 16);
	float ypiv = mem_read_f32(data, 20);
	float zpiv = mem_read_f32(data, 24);
	int32_t numvoxs = mem_read_i32(data, 28);
	// Sizes are kept as 16 bits; anything larger cannot be represented.
	if(xsiz < 0 || ysiz < 0 || zsiz < 0 || xsiz > 0xFFFF || ysiz > 0xFFFF || zsiz > 0xFFFF || numvoxs < 0)
		return kv6_reject(model, name, "sizes out of range");

	// Every table must lie inside the data before anything is read from it.
	const uint64_t voxel_table = KV6_HEADER_SIZE;
	// Computed in 64 bits: the largest accepted numvoxs gives about 17 billion bytes, which would
	// wrap a 32-bit sum and could pass the check against length.
	const uint64_t xlen_table = voxel_table + (uint64_t)numvoxs * KV6_VOXEL_SIZE;
	// The table before this one is stepped over, 4 bytes per x, and not read; the column counts
	// alone say where each voxel belongs.
	const uint64_t ylen_table = xlen_table + (uint64_t)xsiz * 4;
	const uint64_t end = ylen_table + (uint64_t)xsiz * ysiz * 2;
	if(end > length)
		return kv6_reject(model, name, "tables run past the end of the data");

	// The column counts decide how many voxel entries are read; they may not
	// add up to more than the file lists.
	uint64_t total = 0;
	for(uint64_t c = 0; c < (uint64_t)xsiz * ysiz; c++)
		total += mem_read_u16(data, ylen_table + c * 2);
	if(total > (uint64_t)numvoxs)
		return kv6_reject(model, name, "columns hold more voxels than listed");

	model->xsiz = (uint16_t)xsiz;
	model->ysiz = (uint16_t)ysiz;
	model->zsiz = (uint16_t)zsiz;
	model->xpiv = xpiv;
	model->ypiv = ypiv;
	// The file's pivot is measured from the top: with zsiz 10 a file value of 4 becomes 6 from the
	// bottom.
	model->zpiv = (float)zsiz - zpiv;

	// Leaves voxels null and the count 0: a valid empty model that keeps its size.
	if(total == 0)
		return true;
	Kv6Voxel* voxels = (Kv6Voxel*)malloc(total * sizeof(Kv6Voxel));
	CHECK_ALLOCATION_ERROR(voxels);
	// Runs on across the columns, because the file lists voxels column by column with y varying
	// fastest. It ends at total, which is at most numvoxs and so fits an int.
	int n = 0;
	for(int x = 0; x < xsiz; x++) {
		for(int y = 0; y < ysiz; y++) {
			// With ysiz 4, column x 2, y 1 is entry 2 × 4 + 1 = 9, at byte 18 of the table.
			int count = mem_read_u16(data, ylen_table + ((uint64_t)x * ysiz + y) * 2);
			for(int k = 0; k < count; k++, n++) {
				uint64_t entry = voxel_table + (uint64_t)n * KV6_VOXEL_SIZE;
				uint32_t color = (uint32_t)mem_read_i32(data, entry) & 0xFFFFFF;
				uint16_t z = mem_read_u16(data, entry + 4);
				uint8_t vis = mem_read_u8(data, entry + 6);
				uint8_t normal = mem_read_u8(data, entry + 7);
				voxels[n] =
				    Kv6Voxel{(uint16_t)x, (uint16_t)y, (uint16_t)(zsiz - z - 1), vis, ((uint32_t)normal << 24) | color};
			}
		}
	}
	model->voxels = voxels;
	model->voxel_count = n;
	return true;
}

// 256 directions spread over the sphere on a golden-angle spiral, the last
// one straight along +z; rounded to five decimals.
static const float (*normal_table(void))[3] {
	static float table[256][3];
	static bool ready = false;
	if(!ready) {
		const double golden = 2.0 * M_PI * (3.0 - sqrt(5.0)) / 2.0;
		for(int i = 0; i < 255; i++) {
			// The heights are evenly spaced: entry 0 lies at −0.996, entry 127 at 0 and entry 254
			// at 0.996.
			double z = (2.0 * i + 1.0) / 255.0 - 1.0;
			double r = sqrt(1.0 - z * z);
			double a = i * golden;
			double v[3] = {r * cos(a), r * sin(a), z};
			for(int k = 0; k < 3; k++)
				table[i][k] = (float)(round(v[k] * 100000.0) / 100000.0);
		}
		table[255][0] = 0.0f;
		table[255][1] = 0.0f;
		table[255][2] = 1.0f;
		ready = true;
	}
	return table;
}

// Every component of the table stays below 1 except entry 255's −1, so the
// bytes never overflow.
static int8_t normal_byte(float v) {
	return (int8_t)(v * 128.0f);
}

void kv6_normal(int index, int8_t out[3]) {
	const float* n = normal_table()[index & 0xFF];
	out[0] = normal_byte(n[0]);
	// The table's z points down like the file's, so it is negated to become the height.
	out[1] = normal_byte(-n[2]);
	out[2] = normal_byte(n[1]);
}

void kv6_voxel_color(const Kv6Voxel* voxel, int variant, uint8_t out[4]) {
	uint8_t r = (voxel->color >> 16) & 0xFF;
	uint8_t g = (voxel->color >> 8) & 0xFF;
	uint8_t b = voxel->color & 0xFF;
	// Pure black marks a team-coloured voxel. Variants 0 and 1 replace it by three quarters of the
	// team colour, 200 becoming 150; variant 2 leaves it black.
	if((voxel->color & 0xFFFFFF) == 0 && variant < 2) {
		TeamColor team = network_team_color(variant);
		r = (uint8_t)(team.red * 0.75f);
		g = (uint8_t)(team.green * 0.75f);
		b = (uint8_t)(team.blue * 0.75f);
	}
	out[0] = r;
	out[1] = g;
	out[2] = b;
	out[3] = 255;
}

// Writes four vertices for each face whose bit is set in visfaces, packed from the start of the
// arrays, so a caller can append the next voxel at the returned count. They all carry the voxel's
// own normal; only the brightness factor tells the faces apart.
int kv6_voxel_quads(const Kv6Model* model, const Kv6Voxel* voxel, int variant, float* vertices, uint8_t* colors,
                    int8_t* normals) {
	// Corners of each face as offsets in units of s along (x, height, y), with
	// the face's brightness.
	struct Face {
		uint8_t bit;
		uint8_t corners[4][3];
		float factor;
	};
	static const Face faces[6] = {
	    {0x10, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, 1.0f},
	    {0x20, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, 0.6f},
	    {0x04, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, 0.95f},
	    {0x08, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, 0.9f},
	    {0x01, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, 0.85f},
	    {0x02, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, 0.8f},
	};
	const float s = model->scale;
	// The pivot lands on the origin: voxel x 3 with pivot 1 and scale 0.1 spans 0.2 to 0.3.
	const float a = s * (voxel->x - model->xpiv);
	const float b = s * (voxel->z - model->zpiv);
	const float c = s * (voxel->y - model->ypiv);
	uint8_t color[4];
	kv6_voxel_color(voxel, variant, color);
	int8_t normal[3];
	kv6_normal(voxel->color >> 24, normal);

	int n = 0;
	for(const Face& face : faces) {
		if(!(voxel->visfaces & face.bit))
			continue;
		for(const auto& corner : face.corners) {
			vertices[n * 3 + 0] = a + corner[0] * s;
			vertices[n * 3 + 1] = b + corner[1] * s;
			vertices[n * 3 + 2] = c + corner[2] * s;
			for(int k = 0; k < 3; k++)
				colors[n * 4 + k] = (uint8_t)(color[k] * face.factor);
			colors[n * 4 + 3] = color[3];
			memcpy(normals + n * 3, normal, 3);
			n++;
		}
	}
	return n;
}
