// Packet payloads written by hand, for the network tests and the fuzzer's
// starting corpus.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Little-endian payload builder: Bytes().u8(1).f32(2.5f).text("name").
struct Bytes {
	std::vector<uint8_t> v;
	Bytes& u8(int x) {
		v.push_back((uint8_t)x);
		return *this;
	}
	Bytes& raw(const void* p, size_t n) {
		v.insert(v.end(), (const uint8_t*)p, (const uint8_t*)p + n);
		return *this;
	}
	Bytes& i32(int32_t x) {
		return raw(&x, 4);
	}
	Bytes& u32(uint32_t x) {
		return raw(&x, 4);
	}
	Bytes& f32(float x) {
		return raw(&x, 4);
	}
	Bytes& text(const char* s, bool terminated = true) {
		return raw(s, strlen(s) + (terminated ? 1 : 0));
	}
	// A 10-byte name field, zero-padded and not terminated when full.
	Bytes& name10(const char* s) {
		char field[10] = {};
		memcpy(field, s, strnlen(s, sizeof(field)));
		return raw(field, sizeof(field));
	}
	Bytes& fill(size_t n, uint8_t x = 0) {
		v.insert(v.end(), n, x);
		return *this;
	}
	operator std::vector<uint8_t>() const {
		return v;
	}
};
