// libFuzzer target for the text converter: any bytes as UTF-8 give wire text
// without controls or zeros, which comes back through UTF-8 as the same bytes;
// any bytes as wire text give well-formed UTF-8 that never ends inside a
// character, whatever room it is given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cp437.h"

namespace {

// Whether text is well-formed UTF-8 (no surrogates, nothing over-long).
bool well_formed(const unsigned char* s, size_t n) {
	for(size_t i = 0; i < n;) {
		unsigned c = s[i];
		size_t extra = c < 0x80                 ? 0
		               : c >= 0xC2 && c <= 0xDF ? 1
		               : c >= 0xE0 && c <= 0xEF ? 2
		               : c >= 0xF0 && c <= 0xF4 ? 3
		                                        : 9;
		if(extra == 9 || i + extra >= n + (extra == 0))
			return false;
		uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
		for(size_t k = 1; k <= extra; k++) {
			if((s[i + k] & 0xC0) != 0x80)
				return false;
			cp = cp << 6 | (s[i + k] & 0x3F);
		}
		static const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
		if(cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
			return false;
		i += extra + 1;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	std::string input((const char*)data, size);
	const char* text = input.c_str(); // up to the first zero
	size_t room = size % 97;          // some small buffers too

	std::string wire(size + 1, '\0');
	size_t n = cp437_from_utf8(text, wire.data(), wire.size());
	if(n != strlen(wire.c_str()) || n >= wire.size())
		abort();
	for(size_t i = 0; i < n; i++)
		if((unsigned char)wire[i] < 0x20 || wire[i] == 0x7F)
			abort();

	std::string utf8(4 * size + 1, '\0');
	size_t m = cp437_to_utf8(wire.c_str(), utf8.data(), utf8.size());
	if(m != strlen(utf8.c_str()) || !well_formed((const unsigned char*)utf8.data(), m))
		abort();
	std::string again(size + 1, '\0');
	cp437_from_utf8(utf8.c_str(), again.data(), again.size());
	if(strcmp(again.c_str(), wire.c_str()) != 0)
		abort();

	// Any bytes as wire text, into a buffer of any size.
	std::string small(room, '\0');
	size_t k = cp437_to_utf8(text, small.data(), small.size());
	if(room > 0 && (k >= room || k != strlen(small.c_str()) || !well_formed((const unsigned char*)small.data(), k)))
		abort();
	if(room == 0 && k != 0)
		abort();
	std::string cut(room, '\0');
	size_t c = cp437_from_utf8(text, cut.data(), cut.size());
	if(room > 0 && (c >= room || c != strlen(cut.c_str())))
		abort();
	return 0;
}
