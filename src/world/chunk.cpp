#include "world/chunk.h"

void chunk_init(void) {
}

void chunk_mark_column(int x, int y, int z) {
	(void)x;
	(void)y;
	(void)z;
}

void chunk_mark_all(void) {
}
