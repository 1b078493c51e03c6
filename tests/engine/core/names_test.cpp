// ctest-program: own (it replaces operator new for the whole program)
#include "core/namestring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <unordered_map>

// Counts every allocation made through operator new in this test program.
// The replacement pairs malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<uint64_t> allocations{0};

void* operator new(size_t size)
{
	allocations++;
	if (void* p = std::malloc(size ? size : 1))
		return p;
	throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace
{
	uint64_t TableSize() { return NameString::Texts.Count; }

	TEST(Names, NoneAndEmpty)
	{
		NameString empty("");
		NameString none("None");
		NameString lower("none");
		EXPECT_EQ(empty.FoldedIndex, 0);
		EXPECT_EQ(none.FoldedIndex, 0);
		EXPECT_EQ(lower.FoldedIndex, 0);
		EXPECT_TRUE(empty.IsNone());
		EXPECT_EQ(empty.ToString(), "None");
		EXPECT_EQ(none.ToString(), "None");
		EXPECT_EQ(lower.ToString(), "none");
		EXPECT_EQ(NameString().ToString(), "None");
		EXPECT_EQ(NameString(), empty);
	}

	TEST(Names, TableGrowthPerSpelling)
	{
		// A new spelling adds its folded text and itself, a new case variant only
		// itself, a known spelling nothing.
		uint64_t start = TableSize();
		NameString a("QeTestActor");
		EXPECT_EQ(TableSize(), start + 2);
		NameString b("qetestactor");
		EXPECT_EQ(TableSize(), start + 3);
		NameString c("QeTestActor");
		NameString d("qetestactor");
		EXPECT_EQ(TableSize(), start + 3);

		EXPECT_EQ(a, b);
		EXPECT_EQ(a.FoldedIndex, c.FoldedIndex);
		EXPECT_EQ(a.TextIndex, c.TextIndex);
		EXPECT_EQ(b.TextIndex, d.TextIndex);
		EXPECT_NE(a.TextIndex, b.TextIndex);
		EXPECT_EQ(NameString::Texts[a.FoldedIndex], "QETESTACTOR");

		// A spelling that already is its own fold still adds a text entry.
		uint64_t before = TableSize();
		NameString upper("QEUPPERONLY");
		EXPECT_EQ(TableSize(), before + 2);
		EXPECT_NE(upper.FoldedIndex, upper.TextIndex);
	}

	TEST(Names, KnownSpellingAllocatesNothing)
	{
		std::string text = "A_fairly_long_name_that_does_not_fit_in_a_small_string";
		NameString first(text);
		uint64_t before = allocations.load();
		uint64_t tableBefore = TableSize();
		NameString again = NameString::Intern(text);
		NameString view = NameString::Intern(std::string_view(text));
		EXPECT_EQ(allocations.load(), before);
		EXPECT_EQ(TableSize(), tableBefore);
		EXPECT_EQ(again, first);
		EXPECT_EQ(view.TextIndex, first.TextIndex);
	}

	TEST(Names, CaseAndSpelling)
	{
		struct Case
		{
			const char* a;
			const char* b;
			bool equal;
		};
		const Case cases[] = {
			{ "Engine", "ENGINE", true },
			{ "Engine", "engine", true },
			{ "Engine", "Engine2", false },
			{ "\xC3\x84rger", "\xC3\xA4RGER", false }, // Ärger / äRGER: only ASCII folds
			{ "\xC3\x84RGER", "\xC3\x84rger", true },  // ÄRGER / Ärger
			{ "a_b", "A_B", true },
			{ "[", "{", false },
		};
		for (const Case& c : cases)
		{
			NameString a(c.a), b(c.b);
			EXPECT_EQ(a == b, c.equal) << c.a << " vs " << c.b;
			EXPECT_EQ(CaseInsensitiveEquals(c.a, c.b), c.equal) << c.a << " vs " << c.b;
			EXPECT_EQ(a.ToString(), c.a);
			EXPECT_EQ(b.ToString(), c.b);
			EXPECT_EQ(a.EqualsText(c.b), c.equal);
			EXPECT_EQ(std::hash<NameString>()(a) == std::hash<NameString>()(b), c.equal);
		}
	}

	TEST(Names, CaseInsensitiveEqualsLengths)
	{
		EXPECT_FALSE(CaseInsensitiveEquals("abc", "ABCD"));
		EXPECT_TRUE(CaseInsensitiveEquals("", ""));
		EXPECT_FALSE(CaseInsensitiveEquals("", "a"));
		EXPECT_TRUE(CaseInsensitiveEquals("Maps/DM-Fetid.unr", "maps/dm-FETID.UNR"));
	}

	TEST(Names, EmbeddedZeroKeepsFullLength)
	{
		std::string withZero("ab\0cd", 5);
		NameString a(withZero);
		NameString b(std::string("ab"));
		EXPECT_NE(a, b);
		EXPECT_EQ(a.ToString().size(), 5u);
		EXPECT_EQ(a.ToString(), withZero);
	}

	TEST(Names, OrderingAndMaps)
	{
		NameString x("QeOrderX"), y("QeOrderY"), xl("qeorderx");
		EXPECT_TRUE(x < y);
		EXPECT_FALSE(x < xl);
		EXPECT_FALSE(xl < x);

		std::map<NameString, int> ordered{ { x, 1 }, { y, 2 } };
		EXPECT_EQ(ordered[xl], 1);
		std::unordered_map<NameString, int> hashed{ { x, 1 }, { y, 2 } };
		EXPECT_EQ(hashed.at(xl), 1);
	}
}
