// Server text on its way into the log: cut, and with every control
// character written out, so a server can neither flood the log nor steer the
// terminal the log is read on.
#include <gtest/gtest.h>
#include <string>

#include "core/log.h"

TEST(LogServerText, IsCutAndControlCharactersAreWrittenOut) {
	struct Case {
		const char* label;
		std::string text;
		std::string logged;
	};
	const std::string sixty_four(LOG_SERVER_TEXT_MAX, 'v');
	const Case cases[] = {
	    {"plain", "v0.1.3", "v0.1.3"},
	    {"empty", "", ""},
	    {"a terminal escape", "red\x1b[31mtext", "red\\x1B[31mtext"},
	    {"line ends, tab and DEL", "a\r\nb\tc\x7f", "a\\x0D\\x0Ab\\x09c\\x7F"},
	    {"a zero byte inside", std::string("v0.1.3\0junk", 11), "v0.1.3\\x00junk"},
	    // Code page 437 to UTF-8, the log's encoding.
	    {"bytes above 127 are their characters", "caf\x82 J\xc3\xbc", "caf\u00e9 J\u251c\u255d"},
	    {"the limit counts bytes, each one a whole character", std::string(100, '\xdb'),
	     [] {
		     std::string s;
		     for(size_t i = 0; i < LOG_SERVER_TEXT_MAX; i++)
			     s += "\u2588";
		     return s;
	     }()},
	    {"exactly the limit", sixty_four, sixty_four},
	    {"longer: its first bytes", sixty_four + "and more", sixty_four},
	    {"every byte a control character", std::string(100, '\x1b'),
	     [] {
		     std::string s;
		     for(size_t i = 0; i < LOG_SERVER_TEXT_MAX; i++)
			     s += "\\x1B";
		     return s;
	     }()},
	};
	for(const Case& c : cases) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(std::string(log_server_text(c.text.data(), c.text.size()).text), c.logged);
	}
	EXPECT_STREQ(log_server_string("ok\x1b").text, "ok\\x1B");
	EXPECT_EQ(std::string(log_server_string((sixty_four + "tail").c_str()).text), sixty_four);
}
