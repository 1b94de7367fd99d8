#include "assetgen.h"
bool pictures_write(const std::string&) {
	return true;
}
