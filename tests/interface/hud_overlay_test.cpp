// The share of the map the loading bar fills: what the server announced
// bounds it, whatever arrives.
#include <gtest/gtest.h>

#include "interface/hud.h"

namespace {

TEST(LoadingBar, ShareStaysWithinTheFrame) {
	const struct {
		int received, expected;
		float share;
	} cases[] = {
	    {0, 0, 0.0f},       // nothing announced yet
	    {5000, 0, 0.0f},    // bytes before the size: still unknown
	    {100, -4, 0.0f},    // a nonsensical size
	    {0, 1000, 0.0f},    //
	    {250, 1000, 0.25f}, //
	    {1000, 1000, 1.0f}, //
	    {5000, 1000, 1.0f}, // more than announced: a full bar, not a longer one
	    {-20, 1000, 0.0f},  //
	};
	for(const auto& c : cases)
		EXPECT_FLOAT_EQ(hud_loading_progress(c.received, c.expected), c.share) << c.received << "/" << c.expected;
}

} // namespace
