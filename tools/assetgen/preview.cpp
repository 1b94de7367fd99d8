// Debug renders of the generated models, read back from their KV6 bytes: a
// sheet of every model from three sides, the soldier assembled from its parts
// as the client poses it (standing and crouching, beside the physics hull and
// the ground), and each held tool as seen in first person.
#include "assetgen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns generated models back into lists of coloured voxels and paints them as depth-tested
// squares, giving PNG sheets for checking shapes, joints and poses by eye. preview_write decodes
// the models once into a vector of Part, and the sheet functions build Placed lists that point
// into it, so it must outlive them and not be resized meanwhile. A View and a Canvas go to render,
// which fills image and depth buffer together. It overwrites pixels without blending: what is
// painted before it ends up behind the models, what comes after lies on top.
struct Voxel {
	float x, y, z; // model space, world units, voxel centre
	uint32_t color;
	float n[3]; // world-axis normal
};

struct Part {
	std::vector<Voxel> voxels;
	// Sizes and pivots stay in voxel units along the file's own axes, where z is the vertical one;
	// only the positions in voxels are scaled to world units.
	int xs, ys, zs;
	float xpiv, ypiv, zpiv, scale;
};

uint32_t rd32(const std::vector<uint8_t>& d, size_t o) {
	return (uint32_t)d[o] | (uint32_t)d[o + 1] << 8 | (uint32_t)d[o + 2] << 16 | (uint32_t)d[o + 3] << 24;
}

float rdf(const std::vector<uint8_t>& d, size_t o) {
	uint32_t v = rd32(d, o);
	float f;
	memcpy(&f, &v, 4);
	return f;
}

// Decodes the KV6 image the way the client does, so the preview shows what
// the files say rather than what the builder meant.
Part decode(const std::vector<uint8_t>& d, float scale) {
	float table[256][3];
	vox_normal_table(table);
	Part p;
	p.xs = (int)rd32(d, 4);
	p.ys = (int)rd32(d, 8);
	p.zs = (int)rd32(d, 12);
	p.xpiv = rdf(d, 16);
	p.ypiv = rdf(d, 20);
	// The file counts z downwards while the preview's y points up, so pivot and height are both
	// flipped. With zs = 12 and a stored pivot of 10, zpiv is 2; the voxel at z = 0 has h = 11 and
	// its centre lies 11 - 2 + 0.5 = 9.5 voxels above the pivot.
	p.zpiv = p.zs - rdf(d, 24);
	p.scale = scale;
	uint32_t n = rd32(d, 28);
	// The per-column counts follow the 32-byte header, 8 bytes per voxel and one 4-byte entry per
	// x slice, which is skipped here. Voxels carry only their z, so x and y come from walking
	// these counts in file order, x outermost.
	size_t ylen = 32 + 8 * (size_t)n + 4 * (size_t)p.xs;
	size_t v = 0;
	for(int x = 0; x < p.xs; x++)
		for(int y = 0; y < p.ys; y++) {
			int count = d[ylen] | d[ylen + 1] << 8;
			ylen += 2;
			// v runs on across columns and indexes the voxel records; the test against n stops
			// reading at the declared total even if the column counts add up to more.
			for(int i = 0; i < count && v < n; i++, v++) {
				size_t o = 32 + 8 * v;
				int z = d[o + 4] | d[o + 5] << 8;
				int h = p.zs - z - 1;
				const float* t = table[d[o + 7]];
				// File y becomes world z and file z becomes world y, and the normal gets the same
				// swap and sign change. The top colour byte is dropped, which lets team_shade
				// compare with plain 0.
				Voxel vx = {scale * (x - p.xpiv + 0.5f),
				            scale * (h - p.zpiv + 0.5f),
				            scale * (y - p.ypiv + 0.5f),
				            rd32(d, o) & 0xFFFFFF,
				            {t[0], -t[2], t[1]}};
				p.voxels.push_back(vx);
			}
		}
	return p;
}

// Column-major 4 x 4 matrices with the fixed-function conventions the client
// uses, so that the poses below read like its drawing code.
struct M4 {
	float m[16];
};

M4 identity(void) {
	M4 r = {};
	r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
	return r;
}

