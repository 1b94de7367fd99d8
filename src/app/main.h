// The spine: start-up, the main loop, the per-frame function and the message
// log every module writes to (chat, kill feed, centred notice). Main thread.
#pragma once

constexpr int CHAT_LINES = 10;

extern int fps;

// Message log: channel 0 the chat (line 0 is the text being typed), channel 1
// the kill feed; lines 1 … 9 hold messages, line 1 the newest.
extern char chat[2][CHAT_LINES][256];
extern int chat_line_color[2][CHAT_LINES]; // 0x00BBGGRR
extern float chat_line_time[2][CHAT_LINES];
extern char chat_notice_text[256];
extern float chat_notice_time;
extern float chat_notice_duration;

// Runs the program (the executable's main calls this).
int main_run(int argc, char** argv);
void init(void);
void display(float dt);
void display_world(void);
void on_exit(void);
void chat_add(int channel, unsigned int color, const char* text);
void chat_notice(const char* text, float duration);

// Seconds the main loop sleeps after a frame that took `spent` seconds: with
// vsync above 1 the loop caps the frame rate itself.
float main_frame_rest(int vsync, float spent);

// Opens an address in the system's web browser (no shell involved).
void main_open_url(const char* url);
