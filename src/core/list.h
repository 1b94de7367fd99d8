// List: a growable array of fixed-size elements, growing and shrinking in steps
// of LIST_GROWTH elements. Used from one thread per list; nothing here locks.
// Element addresses are invalidated by list_add, list_remove and list_clear.
#pragma once

#include <cstddef>

constexpr int LIST_GROWTH = 64;

typedef struct {
	void* data;       // element storage; null while nothing was ever added
	int count;        // elements in use
	int element_size; // bytes per element; 0 means never created
	int capacity;     // storage size in bytes (not elements)
} List;

void list_create(List* list, int element_size);
bool list_created(const List* list);
void* list_get(const List* list, int i);
int list_size(const List* list);
// Appends a copy of src (zero-filled when src is null); returns the new element.
void* list_add(List* list, const void* src);
void list_remove(List* list, int i);
void list_clear(List* list);