// Returns a * b. The helpers below multiply their step on the right, so the transform added last
// acts first on a voxel, and a translate after a rotate moves along the rotated axes.
M4 mul(const M4& a, const M4& b) {
	M4 r = {};
	for(int c = 0; c < 4; c++)
		for(int rr = 0; rr < 4; rr++)
			for(int k = 0; k < 4; k++)
				r.m[c * 4 + rr] += a.m[k * 4 + rr] * b.m[c * 4 + k];
	return r;
}

void translate(M4& m, float x, float y, float z) {
	M4 t = identity();
	t.m[12] = x;
	t.m[13] = y;
	t.m[14] = z;
	m = mul(m, t);
}

void rotate(M4& m, float deg, float x, float y, float z) {
	float len = std::sqrt(x * x + y * y + z * z);
	// A zero axis has no direction, so the matrix is left as it was instead of being filled with
	// NaN.
	if(len == 0)
		return;
	x /= len, y /= len, z /= len;
	float a = deg * 3.1415927f / 180, c = std::cos(a), s = std::sin(a), k = 1 - c;
	M4 r = identity();
	r.m[0] = x * x * k + c, r.m[4] = x * y * k - z * s, r.m[8] = x * z * k + y * s;
	r.m[1] = y * x * k + z * s, r.m[5] = y * y * k + c, r.m[9] = y * z * k - x * s;
	r.m[2] = x * z * k - y * s, r.m[6] = y * z * k + x * s, r.m[10] = z * z * k + c;
	m = mul(m, r);
}

// Turns local +x onto the given direction: first a yaw about y, then a pitch about the already
// turned z axis. For (1, 0, 0) both angles are 0 and nothing changes; the poses follow it with 90
// degrees about y, which sends model +z to world +x and model -x to world +z.
void orient_along(M4& m, float dx, float dy, float dz) {
	float len = std::sqrt(dx * dx + dy * dy + dz * dz);
	if(len != 0)
		dx /= len, dy /= len, dz /= len;
	rotate(m, -std::atan2(dz, dx) * 180 / 3.1415927f, 0, 1, 0);
	if(dy != 0)
		rotate(m, std::asin(dy) * 180 / 3.1415927f, 0, 0, 1);
}

// Pass w = 1 for points and w = 0 for normals, which must turn with the part but not be shifted by
// it.
void apply(const M4& m, const float* p, float* out, float w) {
	for(int r = 0; r < 3; r++)
		out[r] = m.m[r] * p[0] + m.m[4 + r] * p[1] + m.m[8 + r] * p[2] + m.m[12 + r] * w;
}

struct Placed {
	// Borrowed, not owned: points into the vector returned by load_parts.
	const Part* part;
	M4 mat;
};

// A camera: world point p maps to screen through right, up and forward axes;
// perspective when focal > 0, else orthographic with `zoom` pixels per unit.
struct View {
	float eye[3], right[3], up[3], fwd[3];
	float focal, zoom;
	int cx, cy;
};

// Colour 0 is the marker for team voxels, so a model cannot show pure black. The integer
// arithmetic gives (43, 72, 168).
uint32_t team_shade(uint32_t c) {
	// Team voxels as the client draws them for a blue team: its colour x 0.75.
	return c == 0 ? (0x3a * 3 / 4) << 16 | (0x60 * 3 / 4) << 8 | (0xe0 * 3 / 4) : c;
}

