// ctest-program: own (it counts allocations with its own operator new)
#include "core/namestring.h"

#include "allocationcount.h"

#include <gtest/gtest.h>

#include <map>
#include <unordered_map>
#include <vector>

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
		uint64_t before = AllocationCount();
		uint64_t tableBefore = TableSize();
		NameString again = NameString::Intern(text);
		NameString view = NameString::Intern(std::string_view(text));
		EXPECT_EQ(AllocationCount(), before);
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

	// A name compared with a text leaves the table as it was; an empty text
	// is None, as it interns.
	TEST(Names, ComparingWithATextAddsNothing)
	{
		NameString engine("Engine");
		NameString none;
		const uint64_t before = NameString::Texts.Count;
		EXPECT_FALSE(engine.EqualsText("QeNeverInternedBeforeThisText"));
		EXPECT_FALSE(engine == "QeNeverInternedBeforeThisEither");
		EXPECT_TRUE(engine != "engin");
		EXPECT_TRUE(engine == "eNGINE");
		EXPECT_EQ(NameString::Texts.Count, before);

		EXPECT_TRUE(none.EqualsText(""));
		EXPECT_TRUE(none.EqualsText("NONE"));
		EXPECT_TRUE(NameString("none").EqualsText("None"));
		EXPECT_FALSE(engine.EqualsText(""));
		EXPECT_FALSE(none.EqualsText("Engine"));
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

	TEST(Names, FoldOfEveryByte)
	{
		// Each byte at each place of a word (the fold works on eight bytes at
		// once): only 'a'..'z' fold, 0x80..0xFF and the neighbours of the
		// letter ranges stay apart.
		for (int b = 1; b < 256; b++)
		{
			for (size_t at : { size_t(0), size_t(5), size_t(7), size_t(8), size_t(12) })
			{
				std::string text(14, 'Q');
				text[at] = char(b);
				std::string folded = text;
				folded[at] = char(NameCaseFold[size_t(b)]);
				NameString name(text);
				NameString fold(folded);
				EXPECT_EQ(name, fold) << "byte " << b << " at " << at;
				EXPECT_EQ(name.ToString(), text);
				EXPECT_EQ(NameString::Texts[uint64_t(name.FoldedIndex)], folded);
				if (b >= 'a' && b <= 'z')
				{
					EXPECT_NE(name.TextIndex, fold.TextIndex);
				}
				else if (b < 'A' || b > 'Z')
				{
					EXPECT_EQ(name.TextIndex, fold.TextIndex);
					// The byte with bit 5 flipped is another name.
					std::string other = text;
					other[at] = char(b ^ 0x20);
					EXPECT_NE(name, NameString(other)) << "byte " << b << " at " << at;
				}
			}
		}
	}

	TEST(Names, FoldOfShortAndOddLengths)
	{
		// Every length up to two words, each place holding a letter that folds or
		// a byte that does not: the spelling and its fold are one name.
		for (size_t length = 1; length <= 17; length++)
		{
			for (size_t at = 0; at < length; at++)
			{
				for (int b : { int('q'), int('Q'), int('_'), 0xE4, 0xC4 })
				{
					std::string text(length, 'e');
					text[at] = char(b);
					std::string folded = text;
					for (char& c : folded)
						c = char(NameCaseFold[(unsigned char)c]);
					EXPECT_EQ(NameString(text), NameString(folded)) << text;
					std::string other = text;
					other[at] = char(b == '_' ? '-' : b ^ 0x01);
					EXPECT_NE(NameString(text), NameString(other)) << text << " / " << other;
				}
			}
		}
	}

	TEST(Names, WalkOverFoldedTexts)
	{
		NameString name("QeFoldedWalk");
		NameString("qefoldedwalk");
		std::map<std::string, int32_t> seen;
		for (const auto& [text, index] : NameString::FoldedMap)
		{
			EXPECT_TRUE(seen.emplace(text, index).second) << text;
			EXPECT_EQ(NameString(text).FoldedIndex, index) << text;
		}
		EXPECT_EQ(seen.at("NONE"), 0);
		EXPECT_EQ(seen.at("QEFOLDEDWALK"), name.FoldedIndex);
		EXPECT_EQ(seen.count("QeFoldedWalk"), 0u);
	}

	TEST(Names, ManyNamesKeepTheirIndices)
	{
		// Enough names to grow the table many times; each spelling and case
		// variant keeps the indices it was first given.
		const int count = 20000;
		std::vector<NameString> first;
		std::vector<NameString> upper;
		for (int i = 0; i < count; i++)
		{
			std::string text = "QeGrowName_" + std::to_string(i) + (i % 3 == 0 ? "_with_a_longer_tail" : "");
			first.push_back(NameString(text));
			std::string shouted = text;
			for (char& c : shouted)
				c = char(NameCaseFold[(unsigned char)c]);
			upper.push_back(NameString(shouted));
		}
		for (int i = 0; i < count; i++)
		{
			std::string text = "QeGrowName_" + std::to_string(i) + (i % 3 == 0 ? "_with_a_longer_tail" : "");
			NameString again(text);
			ASSERT_EQ(again.TextIndex, first[size_t(i)].TextIndex) << text;
			ASSERT_EQ(again.FoldedIndex, first[size_t(i)].FoldedIndex) << text;
			ASSERT_EQ(again, upper[size_t(i)]);
			ASSERT_NE(again.TextIndex, upper[size_t(i)].TextIndex);
			ASSERT_EQ(again.ToString(), text);
			if (i > 0)
			{
				ASSERT_NE(again, first[size_t(i - 1)]);
			}
		}
	}

	TEST(Names, InternAllAsInternInTurn)
	{
		// A list longer than one look-up group, that grows the table as it goes
		// (it passes the room the table starts with, whatever came before):
		// new names, a name met twice in the list, a case variant of an earlier
		// one, names known before, "None" in two spellings and the empty name.
		const int count = 12000;
		NameString known("QeBatchKnown");
		NameString lowerNone("none");
		std::vector<std::string> texts;
		for (int i = 0; i < count; i++)
			texts.push_back("QeBatchName" + std::to_string(i));
		texts[17] = "QeBatchName5";
		texts[18] = "QEBATCHNAME6";
		texts[19] = "qebatchknown";
		texts[20] = "QeBatchKnown";
		texts[21] = "none";
		texts[22] = "None";
		texts[23] = "";
		std::vector<std::string_view> views(texts.begin(), texts.end());
		uint64_t before = TableSize();
		std::vector<NameString> batch(texts.size());
		NameString::InternAll(views.data(), views.size(), batch.data());

		// Each new spelling added its text (and its fold when new) once.
		EXPECT_EQ(TableSize() - before, 2u * (count - 7) + 2);
		for (size_t i = 0; i < texts.size(); i++)
		{
			NameString single(texts[i]);
			ASSERT_EQ(batch[i].TextIndex, single.TextIndex) << texts[i];
			ASSERT_EQ(batch[i].FoldedIndex, single.FoldedIndex) << texts[i];
		}
		EXPECT_EQ(TableSize() - before, 2u * (count - 7) + 2) << "nothing was left to add afterwards";
		EXPECT_EQ(batch[17], batch[5]);
		EXPECT_EQ(batch[18], batch[6]);
		EXPECT_NE(batch[18].TextIndex, batch[6].TextIndex);
		EXPECT_EQ(batch[20].TextIndex, known.TextIndex);
		EXPECT_EQ(batch[19], known);
		EXPECT_TRUE(batch[21].IsNone());
		EXPECT_EQ(batch[21].ToString(), "none");
		EXPECT_EQ(batch[23], NameString());
		EXPECT_EQ(batch[count - 1].ToString(), "QeBatchName" + std::to_string(count - 1));

		// No texts: nothing is written.
		NameString untouched("QeBatchUntouched");
		NameString::InternAll(views.data(), 0, &untouched);
		EXPECT_EQ(untouched, NameString("QeBatchUntouched"));
	}

	TEST(Names, ToStringStaysWhileNoNameIsAdded)
	{
		// Looking up known spellings, in any number, adds nothing: a reference
		// taken before stays valid.
		NameString name("QeStableSpelling");
		NameString other("qestablespelling");
		const std::string& text = name.ToString();
		const char* data = text.data();
		for (int i = 0; i < 1000; i++)
		{
			EXPECT_EQ(NameString("QeStableSpelling").TextIndex, name.TextIndex);
			EXPECT_EQ(NameString("qestablespelling").TextIndex, other.TextIndex);
		}
		EXPECT_EQ(&name.ToString(), &text);
		EXPECT_EQ(text.data(), data);
		EXPECT_EQ(text, "QeStableSpelling");
	}
}
