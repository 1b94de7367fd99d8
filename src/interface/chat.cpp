#include "interface/chat.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "platform/window.h"

char chat[2][CHAT_LINES][256];
int chat_line_color[2][CHAT_LINES];
float chat_line_time[2][CHAT_LINES];
char chat_notice_text[256];
float chat_notice_time = 0.0f;
float chat_notice_duration = 0.0f;

void chat_add(int channel, unsigned int color, const char* text) {
	if(channel < 0 || channel > 1)
		return;
	for(int i = CHAT_LINES - 2; i >= 1; i--) {
		memcpy(chat[channel][i + 1], chat[channel][i], sizeof(chat[channel][i]));
		chat_line_color[channel][i + 1] = chat_line_color[channel][i];
		chat_line_time[channel][i + 1] = chat_line_time[channel][i];
	}
	snprintf(chat[channel][1], sizeof(chat[channel][1]), "%s", text);
	chat_line_color[channel][1] = (int)color;
	chat_line_time[channel][1] = clock_now();
	// The kill feed is logged too: a game's log tells who killed whom. The
	// lines carry the server's text, so they are logged as such.
	log_info("%s", log_server_string(text).text);
}

void chat_notice(const char* text, float duration) {
	snprintf(chat_notice_text, sizeof(chat_notice_text), "%s", text);
	chat_notice_time = clock_now();
	chat_notice_duration = duration;
}
