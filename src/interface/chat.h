// The message log every module writes to: the chat (with the line being
// typed), the kill feed and the centred notice. Written by the interface and,
// through app's hooks, by the network handlers; read by the drawing of the
// screens. Main thread.
#pragma once

constexpr int CHAT_LINES = 10;

// Message log: channel 0 the chat (line 0 is the text being typed), channel 1
// the kill feed; lines 1 … 9 hold messages, line 1 the newest.
extern char chat[2][CHAT_LINES][256];
extern int chat_line_color[2][CHAT_LINES]; // 0x00BBGGRR
extern float chat_line_time[2][CHAT_LINES];
extern char chat_notice_text[256];
extern float chat_notice_time;
extern float chat_notice_duration;

// Adds a line to a channel; lines of both channels are also logged at INFO.
void chat_add(int channel, unsigned int color, const char* text);
void chat_notice(const char* text, float duration);
