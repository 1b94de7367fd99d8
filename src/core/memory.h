// How malloc holds memory for the whole run.
#pragma once

// One arena for every thread and a fixed threshold for blocks that get
// mappings of their own. Call it first, before any thread starts.
void memory_policy(void);