void render(Image& im, std::vector<float>& depth, const View& v, const std::vector<Placed>& scene) {
	const float light[3] = {-0.4f, 0.8f, 0.45f};
	for(const Placed& pl : scene)
		for(const Voxel& vx : pl.part->voxels) {
			float p[3] = {vx.x, vx.y, vx.z}, w[3], n[3];
			apply(pl.mat, p, w, 1);
			apply(pl.mat, vx.n, n, 0);
			float rel[3] = {w[0] - v.eye[0], w[1] - v.eye[1], w[2] - v.eye[2]};
			auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
			float z = dot(rel, v.fwd);
			float sx, sy, size;
			if(v.focal > 0) {
				// Voxels at or behind the camera would divide by zero or appear mirrored, so
				// anything nearer than 0.1 is dropped. The orthographic branch needs no such
				// limit.
				if(z < 0.1f)
					continue;
				sx = v.cx + v.focal * dot(rel, v.right) / z;
				sy = v.cy - v.focal * dot(rel, v.up) / z;
				// Squares are drawn somewhat larger than the projected voxel to close the gaps
				// between neighbours, with more margin in perspective. In the other branch a voxel
				// of 0.1 units at zoom 100 is 10.5 pixels wide.
				size = v.focal * pl.part->scale / z * 1.2f;
			} else {
				sx = v.cx + v.zoom * dot(rel, v.right);
				sy = v.cy - v.zoom * dot(rel, v.up);
				size = v.zoom * pl.part->scale * 1.05f;
			}
			float nl = std::sqrt(dot(n, n));
			// Faces turned away from the light keep 0.55 of their colour and those facing it reach
			// about 1. A zero normal counts as unlit, which avoids dividing by its length.
			float l = 0.55f + 0.45f * std::max(0.0f, nl > 0 ? dot(n, light) / nl : 0);
			uint32_t c = team_shade(vx.color);
			uint32_t out = rgba((int)((c >> 16 & 255) * l), (int)((c >> 8 & 255) * l), (int)((c & 255) * l));
			int x0 = (int)std::floor(sx - size / 2), y0 = (int)std::floor(sy - size / 2);
			int x1 = (int)std::ceil(sx + size / 2), y1 = (int)std::ceil(sy + size / 2);
			for(int y = std::max(0, y0); y < std::min(im.h, y1); y++)
				for(int x = std::max(0, x0); x < std::min(im.w, x1); x++) {
					float& dz = depth[(size_t)y * im.w + x];
					// A whole square shares its centre's depth. On equal depth the voxel drawn
					// first stays, so the order of the scene list decides ties.
					if(z < dz) {
						dz = z;
						img_put(im, x, y, out);
					}
				}
		}
}

View ortho(float cx, float cy, float zoom, const float* right, const float* up, const float* fwd) {
	View v = {};
	for(int k = 0; k < 3; k++) {
		v.right[k] = right[k];
		v.up[k] = up[k];
		v.fwd[k] = fwd[k];
	}
	v.zoom = zoom;
	v.cx = (int)cx;
	v.cy = (int)cy;
	return v;
}

struct Canvas {
	Image im;
	std::vector<float> depth;
};

Canvas canvas(int w, int h, uint32_t bg) {
	Canvas c;
	c.im = img_new(w, h, bg);
	// Starts farther away than any model, so the first voxel on a pixel always wins. Depths of
	// several views may share the buffer only where their drawings don't overlap.
	c.depth.assign((size_t)w * h, 1e9f);
	return c;
}

std::vector<Part> load_parts(void) {
	std::vector<Part> parts;
	// Keeps the order of model_table; by_name and model_sheet rely on the same index meaning the
	// same model in both.
	for(int i = 0; i < model_count; i++)
		parts.push_back(decode(vox_encode_kv6(model_table[i].build()), model_table[i].scale));
	return parts;
}

// An unknown name yields the first model, so a misspelt file shows up as a wrong shape in the
// picture, not as an error.
const Part& by_name(const std::vector<Part>& parts, const char* file) {
	for(int i = 0; i < model_count; i++)
		if(!strcmp(model_table[i].file, file))
			return parts[i];
	return parts[0];
}

// Every model from its right side, its front and from above-front-right,
// each scaled to fill its cell.
bool model_sheet(const std::vector<Part>& parts, const std::string& dir) {
	const int cw = 180, ch = 140, cols = 3;
	// Models run down two blocks of three views each, the left block taking the extra one. With 17
	// models there are 9 rows, and model 10 lands in the right block, second row.
	const int rows = (model_count + 1) / 2;
	Canvas c = canvas(cw * cols * 2, ch * rows, rgba(60, 64, 72));
	const float side_r[3] = {0, 0, 1}, up[3] = {0, 1, 0}, side_f[3] = {-1, 0, 0};
	const float front_r[3] = {-1, 0, 0}, front_f[3] = {0, 0, -1};
	const float iso_r[3] = {-0.7071f, 0, 0.7071f}, iso_u[3] = {-0.35f, 0.866f, -0.35f},
	            iso_f[3] = {-0.61f, -0.5f, -0.61f};
	for(int i = 0; i < model_count; i++) {
		const Part& p = parts[i];
		float extent = p.scale * std::max({p.xs, p.ys, p.zs});
		// The longest side spans 110 of the cell's 140 pixels, leaving room for the label; the
		// centre is also moved 8 pixels down for it.
		float zoom = (ch - 30) / extent;
		Placed pl = {&p, identity()};
		// Centre the model's box in each cell.
		translate(pl.mat, -p.scale * (p.xs * 0.5f - p.xpiv), -p.scale * (p.zs * 0.5f - p.zpiv),
		          -p.scale * (p.ys * 0.5f - p.ypiv));
		const float* rs[3] = {side_r, front_r, iso_r};
		const float* us[3] = {up, up, iso_u};
		const float* fs[3] = {side_f, front_f, iso_f};
		for(int k = 0; k < 3; k++) {
			View v = ortho(cw * (k + cols * (i / rows)) + cw / 2.0f, ch * (i % rows) + ch / 2.0f + 8, zoom, rs[k],
			               us[k], fs[k]);
			render(c.im, c.depth, v, {pl});
		}
		int x0 = cw * cols * (i / rows), y0 = ch * (i % rows);
		img_text(c.im, x0 + 4, y0 + 4, 2, model_table[i].file, rgba(255, 255, 160));
		img_rect(c.im, x0, y0, x0 + cw * cols, y0 + 1, rgba(20, 20, 20));
		img_rect(c.im, x0, y0, x0 + 1, y0 + ch, rgba(20, 20, 20));
	}
	return img_write_png(c.im, dir + "/models.png");
}

