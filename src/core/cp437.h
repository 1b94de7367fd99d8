// Code page 437, the text encoding of the game's servers, and UTF-8, the one
// of our files, logs and the window system. Game text is kept as the servers
// send it, one byte a character; it is converted where it meets the rest:
// typed characters, config.ini, the server list, our own files and logs.
#pragma once

#include <cstddef>
#include <cstdint>

// The character a byte stands for: the symbols for 0x01 … 0x1F and 0x7F,
// ASCII, and the upper half's letters, box pieces and signs. 0 for 0.
uint32_t cp437_codepoint(uint8_t byte);

// The byte that sends a character: ASCII from space to '~' as it is, the
// upper half's characters (no-break space included) as theirs; -1 for
// anything else, controls and the lower symbols too (a server takes a byte
// below 0x20 as a control), and for 0.
int cp437_from_codepoint(uint32_t codepoint);

// UTF-8 text to code page 437, leaving out what has no place there
// (malformed sequences, surrogates, over-long forms and characters without a
// byte). Writes at most size − 1 bytes and a terminator; returns the length
// written. size 0 writes nothing.
size_t cp437_from_utf8(const char* utf8, char* out, size_t size);

// Code page 437 text to UTF-8, each byte as its character (a byte below 0x20
// as its symbol). A character that would not fit whole is left out with the
// rest, so the text never ends inside one. Returns the length written.
size_t cp437_to_utf8(const char* text, char* out, size_t size);

// The UTF-8 form of one character, at most 4 bytes and a terminator.
size_t cp437_utf8_encode(uint32_t codepoint, char out[5]);
