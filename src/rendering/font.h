// Fonts: TrueType faces baked into glyph atlases per (face, size) on demand.
// Main thread only.
#pragma once

// Drops all baked atlases; they are baked again at the next draw.
void font_clear_cache(void);