// The soldier posed as a remote player looking along +x, eye at the origin.
std::vector<Placed> soldier(const std::vector<Part>& parts, bool crouch, const char* tool) {
	const Part& t = by_name(parts, crouch ? "playertorsoc.kv6" : "playertorso.kv6");
	const Part& g = by_name(parts, crouch ? "playerlegc.kv6" : "playerleg.kv6");
	float eye_y = crouch ? -0.9f : 0;
	// The common anchor for head, torso and arms: y is 0.85 standing and -0.9 + 0.8 = -0.1
	// crouched.
	float B[3] = {0, eye_y + (crouch ? 0.8f : 0.85f), 0};
	std::vector<Placed> scene;
	M4 m = identity();
	translate(m, B[0], B[1], B[2]);
	orient_along(m, 1, 0, 0);
	rotate(m, 90, 0, 1, 0);
	scene.push_back({&by_name(parts, "playerhead.kv6"), m});
	M4 tm = identity();
	translate(tm, B[0], B[1], B[2] - 0.01f);
	orient_along(tm, 1, 0, 0);
	rotate(tm, 90, 0, 1, 0);
	scene.push_back({&t, tm});
	for(int side = 0; side < 2; side++) {
		// Legs start from the head's frame, so x is sideways and z forward. The sideways offset is
		// half the difference in width: a torso 8 voxels wide and legs of 3 give 0.4 - 0.15 = 0.25
		// to each side. Crouched legs sit less far down and further back.
		M4 l = m;
		float off = t.xs * 0.1f * 0.5f - g.xs * 0.1f * 0.5f;
		translate(l, side ? -off : off, -t.zs * 0.1f * (crouch ? 0.6f : 1), crouch ? -t.zs * 0.1f * 0.75f : 0);
		scene.push_back({&g, l});
	}
	M4 a = identity();
	translate(a, B[0], B[1], B[2]);
	translate(a, 0, (crouch ? 0.1f : 0) - 0.2f, 0);
	orient_along(a, 1, 0, 0);
	rotate(a, 90, 0, 1, 0);
	scene.push_back({&by_name(parts, "playerarms.kv6"), a});
	// Continues from the arms' frame so the tool follows them. The arms already hold their own
	// copy of the matrix and are not moved.
	translate(a, -0.34f, 0, 1);
	scene.push_back({&by_name(parts, tool), a});
	return scene;
}

