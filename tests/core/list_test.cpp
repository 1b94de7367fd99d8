/*
 * Checks the growable array in core/list through its public fields and calls: creation, adding,
 * removal and clearing. Elements are untyped bytes, so the tests cast what comes back to Item.
 * Storage is allocated lazily, not by list_create, and each test that fills or clears a list frees
 * its data itself.
 */
#include "core/list.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

struct Item {
	int a;
	int b;
};

// The capacity field counts bytes, so it is divided by the element size; 512 bytes of 8-byte items
// give 64. The list must have a non-zero element size.
int capacity_in_elements(const List& list) {
	return list.capacity / list.element_size;
}

TEST(List, CreatedOnlyWithAnElementSize) {
	List zero = {};
	EXPECT_FALSE(list_created(&zero));
	List sized;
	// An element size of 0 leaves the list uncreated, like a zeroed one.
	list_create(&sized, 0);
	EXPECT_FALSE(list_created(&sized));
	list_create(&sized, sizeof(Item));
	EXPECT_TRUE(list_created(&sized));
	EXPECT_EQ(sized.data, nullptr);
	EXPECT_EQ(list_size(&sized), 0);
}

TEST(List, AddCopiesOrZeroFills) {
	List list;
	list_create(&list, sizeof(Item));
	Item first = {1, 2};
	list_add(&list, &first);
	Item* zero = (Item*)list_add(&list, nullptr);
	EXPECT_EQ(zero->a, 0);
	EXPECT_EQ(zero->b, 0);
	EXPECT_EQ(((Item*)list_get(&list, 0))->b, 2);
	EXPECT_EQ(list_size(&list), 2);
	free(list.data);
}

TEST(List, GrowsInStepsOf64) {
	List list;
	list_create(&list, sizeof(Item));
	list_add(&list, nullptr);
	EXPECT_EQ(capacity_in_elements(list), 64);
	for(int i = 1; i < 64; i++)
		list_add(&list, nullptr);
	EXPECT_EQ(capacity_in_elements(list), 64);
	list_add(&list, nullptr); // the 65th
	EXPECT_EQ(capacity_in_elements(list), 128);
	free(list.data);
}

TEST(List, RemoveKeepsOrderAndShrinksWithHysteresis) {
	List list;
	list_create(&list, sizeof(Item));
	for(int i = 0; i < 200; i++) {
		Item item = {i, 0};
		list_add(&list, &item);
	}
	// 200 items need four steps of 64.
	ASSERT_EQ(capacity_in_elements(list), 256);

	list_remove(&list, 0);
	EXPECT_EQ(((Item*)list_get(&list, 0))->a, 1);
	// Removing index 0 moved the rest down by one, so the last item, 199, is now at 198.
	EXPECT_EQ(((Item*)list_get(&list, 198))->a, 199);

	// Storage for 256 shrinks to 192 at the first removal made while the
	// count before it is below 160.
	while(list_size(&list) > 160) {
		list_remove(&list, list_size(&list) - 1);
		ASSERT_EQ(capacity_in_elements(list), 256) << "count " << list_size(&list);
	}
	list_remove(&list, list_size(&list) - 1); // count before: 160
	EXPECT_EQ(capacity_in_elements(list), 256);
	list_remove(&list, list_size(&list) - 1); // count before: 159
	EXPECT_EQ(capacity_in_elements(list), 192);

	while(list_size(&list) > 0)
		list_remove(&list, 0);
	EXPECT_EQ(capacity_in_elements(list), 64) << "never below one step";
	free(list.data);
}

TEST(List, ClearOfAnUnusedListAllocatesOneStep) {
	List list;
	list_create(&list, sizeof(Item));
	list_clear(&list);
	EXPECT_NE(list.data, nullptr);
	EXPECT_EQ(list_size(&list), 0);
	// The capacity stays 0 although storage exists, and the next add still brings it to one full
	// step.
	EXPECT_EQ(list.capacity, 0);
	list_add(&list, nullptr);
	EXPECT_EQ(capacity_in_elements(list), 64);
	free(list.data);
}

} // namespace
