#include "assetgen.h"
Image flags_atlas(void) {
	return img_new(256, 256);
}
bool flags_write(const std::string& dir) {
	return img_write_png(flags_atlas(), dir + "/png/ui/flags.png");
}
