/*
 * Elements lie back to back in one heap block, so an index times element_size gives the byte
 * offset. list_create must run first, since the growth and shrink sizes derive from element_size.
 * list_add and list_remove then resize the block in steps, and a failed realloc ends the program.
 */
#include "core/list.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

#include "core/log.h"

void list_create(List* list, int element_size) {
	list->data = nullptr;
	list->count = 0;
	list->capacity = 0;
	list->element_size = element_size;
}

bool list_created(const List* list) {
	return list->element_size > 0;
}

void* list_get(const List* list, int i) {
	assert(i >= 0 && i < list->count);
	return (char*)list->data + (size_t)i * list->element_size;
}

int list_size(const List* list) {
	return list->count;
}

void* list_add(List* list, const void* src) {
	// With 4-byte elements, the 65th add needs 260 bytes and raises capacity from 256 to 512. src
	// must not point into this list: realloc may move the block before the copy.
	if(list->element_size * (list->count + 1) > list->capacity) {
		list->capacity += list->element_size * LIST_GROWTH;
		void* grown = realloc(list->data, list->capacity);
		CHECK_ALLOCATION_ERROR(grown);
		list->data = grown;
	}

	void* element = (char*)list->data + (size_t)list->count * list->element_size;
	if(src)
		memcpy(element, src, list->element_size);
	else
		memset(element, 0, list->element_size);
	list->count++;
	return element;
}

void list_remove(List* list, int i) {
	int old_count = list->count;
	char* base = (char*)list->data;
	memmove(base + (size_t)i * list->element_size, base + (size_t)(i + 1) * list->element_size,
	        (size_t)(old_count - i - 1) * list->element_size);
	list->count--;

	// Shrink only when more than half a step stays free afterwards, so that a
	// list hovering around a step boundary does not reallocate back and forth.
	int shrunk = list->capacity - list->element_size * LIST_GROWTH;
	// With 4-byte elements and capacity 512, this holds when fewer than 32 elements were present
	// before the removal.
	if(shrunk > 0 && old_count * list->element_size < shrunk - list->element_size * LIST_GROWTH / 2) {
		void* smaller = realloc(list->data, shrunk);
		CHECK_ALLOCATION_ERROR(smaller);
		list->data = smaller;
		list->capacity = shrunk;
	}
}

void list_clear(List* list) {
	void* step = realloc(list->data, (size_t)list->element_size * LIST_GROWTH);
	CHECK_ALLOCATION_ERROR(step);
	list->data = step;
	list->count = 0;
	// Zero although one step stays allocated, so the next list_add reallocates to that size and
	// restores capacity.
	list->capacity = 0;
}
