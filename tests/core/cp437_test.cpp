// Code page 437 and UTF-8: what each character becomes on the wire and back.
#include <gtest/gtest.h>
#include <set>
#include <string>

#include "core/cp437.h"

namespace {

std::string to_wire(const std::string& utf8, size_t size = 256) {
	char out[256];
	size_t n = cp437_from_utf8(utf8.c_str(), out, size);
	EXPECT_EQ(n, std::string(out).size());
	return out;
}

std::string from_wire(const std::string& bytes, size_t size = 256) {
	char out[256];
	cp437_to_utf8(bytes.c_str(), out, size);
	return out;
}

} // namespace

// Every byte stands for its own character, and every character of the
// printable part and the upper half goes out as that byte again.
TEST(Cp437, EveryByteHasItsCharacterAndTheSendableOnesComeBack) {
	std::set<uint32_t> seen;
	for(int b = 1; b < 256; b++) {
		uint32_t cp = cp437_codepoint((uint8_t)b);
		EXPECT_NE(cp, 0u) << b;
		EXPECT_TRUE(seen.insert(cp).second) << "byte " << b << " shares U+" << std::hex << cp;
		bool sendable = b >= 0x20 && b != 0x7F;
		EXPECT_EQ(cp437_from_codepoint(cp), sendable ? b : -1) << b;
	}
	EXPECT_EQ(cp437_codepoint(0), 0u);
	const std::pair<int, uint32_t> known[] = {{0x01, 0x263A}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x82, 0x00E9},
	                                          {0xB3, 0x2502}, {0xC3, 0x251C}, {0xE1, 0x00DF}, {0xE9, 0x0398},
	                                          {0xFC, 0x207F}, {0xFF, 0x00A0}};
	for(auto [byte, cp] : known)
		EXPECT_EQ(cp437_codepoint((uint8_t)byte), cp) << byte;
}

// What typed or saved text becomes on the wire: a character without a byte
// is left out, never sent as a control byte or a zero.
TEST(Cp437, Utf8TextToTheWire) {
	const struct {
		const char* what;
		std::string utf8, wire;
	} cases[] = {
	    {"ASCII", "hello, world ~", "hello, world ~"},
	    {"Latin letters", "caf\u00e9 \u00fcber stra\u00dfe",
	     "caf\x82 \x81"
	     "ber stra\xe1"
	     "e"},
	    {"a name", "J\u00fcrgen", "J\x81rgen"},
	    {"box drawing", "\u2554\u2550\u2557\u2502\u2591", "\xc9\xcd\xbb\xb3\xb0"},
	    {"Cyrillic", "\u0416\u0443\u043a", ""},
	    {"CJK between letters", "a\u4e2d\u6587b", "ab"},
	    {"an emoji", "gg \U0001F600!", "gg !"},
	    {"no-break space", "a\u00a0b",
	     "a\xff"
	     "b"},
	    {"symbols of the low bytes", "\u263a\u2665x", "x"},
	    {"controls", "a\tb\x1b[2Jc\x7f", "ab[2Jc"},
	    {"a lone surrogate (CESU form)", "a\xed\xa0\x80z", "az"},
	    {"an over-long slash", "a\xc0\xafz", "az"},
	    {"a cut sequence at the end", "ab\xe2\x82", "ab"},
	    {"a stray continuation byte", "a\x80z", "az"},
	    {"beyond U+10FFFF", "a\xf4\x90\x80\x80z", "az"},
	};
	for(const auto& c : cases)
		EXPECT_EQ(to_wire(c.utf8), c.wire) << c.what;
	// The size counts bytes on the wire, the terminator included.
	EXPECT_EQ(to_wire("\u00e9\u00e9\u00e9\u00e9", 3), "\x82\x82");
	char none[1] = {'x'};
	EXPECT_EQ(cp437_from_utf8("abc", none, 1), 0u);
	EXPECT_EQ(none[0], 0);
}

// What a server's bytes become in our files and logs.
TEST(Cp437, WireTextToUtf8) {
	EXPECT_EQ(from_wire("caf\x82"), "caf\u00e9");
	EXPECT_EQ(from_wire("J\xc3\xbcrge"), "J\u251c\u255drge");
	EXPECT_EQ(from_wire("\x01\x7f"), "\u263a\u2302");
	// A character that does not fit whole is left out with the rest.
	EXPECT_EQ(from_wire("ab\xb0", 5), "ab");
	EXPECT_EQ(from_wire("ab\xb0", 6), "ab\u2591");
	// Back to the wire, every sendable byte is the byte it was.
	std::string all;
	for(int b = 0x20; b < 256; b++)
		if(b != 0x7F)
			all += (char)b;
	char utf8[1024], back[256];
	cp437_to_utf8(all.c_str(), utf8, sizeof(utf8));
	cp437_from_utf8(utf8, back, sizeof(back));
	EXPECT_EQ(std::string(back), all);
}
