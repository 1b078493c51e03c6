// Map loading's reading of map names: the file name of a map without folder
// and extension, which decides whether a map is the entry map.

#include "app/maploading.h"

#include <gtest/gtest.h>

TEST(MapNames, FileStemDropsFolderAndExtension)
{
	struct Case
	{
		const char* map;
		const char* stem;
	};
	const Case cases[] = {
		{ "Entry", "Entry" },
		{ "entry.unr", "entry" },
		{ "Maps/Entry.unr", "Entry" },
		{ "..\\Maps\\ENTRY.unr", "ENTRY" },
		{ "Maps.old/Entry", "Entry" },
		{ "Entry.tmp.unr", "Entry.tmp" },
		{ ".unr", ".unr" },
		{ "Maps/", "" },
		{ "", "" },
	};
	for (const Case& c : cases)
		EXPECT_EQ(MapFileStem(c.map), c.stem) << c.map;
}
