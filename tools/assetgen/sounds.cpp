// The sounds, each a short recipe of a few synthesis voices: pitched thumps,
// filtered noise, resonant knocks, metallic rings, plain tones and a voiced
// groan. Every sound is normalised below full scale and written as 16-bit
// PCM WAV; all are mono except the intro jingle, which is stereo.
#include "assetgen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sndfile.h>

namespace {

// Renders each sound into a float buffer and saves it as a WAV file. A table entry gives a length,
// a channel count and a recipe; the recipe calls the voices, which mix their samples into one
// Track at chosen start times, and finish then scales the buffer before write_wav converts it.
// Voices add rather than overwrite, so an amplitude only has meaning relative to the others in the
// same sound. The voices that use noise draw from one running state in the Track, so reordering
// them in a recipe changes the output. The sheet repeats the same steps but draws the result.
constexpr int RATE = 22050;
constexpr float TAU = 6.2831853f;

// The buffer length is fixed when the track is made; voices never grow it. An empty right channel
// is the mono flag that add and write_wav test, so it must be either empty or as long as the left
// one.
struct Track {
	int rate = RATE;
	std::vector<float> left, right; // right stays empty for mono sounds
	// State of the noise generator. It starts at the same value for every track, so a sound comes
	// out identical on each run; footstep and wade overwrite it to give their variants different
	// noise.
	uint32_t noise = 1;
};

// The sample count is rounded down: 0.15 s at 22050 Hz gives 3307 samples.
Track track(float seconds, bool stereo = false, int rate = RATE) {
	Track t;
	t.rate = rate;
	t.left.assign((size_t)(seconds * rate), 0.0f);
	if(stereo)
		t.right.assign(t.left.size(), 0.0f);
	return t;
}

// Each call replaces the state with its hash, so successive samples differ and two voices in one
// recipe get different stretches of noise.
float white(Track& t) {
	t.noise = hash32(t.noise + 0x9e3779b9U);
	return hash_unit(t.noise) * 2 - 1;
}

// Adds v at sample i of the left channel, and of the right with its own pan.
void add(Track& t, size_t i, float v, float pan = 0) {
	// Whatever runs past the end of the track is dropped without notice, so a recipe may overrun
	// its length but loses that tail.
	if(i >= t.left.size())
		return;
	if(t.right.empty()) {
		t.left[i] += v;
		return;
	}
	// The two gains sum to 1. A pan of -0.6 gives 0.8 on the left and 0.2 on the right; 0 gives
	// half to each. Mono tracks ignore the pan and take the full value.
	t.left[i] += v * (1 - pan) * 0.5f;
	t.right[i] += v * (1 + pan) * 0.5f;
}

// Rises in a straight line to 1 over the attack, then falls to about 37 % for every `decay`
// seconds that follow. An attack of 0 starts at full level without dividing by it, but decay must
// be above 0.
float envelope(float x, float attack, float decay) {
	if(x < attack)
		return x / attack;
	return std::exp(-(x - attack) / decay);
}

// A sine whose pitch slides exponentially from f0 to f1: kicks, booms, thuds.
void thump(Track& t, float at, float dur, float f0, float f1, float amp) {
	float phase = 0;
	size_t start = (size_t)(at * t.rate), n = (size_t)(dur * t.rate);
	for(size_t i = 0; i < n; i++) {
		float x = (float)i / t.rate;
		// Equal times give equal pitch ratios: from 90 to 25 Hz the halfway pitch is about 47 Hz,
		// not 57. Both frequencies must be above zero.
		float f = f0 * std::pow(f1 / f0, x / dur);
		// The phase is summed step by step because the frequency changes; computing it as
		// frequency times time would bend the slide. Here it is in radians, while tone and groan
		// count whole cycles for wave.
		phase += TAU * f / t.rate;
		add(t, start + i, std::sin(phase) * amp * envelope(x, 0.002f, dur * 0.3f));
	}
}

// Noise between two corner frequencies (one-pole high- and low-pass), with an
// envelope; `sweep` moves the low-pass corner over the sound (1 = constant).
void hiss(Track& t, float at, float dur, float amp, float lo, float hi, float attack, float decay, float sweep = 1,
          float pan = 0) {
	float lp = 0, lp2 = 0, hp_in = 0, hp = 0;
	size_t start = (size_t)(at * t.rate), n = (size_t)(dur * t.rate);
	// Feedback factor of the high-pass: close to 1 for a low corner, smaller as the corner rises
	// and more of the bass is removed.
	float khp = std::exp(-TAU * lo / t.rate);
	for(size_t i = 0; i < n; i++) {
		float x = (float)i / t.rate;
		// The corner reaches hi * sweep at the end. In explode, 3000 Hz with a sweep of 0.08
		// closes down to 240 Hz; in woosh, 600 Hz with 6 opens up to 3600 Hz.
		float fc = hi * std::pow(sweep, x / dur);
		// The corner is held under half the sample rate. At 22050 Hz the cap is about 9922 Hz,
		// which the bolt slide in smg_reload meets on its way from 4000 to 12000 Hz.
		float k = 1 - std::exp(-TAU * std::min(fc, t.rate * 0.45f) / t.rate);
		float s = white(t);
		// Two low-pass stages in a row cut the highs more steeply than one would; the second feeds
		// the high-pass.
		lp += k * (s - lp);
		lp2 += k * (lp - lp2);
		hp = khp * (hp + lp2 - hp_in);
		hp_in = lp2;
		// The last 5 ms run down to zero, since a slow decay may still be loud when the voice
		// stops and would click.
		float fade = std::min(1.0f, (dur - x) / 0.005f);
		add(t, start + i, hp * amp * envelope(x, attack, decay) * fade, pan);
	}
}

// A noise impulse ringing through a resonant band-pass: knocks, clicks,
// wood and plastic.
void knock(Track& t, float at, float freq, float q, float dur, float amp) {
	// Coefficients of a standard two-pole band-pass. The band is about freq / q wide, so 3500 Hz
	// with a q of 10 passes some 350 Hz; a higher q also rings longer. The middle input
	// coefficient is zero and so is left out of the sum below.
	float w = TAU * freq / t.rate, alpha = std::sin(w) / (2 * q);
	float b0 = alpha, b2 = -alpha, a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
	float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
	size_t start = (size_t)(at * t.rate), n = (size_t)(dur * t.rate);
	for(size_t i = 0; i < n; i++) {
		float x = (float)i / t.rate;
		// Only the first 3 ms carry noise, 66 samples at 22050 Hz. After that the filter rings on
		// by itself from its stored outputs.
		float in = i < (size_t)(0.003f * t.rate) ? white(t) : 0.0f;
		float y = (b0 * in + b2 * x2 - a1 * y1 - a2 * y2) / a0;
		// The older values must move first, or both history slots would hold the same sample.
		x2 = x1, x1 = in, y2 = y1, y1 = y;
		// The factor 8 makes up for the narrow band letting through little of the burst, and the
		// last 4 ms fade out so that a cut ring does not click.
		add(t, start + i, y * amp * 8 * std::min(1.0f, (dur - x) / 0.004f));
	}
}

// Inharmonic partials with their own decay: metal.
void ring(Track& t, float at, float dur, std::initializer_list<float> partials, float amp) {
	size_t start = (size_t)(at * t.rate), n = (size_t)(dur * t.rate);
	int k = 0;
	for(float f : partials) {
		float decay = dur * 0.35f / (1 + 0.3f * k);
		for(size_t i = 0; i < n; i++) {
			float x = (float)i / t.rate;
			add(t, start + i, std::sin(TAU * f * x) * amp * envelope(x, 0.001f, decay) / (1 + 0.5f * k));
		}
		k++;
	}
}

enum Wave { SINE, SQUARE, TRIANGLE, SAW };

// Takes the phase in cycles and keeps only its fraction, so callers can let it grow without
// wrapping it. The square stays at 0.6 because at full height it would sound much louder than the
// other shapes.
float wave(Wave w, float phase) {
	float p = phase - std::floor(phase);
	switch(w) {
		case SINE: return std::sin(TAU * p);
		case SQUARE: return p < 0.5f ? 0.6f : -0.6f;
		case TRIANGLE: return 4 * std::fabs(p - 0.5f) - 1;
		case SAW: return 2 * p - 1;
	}
	return 0;
}

// A held note with short attack and release; vibrato depth in semitones.
void tone(Track& t, float at, float dur, float f, float amp, Wave w, float pan = 0, float vibrato = 0) {
	size_t start = (size_t)(at * t.rate), n = (size_t)(dur * t.rate);
	float phase = 0;
	for(size_t i = 0; i < n; i++) {
		float x = (float)i / t.rate;
		// The pitch swings 5.5 times a second by the given depth either way. The horn's 0.15
		// semitones move 233.1 Hz by about 2 Hz; a depth of 0 leaves f unchanged.
		float fv = f * std::pow(2.0f, vibrato * std::sin(TAU * 5.5f * x) / 12);
		phase += fv / t.rate;
		// The smallest of the three limits wins: 5 ms of rise, full level, 30 ms of fall. A note
		// shorter than 35 ms would never reach full level.
		float env = std::min({1.0f, x / 0.005f, (dur - x) / 0.03f});
		add(t, start + i, wave(w, phase) * amp * std::max(0.0f, env), pan);
	}
}

// A sawtooth sliding from f0 to f1 through two vowel-like formants.
void groan(Track& t, float at, float dur, float f0, float f1, float amp) {
	// The raw sawtooth goes into a scratch track because both formant filters need the same
	// unfiltered source. It uses the target's rate so that samples line up one to one.
	Track src = track(dur + 0.01f, false, t.rate);
	float phase = 0;
	for(size_t i = 0; i < src.left.size(); i++) {
		float x = (float)i / t.rate;
		phase += (f0 + (f1 - f0) * x / dur) / t.rate;
		src.left[i] = wave(SAW, phase) * envelope(x, 0.04f, dur * 0.5f);
	}
	// The formants work side by side, not in series: each filters the source from a fresh state
	// and adds its result to the track. The filter is the one in knock, with a fixed q of 6.
	for(float formant : {650.0f, 1100.0f}) {
		float w = TAU * formant / t.rate, alpha = std::sin(w) / (2 * 6.0f);
		float a0 = 1 + alpha, a1 = -2 * std::cos(w), a2 = 1 - alpha;
		float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
		size_t start = (size_t)(at * t.rate);
		for(size_t i = 0; i < src.left.size(); i++) {
			float in = src.left[i];
			float y = (alpha * in - alpha * x2 - a1 * y1 - a2 * y2) / a0;
			x2 = x1, x1 = in, y2 = y1, y1 = y;
			add(t, start + i, y * amp * 3);
		}
	}
}

// Grains of crumbling material: many small knocks over the time span.
void crumble(Track& t, float at, float dur, int grains, float amp, uint32_t seed) {
	for(int g = 0; g < grains; g++) {
		uint32_t h = hash32(seed * 977 + g);
		// The exponent crowds the grains towards the start: a hash value of 0.5 lands at a third
		// of the span, not at half. The seed fixes times and pitches, while the noise in each
		// grain comes from the track.
		float when = at + dur * std::pow(hash_unit(h), 1.6f);
		float f = 300 + 2400 * hash_unit(hash32(h));
		// Later grains are weaker, down to 30 % at the end of the span. A grain lasts 50 ms, so
		// the track should reach that far beyond at + dur.
		knock(t, when, f, 4, 0.05f, amp * (1 - (when - at) / dur * 0.7f));
	}
}

// ---- The recipes ----

void footstep(Track& t, int v) {
	t.noise = 100 + v;
	// A higher variant number gives a brighter step: the low-pass corner goes from 1400 Hz for 0
	// to 2150 Hz for 3.
	hiss(t, 0, 0.12f, 0.9f, 120, 1400.0f + 250 * v, 0.002f, 0.025f);
	thump(t, 0, 0.09f, 110.0f + 8 * v, 55, 0.5f);
	hiss(t, 0.03f, 0.08f, 0.25f, 1500, 5000, 0.01f, 0.02f); // grit under the sole
}

void wade(Track& t, int v) {
	t.noise = 200 + v;
	hiss(t, 0, 0.35f, 0.8f, 300, 2200.0f + 200 * v, 0.04f, 0.09f, 0.5f);
	// Three short bubbles, each gliding upwards; the start pitch stays below the end pitch for all
	// four variants.
	for(int b = 0; b < 3; b++)
		thump(t, 0.05f + 0.07f * b + 0.01f * v, 0.05f, 500.0f + 150 * b + 40 * v, 900.0f + 120 * v, 0.15f);
}

// The four variants of a step, each a table entry of its own.
template <int V> void footstep_variant(Track& t) {
	footstep(t, V);
}
template <int V> void wade_variant(Track& t) {
	wade(t, V);
}

void jump(Track& t) {
	hiss(t, 0, 0.18f, 0.6f, 400, 3000, 0.02f, 0.05f, 0.6f); // cloth and gear
	thump(t, 0, 0.1f, 140, 70, 0.4f);
	knock(t, 0.05f, 1800, 8, 0.05f, 0.2f);
}

void land(Track& t) {
	thump(t, 0, 0.2f, 90, 40, 0.9f);
	hiss(t, 0, 0.15f, 0.6f, 100, 1200, 0.002f, 0.04f);
	knock(t, 0.01f, 2200, 6, 0.06f, 0.25f);
}

// A larger size makes the thump longer and deeper: 1.5 starts it at 120 Hz instead of 180. The
// droplets are spread over a bit more than the first half of dur.
void splash(Track& t, float dur, float size) {
	hiss(t, 0, dur, 0.9f, 250, 4000, 0.01f, dur * 0.3f, 0.3f);
	thump(t, 0, 0.12f * size, 180 / size, 60 / size, 0.5f);
	// The remainder shuffles the start pitches so that the drops do not climb like a scale: 700,
	// 1040, 1380, 870, 1210, 700 Hz.
	for(int b = 0; b < 6; b++)
		thump(t, 0.04f + b * dur / 9, 0.04f, 700.0f + 170 * ((b * 7) % 5), 1400.0f + 100 * b, 0.12f);
}

void water_jump(Track& t) {
	splash(t, 0.4f, 1);
}
void water_land(Track& t) {
	splash(t, 0.6f, 1.5f);
}

void explode(Track& t) {
	thump(t, 0, 1.2f, 90, 25, 1.0f);
	hiss(t, 0, 1.9f, 1.2f, 30, 3000, 0.003f, 0.35f, 0.08f);
	crumble(t, 0.15f, 1.2f, 30, 0.08f, 5);
}

void water_explode(Track& t) {
	thump(t, 0, 0.8f, 70, 22, 0.9f);
	hiss(t, 0, 0.6f, 0.6f, 30, 700, 0.005f, 0.2f);
	hiss(t, 0.15f, 1.8f, 0.7f, 400, 5000, 0.2f, 0.45f, 0.5f); // the column of water falling back
}

void grenade_bounce(Track& t) {
	ring(t, 0, 0.16f, {2150, 3420, 5230}, 0.5f);
	knock(t, 0, 600, 5, 0.06f, 0.4f);
}

void pin(Track& t) {
	knock(t, 0, 3500, 10, 0.04f, 0.5f);
	ring(t, 0.03f, 0.22f, {4100, 6350}, 0.4f);
	knock(t, 0.12f, 2500, 10, 0.04f, 0.4f);
}

void fall_hurt(Track& t) {
	thump(t, 0, 0.2f, 100, 45, 0.9f);
	groan(t, 0.03f, 0.35f, 190, 120, 0.6f);
}

void pickup(Track& t) {
	const float notes[3] = {784, 988, 1319};
	for(int i = 0; i < 3; i++)
		tone(t, i * 0.07f, 0.1f, notes[i], 0.35f, SQUARE);
}

void horn(Track& t) {
	for(float f : {233.1f, 293.7f, 349.2f})
		tone(t, 0, 1.4f, f, 0.3f, SAW, 0, 0.15f);
	// Breath under the chord. The decay is longer than the sound, so the noise only sinks to about
	// half before it ends.
	hiss(t, 0, 1.4f, 0.05f, 200, 2000, 0.05f, 2.0f);
}

// `body` is the length of the thump, `crack` the decay of the blast and `tail` the length of both
// noises. `size` makes the blast louder and the thump deeper: 1.3 starts it at 123 Hz, 0.8 at 200
// Hz. The second noise starts 20 ms late, so a track needs at least tail + 0.02 s.
void gunshot(Track& t, float body, float crack, float tail, float size) {
	hiss(t, 0, tail, 1.0f * size, 60, 6000, 0.0008f, crack, 0.15f);
	thump(t, 0, body, 160 / size, 45, 0.8f);
	hiss(t, 0.02f, tail, 0.25f, 80, 900, 0.02f, tail * 0.35f); // the room answering
}

void rifle_shoot(Track& t) {
	gunshot(t, 0.16f, 0.05f, 0.45f, 1);
}
void smg_shoot(Track& t) {
	gunshot(t, 0.08f, 0.025f, 0.2f, 0.8f);
}
void shotgun_shoot(Track& t) {
	gunshot(t, 0.3f, 0.09f, 0.7f, 1.3f);
}

// Magazine out, magazine in, bolt released.
void rifle_reload(Track& t) {
	knock(t, 0.05f, 1600, 6, 0.06f, 0.5f);
	hiss(t, 0.1f, 0.15f, 0.2f, 800, 3000, 0.03f, 0.04f);
	knock(t, 0.55f, 1200, 5, 0.08f, 0.6f);
	knock(t, 0.6f, 2600, 8, 0.05f, 0.4f);
	knock(t, 1.0f, 2000, 7, 0.07f, 0.6f);
	ring(t, 1.0f, 0.15f, {3100, 4700}, 0.15f);
}

void smg_reload(Track& t) {
	knock(t, 0.05f, 1900, 6, 0.05f, 0.5f);
	knock(t, 0.4f, 1400, 5, 0.06f, 0.6f);
	knock(t, 0.45f, 2900, 8, 0.04f, 0.3f);
	hiss(t, 0.75f, 0.1f, 0.25f, 1000, 4000, 0.01f, 0.03f, 3);
	knock(t, 0.85f, 2300, 7, 0.06f, 0.6f);
}

void shotgun_reload(Track& t) {
	knock(t, 0, 900, 4, 0.07f, 0.6f);
	hiss(t, 0.02f, 0.1f, 0.25f, 600, 2500, 0.01f, 0.03f);
	knock(t, 0.08f, 1700, 6, 0.05f, 0.4f);
}

// The pump: back, then forward with a clack.
void cock(Track& t) {
	// The sweep tells the strokes apart: this one darkens to half its corner, and the forward one
	// below brightens to double.
	hiss(t, 0, 0.14f, 0.4f, 500, 3500, 0.02f, 0.06f, 0.5f);
	knock(t, 0.12f, 1100, 5, 0.07f, 0.6f);
	hiss(t, 0.22f, 0.12f, 0.4f, 500, 3500, 0.02f, 0.05f, 2);
	knock(t, 0.32f, 1500, 6, 0.08f, 0.8f);
	ring(t, 0.32f, 0.12f, {2900, 4400}, 0.12f);
}

void hit_ground(Track& t) {
	thump(t, 0, 0.12f, 150, 60, 0.6f);
	hiss(t, 0, 0.15f, 0.6f, 200, 2500, 0.001f, 0.03f);
	crumble(t, 0.02f, 0.12f, 5, 0.12f, 9);
}

void hit_player(Track& t) {
	thump(t, 0, 0.15f, 120, 50, 0.9f);
	hiss(t, 0, 0.12f, 0.5f, 200, 1500, 0.001f, 0.03f);
	groan(t, 0.02f, 0.2f, 220, 160, 0.3f);
}

void build(Track& t) {
	knock(t, 0, 420, 3, 0.12f, 0.9f);
	knock(t, 0.005f, 1300, 5, 0.08f, 0.35f);
	thump(t, 0, 0.08f, 160, 90, 0.3f);
}

void woosh(Track& t) {
	hiss(t, 0, 0.3f, 0.9f, 300, 600, 0.1f, 0.08f, 6);
}

void whack(Track& t) {
	knock(t, 0, 700, 4, 0.12f, 0.8f);
	ring(t, 0, 0.25f, {1450, 2380, 3610}, 0.3f);
	hiss(t, 0, 0.1f, 0.4f, 300, 3000, 0.001f, 0.02f);
}

void death(Track& t) {
	groan(t, 0, 0.8f, 210, 75, 0.8f);
	thump(t, 0.55f, 0.2f, 90, 40, 0.5f);
}

void beep1(Track& t) {
	tone(t, 0, 0.18f, 1046.5f, 0.5f, SINE);
}
void beep2(Track& t) {
	tone(t, 0, 0.12f, 784, 0.5f, SINE);
}

void switch_sound(Track& t) {
	knock(t, 0, 2400, 8, 0.04f, 0.5f);
	knock(t, 0.05f, 1500, 6, 0.05f, 0.5f);
}

void empty(Track& t) {
	knock(t, 0, 3200, 9, 0.05f, 0.7f);
}

// A short fanfare, stereo: the lead on the left, the harmony on the right.
void intro(Track& t) {
	const float lead[6] = {523.3f, 659.3f, 784.0f, 1046.5f, 784.0f, 1046.5f};
	// Each harmony note lies an octave below the lead note at the same index.
	const float harmony[6] = {261.6f, 329.6f, 392.0f, 523.3f, 392.0f, 523.3f};
	const float when[6] = {0, 0.16f, 0.32f, 0.48f, 0.8f, 0.96f};
	const float len[6] = {0.15f, 0.15f, 0.15f, 0.3f, 0.15f, 0.9f};
	for(int i = 0; i < 6; i++) {
		tone(t, when[i], len[i], lead[i], 0.3f, SQUARE, -0.6f);
		tone(t, when[i], len[i], harmony[i], 0.35f, TRIANGLE, 0.6f);
	}
	thump(t, 0.96f, 0.4f, 110, 50, 0.4f);
}

void debris(Track& t) {
	crumble(t, 0, 0.7f, 40, 0.2f, 3);
	thump(t, 0, 0.25f, 80, 40, 0.5f);
	hiss(t, 0, 0.7f, 0.3f, 200, 2000, 0.01f, 0.2f);
}

void bounce(Track& t) {
	thump(t, 0, 0.1f, 260, 140, 0.6f);
	knock(t, 0, 900, 5, 0.06f, 0.3f);
}

void impact(Track& t) {
	hiss(t, 0, 0.2f, 0.9f, 600, 7000, 0.0005f, 0.02f, 0.3f);
	knock(t, 0, 1700, 4, 0.08f, 0.4f);
	crumble(t, 0.01f, 0.15f, 6, 0.12f, 11);
}

// Our hit on a player, heard at the crosshair: a bright tick with a short
// ring, unlike any gun or impact.
void hit_marker(Track& t) {
	knock(t, 0, 2600, 10, 0.05f, 0.6f);
	tone(t, 0, 0.07f, 1760, 0.25f, TRIANGLE);
	ring(t, 0.005f, 0.08f, {3520, 5280}, 0.08f);
}

// The recipe is a plain function pointer that takes only the track, which is why the step variants
// are templates: each number yields a function of its own. `seconds` must cover the recipe's last
// voice, or add cuts it off.
struct SoundEntry {
	const char* file;
	float seconds;
	void (*recipe)(Track&);
	int channels;
};

// The order here is the order of writing and of the rows in the sheet. An entry with two channels
// also gets the higher sample rate of 44100.
const SoundEntry sound_table[] = {
    {"footstep1.wav", 0.15f, footstep_variant<0>, 1},
    {"footstep2.wav", 0.15f, footstep_variant<1>, 1},
    {"footstep3.wav", 0.15f, footstep_variant<2>, 1},
    {"footstep4.wav", 0.15f, footstep_variant<3>, 1},
    {"wade1.wav", 0.4f, wade_variant<0>, 1},
    {"wade2.wav", 0.4f, wade_variant<1>, 1},
    {"wade3.wav", 0.4f, wade_variant<2>, 1},
    {"wade4.wav", 0.4f, wade_variant<3>, 1},
    {"jump.wav", 0.2f, jump, 1},
    {"land.wav", 0.25f, land, 1},
    {"waterjump.wav", 0.45f, water_jump, 1},
    {"waterland.wav", 0.65f, water_land, 1},
    {"explode.wav", 2.0f, explode, 1},
    {"waterexplode.wav", 2.0f, water_explode, 1},
    {"grenadebounce.wav", 0.2f, grenade_bounce, 1},
    {"pin.wav", 0.3f, pin, 1},
    {"fallhurt.wav", 0.45f, fall_hurt, 1},
    {"pickup.wav", 0.3f, pickup, 1},
    {"horn.wav", 1.5f, horn, 1},
    {"semishoot.wav", 0.5f, rifle_shoot, 1},
    {"semireload.wav", 1.2f, rifle_reload, 1},
    {"smgshoot.wav", 0.25f, smg_shoot, 1},
    {"smgreload.wav", 1.0f, smg_reload, 1},
    {"shotgunshoot.wav", 0.8f, shotgun_shoot, 1},
    {"shotgunreload.wav", 0.25f, shotgun_reload, 1},
    {"cock.wav", 0.5f, cock, 1},
    {"hitground.wav", 0.2f, hit_ground, 1},
    {"hitplayer.wav", 0.25f, hit_player, 1},
    {"build.wav", 0.15f, build, 1},
    {"woosh.wav", 0.3f, woosh, 1},
    {"whack.wav", 0.28f, whack, 1},
    {"death.wav", 0.85f, death, 1},
    {"beep1.wav", 0.2f, beep1, 1},
    {"beep2.wav", 0.15f, beep2, 1},
    {"switch.wav", 0.12f, switch_sound, 1},
    {"empty.wav", 0.08f, empty, 1},
    {"intro.wav", 2.0f, intro, 2},
    {"debris.wav", 0.75f, debris, 1},
    {"bounce.wav", 0.12f, bounce, 1},
    {"impact.wav", 0.22f, impact, 1},
    {"hitmarker.wav", 0.09f, hit_marker, 1},
};

// Peak at 70 % of full scale, short fades so that no sound starts or ends
// with a click.
void finish(Track& t) {
	float peak = 0;
	for(float v : t.left)
		peak = std::max(peak, std::fabs(v));
	for(float v : t.right)
		peak = std::max(peak, std::fabs(v));
	// One gain for both channels keeps the stereo balance. A silent track gets 0 instead of a
	// division by zero.
	float gain = peak > 0 ? 0.7f / peak : 0;
	size_t n = t.left.size(), fade = (size_t)(0.003f * t.rate);
	for(std::vector<float>* ch : {&t.left, &t.right})
		for(size_t i = 0; i < ch->size(); i++) {
			// The first and last samples become exactly zero, with 66 samples of ramp at 22050 Hz.
			// The peak was measured before this, so a sound that peaks within the ramp ends up
			// below 0.7, never above.
			float f = std::min({1.0f, (float)i / fade, (float)(n - 1 - i) / fade});
			(*ch)[i] *= gain * f;
		}
}

bool write_wav(const Track& t, const std::string& path) {
	SF_INFO info = {};
	info.samplerate = t.rate;
	info.channels = t.right.empty() ? 1 : 2;
	info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
	SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
	if(!f) {
		fprintf(stderr, "assetgen: cannot write %s: %s\n", path.c_str(), sf_strerror(nullptr));
		return false;
	}
	std::vector<short> frames;
	for(size_t i = 0; i < t.left.size(); i++) {
		// After finish the values stay within about 22937 either way, so the cast to short cannot
		// overflow. Stereo samples alternate left and right, as libsndfile expects.
		frames.push_back((short)std::lround(t.left[i] * 32767));
		if(!t.right.empty())
			frames.push_back((short)std::lround(t.right[i] * 32767));
	}
	sf_count_t want = (sf_count_t)t.left.size();
	// This call counts frames, not single samples, so the left channel's length is right for
	// stereo too.
	bool ok = sf_writef_short(f, frames.data(), want) == want;
	// The close comes first in the condition so that the file is closed even after a failed write,
	// and an error while closing counts as a failure.
	ok = sf_close(f) == 0 && ok;
	if(!ok)
		fprintf(stderr, "assetgen: writing %s failed\n", path.c_str());
	return ok;
}

} // namespace

