#include "rendering/font.h"

void font_clear_cache(void) {}
