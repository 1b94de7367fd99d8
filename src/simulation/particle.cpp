#include "simulation/particle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "simulation/box.h"

// Units per second squared.
constexpr float GRAVITY = 32.0f;
// A particle loses half its edge per second and dies below this edge.
constexpr float SHRINK_RATE = 0.5f;
constexpr float SIZE_MIN = 0.01f;
// A bounce keeps this share of the speed on the blocked axis.
constexpr float BOUNCE = 0.6f;
// Speed kept per second: after touching the map, and in free flight.
constexpr float GROUND_DRAG = 0.1f;
constexpr float AIR_DRAG = 0.4f;
// Slower components die after a bounce, so a resting particle stays put.
constexpr float REST_SPEED = 1.0f;
constexpr float CASING_SPEED = 3.5f;
constexpr float CASING_SIZE = 0.1f;
constexpr uint32_t CASING_COLOR = 0x00FFFF;

// --- Lives for the whole run; emptied by particle_init. ---
Particle particles[PARTICLES_MAX];

void particle_init(void) {
	memset(particles, 0, sizeof(particles));
}

// Uniform in [0, 1]: the C library's generator reaches RAND_MAX, which is far
// above 32767 here.
static float random_unit(void) {
	return (float)rand() / (float)RAND_MAX;
}

static Particle* free_slot(int* from) {
	for(; *from < PARTICLES_MAX; (*from)++)
		if(!particles[*from].alive)
			return &particles[(*from)++];
	return nullptr;
}

int particle_spawn(uint32_t color, float x, float y, float z, float velocity, float velocity_y, int amount,
                   float min_size, float max_size) {
	float now = clock_now();
	int next = 0;
	int made = 0;
	for(; made < amount; made++) {
		Particle* p = free_slot(&next);
		if(!p)
			break;
		p->size = min_size + random_unit() * (max_size - min_size);
		p->x = x;
		p->y = y;
		p->z = z;
		float dx = random_unit() * 2.0f - 1.0f;
		float dy = random_unit() * 2.0f - 1.0f;
		float dz = random_unit() * 2.0f - 1.0f;
		float length = sqrtf(dx * dx + dy * dy + dz * dz);
		if(length > 0.0f) {
			dx /= length;
			dy /= length;
			dz /= length;
		}
		p->vx = dx * velocity;
		p->vy = dy * velocity * velocity_y;
		p->vz = dz * velocity;
		p->ox = p->oy = p->oz = 0.0f;
		p->created = now;
		p->fade = 0.0f;
		p->color = color;
		p->type = PARTICLE_CUBE;
		p->alive = 1;
	}
	return made;
}

void particle_spawn_chips(uint32_t color, int x, int y, int z, int amount) {
	particle_spawn(color, x + 0.5f, y + 0.5f, z + 0.5f, 2.5f, 1.0f, amount, 0.1f, 0.25f);
}

void particle_spawn_casing(const Player* player) {
	int next = 0;
	Particle* p = free_slot(&next);
	if(!p)
		return;
	p->x = player->gun_tip.x;
	p->y = player->gun_tip.y;
	p->z = player->gun_tip.z;
	p->vx = player->gun_dir.x * CASING_SPEED;
	p->vy = player->gun_dir.y * CASING_SPEED;
	p->vz = player->gun_dir.z * CASING_SPEED;
	p->ox = player->look.x;
	p->oy = player->look.y;
	p->oz = player->look.z;
	p->size = CASING_SIZE;
	p->created = clock_now();
	p->fade = 0.0f;
	p->color = CASING_COLOR;
	p->type = player->gun;
	p->alive = 1;
}

float particle_current_size(const Particle* p, float now) {
	if(p->fade == 0.0f)
		return p->size;
	return p->size * (1.0f - (now - p->fade) * SHRINK_RATE);
}

static bool box_collides(float size, float x, float y, float z) {
	Aabb box = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
	box_resize(&box, size, size, size);
	box_center_on(&box, x, y, z);
	return box_hits_map(&box, 0);
}

// Speed kept this step after touching the map, and in free flight.
typedef struct {
	float ground, air;
} Drag;

static void particle_step(Particle* p, float dt, float now, Drag drag) {
	if(p->fade == 0.0f)
		p->fade = now;
	float s = particle_current_size(p, now);
	if(s < SIZE_MIN) {
		p->alive = 0;
		return;
	}

	if(!box_collides(s, p->x, p->y - GRAVITY * dt * dt, p->z))
		p->vy -= GRAVITY * dt;

	float* velocity[3] = {&p->vx, &p->vy, &p->vz};
	float move[3] = {0.0f, 0.0f, 0.0f};
	bool collided = false;
	for(int axis = 0; axis < 3; axis++) {
		float trial[3] = {p->x + move[0], p->y + move[1], p->z + move[2]};
		trial[axis] += *velocity[axis] * dt;
		if(box_collides(s, trial[0], trial[1], trial[2])) {
			*velocity[axis] *= -BOUNCE;
			collided = true;
		} else {
			move[axis] = *velocity[axis] * dt;
		}
	}

	float keep = collided ? drag.ground : drag.air;
	for(float* v : velocity) {
		*v *= keep;
		if(collided && fabsf(truncf(*v)) < REST_SPEED)
			*v = 0.0f;
	}

	p->x += move[0];
	p->y += move[1];
	p->z += move[2];
}

void particle_update(float dt) {
	float now = clock_now();
	Drag drag = {powf(GROUND_DRAG, dt), powf(AIR_DRAG, dt)};
	for(Particle& p : particles)
		if(p.alive)
			particle_step(&p, dt, now, drag);
}

int particle_count(void) {
	int n = 0;
	for(const Particle& p : particles)
		n += p.alive;
	return n;
}
