/*
 * Calls chat_add and chat_notice directly and reads back the global chat table, the line colours,
 * the notice and the captured log. chat_add writes the newest line to row 1 and pushes older ones
 * towards row 9, leaving row 0 alone.
 */
#include "interface/chat.h"

#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "log_capture.h"

namespace {

TEST(MessageLog, KeepsTheLastNineLinesWithTheirOwnColours) {
	memset(chat, 0, sizeof(chat));
	for(int i = 0; i < 10; i++) {
		char text[16];
		snprintf(text, sizeof(text), "line %d", i);
		chat_add(1, 0x100 + i, text);
	}
	EXPECT_STREQ(chat[1][1], "line 9");
	EXPECT_EQ(chat_line_color[1][1], 0x109);
	EXPECT_STREQ(chat[1][9], "line 1") << "line 0 fell off the end";
	EXPECT_EQ(chat_line_color[1][9], 0x101);
	EXPECT_STREQ(chat[1][0], "") << "line 0 is never written";
}

TEST(MessageLog, BothChannelsAreLoggedVerbatim) {
	LogCapture log;
	// The %s and %n would read or write memory if a line ever served as a format string, so they
	// must come out as typed.
	chat_add(0, 0xFFFFFF, "hello %s %n world");
	chat_add(1, 0xFFFFFF, "kill feed %s line");
	chat_add(2, 0xFFFFFF, "no such channel");
	std::string text = log.text();
	EXPECT_NE(text.find("hello %s %n world"), std::string::npos) << text;
	EXPECT_NE(text.find("kill feed %s line"), std::string::npos) << text;
	EXPECT_EQ(text.find("no such channel"), std::string::npos);
}

// The lines come from the server: their log lines are cut and control
// characters written out, while the chat keeps the text.
TEST(MessageLog, LoggedLinesAreCutAndEscaped) {
	LogCapture log;
	std::string line = "Deuce: \x1b]0;owned\x07" + std::string(200, 'y');
	chat_add(0, 0xFFFFFF, line.c_str());
	EXPECT_EQ(std::string(chat[0][1]), line);
	// The cut counts characters before escaping: the prefix has 7 + 1 + 8 + 1 = 17 of them, though
	// it takes 23 in the log.
	std::string logged = "Deuce: \\x1B]0;owned\\x07" + std::string(LOG_SERVER_TEXT_MAX - 17, 'y') + "\n";
	EXPECT_EQ(log.count(logged), 1) << log.text();
	EXPECT_EQ(log.count("\x1b"), 0);
}

TEST(MessageLog, LongTextIsCut) {
	std::string text(400, 'x');
	chat_add(0, 0, text.c_str());
	EXPECT_EQ(strlen(chat[0][1]), 255u);
	chat_notice(text.c_str(), 2.5f);
	EXPECT_EQ(strlen(chat_notice_text), 255u);
	EXPECT_FLOAT_EQ(chat_notice_duration, 2.5f);
}

} // namespace