// Stops at the first file that fails and leaves the earlier ones in place. The wav folder under
// dir must already exist, since nothing here creates it.
bool sounds_write(const std::string& dir) {
	for(const SoundEntry& s : sound_table) {
		Track t = track(s.seconds, s.channels == 2, s.channels == 2 ? 44100 : RATE);
		s.recipe(t);
		finish(t);
		if(!write_wav(t, dir + "/wav/" + s.file))
			return false;
	}
	return true;
}

// The waveform of every sound, one row each, for looking at envelopes.
Image sounds_sheet(void) {
	const int row_h = 40, width = 800, count = (int)(sizeof(sound_table) / sizeof(sound_table[0]));
	Image im = img_new(width, row_h * count, rgba(24, 26, 30));
	for(int r = 0; r < count; r++) {
		const SoundEntry& s = sound_table[r];
		Track t = track(s.seconds, s.channels == 2, s.channels == 2 ? 44100 : RATE);
		s.recipe(t);
		finish(t);
		// 2.5 s across the row, so lengths compare between rows.
		float per_px = 2.5f * t.rate / (width - 140);
		int mid = r * row_h + row_h / 2;
		for(int x = 0; x < width - 140; x++) {
			size_t a = (size_t)(x * per_px), b = (size_t)((x + 1) * per_px);
			if(a >= t.left.size())
				break;
			// Starting both at zero ties each bar to the centre line. Only the left channel is
			// drawn, and a peak of 0.7 reaches 14 pixels from the middle.
			float lo = 0, hi = 0;
			for(size_t i = a; i < b && i < t.left.size(); i++)
				lo = std::min(lo, t.left[i]), hi = std::max(hi, t.left[i]);
			img_rect(im, 140 + x, mid - (int)(hi * row_h / 2), 141 + x, mid - (int)(lo * row_h / 2) + 1,
			         rgba(120, 220, 140));
		}
		img_text(im, 4, mid - 5, 2, s.file, rgba(255, 255, 160));
		img_rect(im, 0, r * row_h, width, r * row_h + 1, rgba(60, 60, 70));
	}
	return im;
}