bool soldier_sheet(const std::vector<Part>& parts, const std::string& dir) {
	const int w = 1200, h = 520;
	Canvas c = canvas(w, h, rgba(120, 170, 210));
	const float zoom = 100;
	// Comes to 480, with the eye line at 255 in both stances. The standing hull then runs from 210
	// to 480 and the crouched one from 300 to 480.
	const float ground_y = 60 + 2.25f * zoom + 0.45f * zoom + 1.5f * zoom;
	const float side_r[3] = {1, 0, 0}, up[3] = {0, 1, 0}, side_f[3] = {0, 0, -1};
	const float front_r[3] = {0, 0, -1}, front_f[3] = {-1, 0, 0};
	const char* tools[4] = {"semi.kv6", "spade.kv6", "smg.kv6", "shotgun.kv6"};
	for(int k = 0; k < 4; k++) {
		bool crouch = k % 2 == 1;
		std::vector<Placed> scene = soldier(parts, crouch, tools[k]);
		float cx_side = 150 + k * 290.0f, cx_front = cx_side + 150;
		float cy = ground_y - 2.25f * zoom + (crouch ? 0 : 0);
		View vs = ortho(cx_side, cy, zoom, side_r, up, side_f);
		View vf = ortho(cx_front, cy, zoom, front_r, up, front_f);
		// Physics hull: 0.45 above the physics point to 2.25 (crouched 1.35) below.
		float top = crouch ? -0.9f + 0.45f : 0.45f;
		img_frame(c.im, (int)(cx_side - 0.45f * zoom), (int)(cy - top * zoom), (int)(cx_side + 0.45f * zoom),
		          (int)ground_y, 1, rgba(255, 255, 255, 110));
		render(c.im, c.depth, vs, scene);
		render(c.im, c.depth, vf, scene);
	}
	// Painted last on purpose: parts reaching below the ground line are covered.
	img_rect(c.im, 0, (int)ground_y, w, h, rgba(70, 110, 50));
	return img_write_png(c.im, dir + "/soldier.png");
}

// The local player's tool in first person: camera at B, the arms frame 0.2
// down and back, the tool 0.34 right and 1.0 ahead, all lowered 0.25 by the
// projection shift; field of view 70 degrees at 4:3.
bool first_person_sheet(const std::vector<Part>& parts, const std::string& dir) {
	const char* tools[6] = {"semi.kv6", "smg.kv6", "shotgun.kv6", "spade.kv6", "block.kv6", "grenade.kv6"};
	const int w = 320, h = 240;
	Canvas all = canvas(w * 3, h * 2, CLEAR);
	for(int k = 0; k < 6; k++) {
		// Each tool gets a fresh canvas, so no depth carries over from the previous one.
		Canvas c = canvas(w, h, rgba(128, 232, 255));
		img_rect(c.im, 0, h / 2 + 20, w, h, rgba(90, 130, 60));
		M4 m = identity();
		translate(m, 0, -0.25f, 0);
		orient_along(m, 1, 0, 0);
		rotate(m, 90, 0, 1, 0);
		translate(m, 0, -0.2f, -0.2f);
		// The tool's origin ends up at (0.8, -0.45, 0.34) in the world. With a focal length of
		// about 171 pixels it lands near (233, 216), right of and below the crosshair.
		translate(m, -0.34f, 0, 1);
		View v = {};
		v.eye[0] = v.eye[1] = v.eye[2] = 0;
		v.right[2] = 1;
		v.up[1] = 1;
		v.fwd[0] = 1;
		v.focal = (h / 2.0f) / std::tan(35 * 3.1415927f / 180);
		v.cx = w / 2;
		v.cy = h / 2;
		render(c.im, c.depth, v, {{&by_name(parts, tools[k]), m}});
		img_rect(c.im, w / 2 - 1, h / 2 - 4, w / 2 + 1, h / 2 + 4, rgba(255, 255, 255));
		img_rect(c.im, w / 2 - 4, h / 2 - 1, w / 2 + 4, h / 2 + 1, rgba(255, 255, 255));
		img_draw(all.im, c.im, (k % 3) * w, (k / 3) * h);
	}
	return img_write_png(all.im, dir + "/first_person.png");
}

// Repeats each pixel k x k times without smoothing, so single pixels stay countable.
Image enlarge(const Image& im, int k) {
	Image out = img_new(im.w * k, im.h * k);
	for(int y = 0; y < out.h; y++)
		for(int x = 0; x < out.w; x++)
			out.px[(size_t)y * out.w + x] = im.px[(size_t)(y / k) * im.w + x / k];
	return out;
}

} // namespace

// Stops at the first sheet that fails, leaving those already written in place. The directory must
// exist, as nothing here creates it.
bool preview_write(const std::string& dir) {
	std::vector<Part> parts = load_parts();
	return model_sheet(parts, dir) && soldier_sheet(parts, dir) && first_person_sheet(parts, dir) &&
	       img_write_png(enlarge(flags_atlas(), 4), dir + "/flags.png") &&
	       img_write_png(pictures_sheet(), dir + "/pictures.png") && img_write_png(sounds_sheet(), dir + "/sounds.png");
}
