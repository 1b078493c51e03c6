// The ini file model: parsing, look-ups, typed getters and converters, the
// encodings a file may come in, and the two ways of writing it back.
#include "package/inifile.h"

#include "core/textencoding.h"
#include "core/windows1252.h"

#include "errorcapture.h"
#include "logcapture.h"
#include "scratch.h"
#include "textfixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <random>
#include <vector>

using namespace std::string_literals;
using qetest::Bytes;
using qetest::ErrorMessage;
using qetest::ReadFileBytes;
using qetest::WriteFileBytes;

namespace
{
	// Every section as "[name]" and every value as "key=value", one per line.
	std::string Dump(const IniFile& ini)
	{
		// A value prints raw, so one that holds a line break spans several lines here. A section
		// without keys would still give its header line, which is how an empty dump proves that no
		// section was made, while a key whose list is empty leaves no trace at all.
		std::string out;
		for (const IniSection& section : ini.Sections())
		{
			out += "[" + section.name + "]\n";
			for (const IniKey& key : section.keys)
			{
				for (const std::string& value : key.values)
					out += key.name + "=" + value + "\n";
			}
		}
		return out;
	}

	// Works byte by byte and leaves everything outside A to Z alone, so the bytes of a UTF-8
	// letter such as É pass unchanged. The hash tests compare IniNameHash against this function,
	// so lowering more letters here, for instance through the locale, would change what they
	// expect.
	std::string Lower(std::string text)
	{
		for (char& c : text)
		{
			if (c >= 'A' && c <= 'Z')
				c = char(c - 'A' + 'a');
		}
		return text;
	}

	// What a look-up can tell apart: sections by name in any order, keys in
	// order with their values. Names in lower case.
	std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> Meaning(const IniFile& ini)
	{
		// The map sorts sections by their lowered name, which drops their order in the file, while
		// the vector keeps the order of the keys. A key with an empty value list still gets an
		// entry, though a file read back has no line for it, so models with emptied lists can't be
		// compared this way.
		std::map<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>> out;
		for (const IniSection& section : ini.Sections())
		{
			auto& keys = out[Lower(section.name)];
			for (const IniKey& key : section.keys)
				keys.emplace_back(Lower(key.name), std::vector<std::string>(key.values.begin(), key.values.end()));
		}
		return out;
	}

	// Copies into a std::vector, so that expectations can be written as plain vectors and compared
	// with ==.
	std::vector<std::string> Values(const Array<std::string>& values)
	{
		return std::vector<std::string>(values.begin(), values.end());
	}

	// GoogleTest builds a new fixture object for each test, so the scratch folder belongs to one
	// test. Within a test, Load writes to "test.ini" unless told otherwise, so each load in a loop
	// over cases replaces the file of the case before.
	class IniTest : public ::testing::Test
	{
	protected:
		qetest::ScratchFolder folder{ "qe-ini" };

		std::string PathOf(const std::string& name) { return (folder / name).string(); }

		// The model remembers this path as its FileName, so a later Save goes back into the file
		// written here. Tests that need the original layout again call Load again, because that
		// also restores the bytes on disk.
		IniFile Load(const std::string& bytes, const std::string& name = "test.ini")
		{
			WriteFileBytes(folder / name, bytes);
			return IniFile(PathOf(name));
		}
	};

	// Here text holds the bytes of the file and model is what Dump gives after loading. An empty
	// model also says that no key was read, which the test uses to predict HasStructureChanged.
	struct LoadCase
	{
		const char* what;
		std::string text;
		std::string model;
	};

	// The header check comes before the split at "=", so "[a=b]" is a section, while "[A]x=1" does
	// not end in "]" and becomes the key "[A]x". In the unescaping case the opening \" and the
	// last quote are dropped; then \n, \r, \\, \x41 and \xe9 are decoded, while the unknown \q,
	// the short \x4 and the backslash left at the end stay as text.
	const LoadCase LoadCases[] = {
		{ "blanks around the = and the line", "[S]\n  Key = Value  \n", "[S]\nKey=Value\n" },
		{ "blanks around a header", "  [Sect]  \nK=1\n", "[Sect]\nK=1\n" },
		{ "blanks inside the brackets are kept", "[ Sect ]\nK=1\n", "[ Sect ]\nK=1\n" },
		{ "an empty value is stored", "[S]\nKey=\n", "[S]\nKey=\n" },
		{ "the first = splits", "[S]\nKey=a=b\n", "[S]\nKey=a=b\n" },
		{ "no comment after a value", "[S]\nKey=Value ; note\n", "[S]\nKey=Value ; note\n" },
		{ "an empty key is ignored", "[S]\n=x\n \t= y\nK=1\n", "[S]\nK=1\n" },
		{ "a header alone makes no section", "[A]\n", "" },
		{ "keys before the first header", "X=1\n[A]\nY=2\n", "[]\nX=1\n[A]\nY=2\n" },
		{ "empty brackets name the same section", "X=1\n[A]\nY=2\n[]\nZ=3\n", "[]\nX=1\nZ=3\n[A]\nY=2\n" },
		{ "a repeated key in another case", "[S]\nPaths=a\npaths=b\n", "[S]\nPaths=a\nPaths=b\n" },
		{ "sections meet by name in any case", "[abc]\nK=1\n[ABC]\nk=2\n", "[abc]\nK=1\nK=2\n" },
		{ "a repeated section continues", "[A]\nX=1\n[B]\nY=2\n[A]\nX=3\nZ=4\n", "[A]\nX=1\nX=3\nZ=4\n[B]\nY=2\n" },
		{ "comments and other lines", "; c=1\n// d=2\n[S]\n  ;K=3\nno equals\n#K=4\n/K=5\n", "[S]\n#K=4\n/K=5\n" },
		{ "line ends of every kind", "[S]\r\nA=1\r\rB=2\n\n\r\n  \t\nC=3", "[S]\nA=1\nB=2\nC=3\n" },
		{ "tabs", "\t[S]\t\n\tKey\t=\tv\t\n", "[S]\nKey=v\n" },
		{ "lines that are no headers", "[A\nB]\n[\n[A]x=1\n", "[]\n[A]x=1\n" },
		{ "a header with = inside", "[a=b]\nK=1\n", "[a=b]\nK=1\n" },
		{ "a header with brackets inside", "[a]b]\nK=1\n", "[a]b]\nK=1\n" },
		{ "NUL bytes are text", "[S\0]\nK=a\0b\n"s, "[S\0]\nK=a\0b\n"s },
		{ "backslashes and quotes are text", "[S]\nP=..\\Maps\\*.unr\nQ=\"a\\nb\"\nR=\\\"\nT=x\\\"y\"\n",
			"[S]\nP=..\\Maps\\*.unr\nQ=\"a\\nb\"\nR=\\\"\nT=x\\\"y\"\n" },
		{ "a value that begins with \\\" and ends with \" is unescaped",
			"[S]\nK=\\\"a\\nb\\r\\\\c\\q\\x41\\xe9\\x4\\\"  \nL=\\\"\"\nM =  \\\" x \"\n",
			"[S]\nK=a\nb\r\\c\\qA\xe9\\x4\\\nL=\nM= x \n" },
		{ "an empty file", "", "" },
		{ "only blank lines", "\r\n \n\t\r", "" },
	};

	TEST_F(IniTest, LinesBecomeSectionsKeysAndValues)
	{
		for (const LoadCase& c : LoadCases)
		{
			SCOPED_TRACE(c.what);
			IniFile ini = Load(c.text);
			EXPECT_EQ(Dump(ini), c.model);
			EXPECT_FALSE(ini.IsModified());
			// Loading counts as adding every key it read.
			EXPECT_EQ(ini.HasStructureChanged(), !c.model.empty());
			for (const IniSection& section : ini.Sections())
				EXPECT_TRUE(section.keysAdded);
		}
	}

	// The second line differs only in case, so it adds a value to the first key instead of making
	// a new one. Index 1 therefore finds "det", and the key keeps the spelling "Language" from its
	// first line.
	TEST_F(IniTest, KeysSpelledAsFirstSeenAndFoundInAnyCase)
	{
		IniFile ini = Load("[Engine.Engine]\nLanguage=int\nLANGUAGE=det\n");
		ASSERT_EQ(ini.Sections().Count, 1u);
		EXPECT_EQ(ini.Sections()[0].keys[0].name, "Language");
		EXPECT_EQ(ini.Sections()[0].nameHash, IniNameHash("engine.engine"));
		EXPECT_EQ(ini.GetValue("ENGINE.engine", "language"), "int");
		EXPECT_EQ(ini.GetValue("engine.ENGINE", "Language", "", 1), "det");
	}

	// Sections are found by name however many a file has, whether read from
	// the text, added by a set value or copied with the file; a repeated
	// header adds to its first section.
	TEST_F(IniTest, EverySectionIsFoundAmongMany)
	{
		// The last header repeats Section7 in lower case, so the count stays at 300 and More lands
		// in the section that already holds Value=7.
		std::string text;
		for (int i = 0; i < 300; i++)
			text += "[Section" + std::to_string(i) + "]\nValue=" + std::to_string(i) + "\n";
		text += "[section7]\nMore=yes\n";
		IniFile ini = Load(text);
		ASSERT_EQ(ini.Sections().Count, 300u);
		for (int i = 0; i < 300; i++)
		{
			const std::string name = "SECTION" + std::to_string(i);
			const IniSection* section = ini.FindSection(IniNameHash(name));
			ASSERT_NE(section, nullptr) << name;
			EXPECT_EQ(section->name, "Section" + std::to_string(i));
			EXPECT_EQ(ini.GetValue(name, "Value"), std::to_string(i));
		}
		EXPECT_EQ(ini.GetValue("Section7", "More"), "yes");
		EXPECT_EQ(ini.FindSection(IniNameHash("Section300")), nullptr);

		for (int i = 300; i < 340; i++)
			ini.SetValue("Added" + std::to_string(i), "Value", std::to_string(i));
		// The copy is taken after 40 sections were added to the 300 loaded ones, so its own
		// look-up has to cover both kinds, 340 in all. The names just past the end, Section300
		// before and Added340 here, must give null.
		IniFile copy(ini);
		for (const IniFile* file : { &ini, &copy })
		{
			EXPECT_EQ(file->Sections().Count, 340u);
			EXPECT_EQ(file->GetValue("added339", "Value"), "339");
			EXPECT_EQ(file->GetValue("Section0", "Value"), "0");
			EXPECT_EQ(file->FindSection(IniNameHash("Added340")), nullptr);
		}
		EXPECT_EQ(IniFile().FindSection(IniNameHash("Section0")), nullptr);
	}

	// The lowered name is hashed with seed 0, and 11 is the length of "core.system". With that
	// seed MurmurHash3 of no bytes is 0, which is why the empty name hashes to 0.
	TEST_F(IniTest, NameHashIsMurmurOfTheLoweredName)
	{
		uint32_t expected = 0;
		MurmurHash3("core.system", 11, 0, &expected);
		EXPECT_EQ(IniNameHash("Core.System"), expected);
		EXPECT_EQ(IniNameHash(""), 0u);
		// Only ASCII letters are lowered: U+00C9 and U+00E9 stay apart.
		EXPECT_NE(IniNameHash("\xC3\x89"), IniNameHash("\xC3\xA9"));
		std::string longName(1000, 'X');
		std::string longLower(1000, 'x');
		EXPECT_EQ(IniNameHash(longName), IniNameHash(longLower));
	}

	// Every byte at every position of names of every length up to a few
	// blocks: the hash is the one of the name lowered first, ASCII letters only.
	TEST(IniNames, HashLowersOnlyAsciiLettersAtEveryPosition)
	{
		// The 32-bit MurmurHash3 reads blocks of four bytes and then a tail of up to three.
		// Lengths 1 to 13 give every tail length with none to three full blocks before it, so the
		// changed byte falls in each place of a block and of a tail.
		for (size_t length = 1; length <= 13; length++)
		{
			for (size_t position = 0; position < length; position++)
			{
				for (int byte = 0; byte < 256; byte++)
				{
					std::string name(length, 'Q');
					// The pattern is 12 bytes long and repeats from the 13th. It mixes both cases
					// and includes "@" and "[", the neighbours of "A" and "Z" in ASCII, which a
					// range check that is off by one would lower too.
					for (size_t i = 0; i < length; i++)
						name[i] = "QuOrVeL.aZ@["[i % 12];
					name[position] = char(byte);
					std::string lowered = Lower(name);
					uint32_t expected = 0;
					MurmurHash3(lowered.data(), int32_t(lowered.size()), 0, &expected);
					ASSERT_EQ(IniNameHash(name), expected) << "length " << length << ", byte " << byte << " at " << position;
				}
			}
		}
	}

	// A name hashed in pieces, cut at any two places (pieces may be empty),
	// hashes as the whole name; so does a copy of the hasher that goes on
	// after the first piece with another ending.
	TEST(IniNames, PiecesHashAsTheJoinedName)
	{
		const std::string name = "Aliases[12]Quorvel.ZZ";
		for (size_t length = 0; length <= name.size(); length++)
		{
			// Prefixes from 0 to 21 bytes are cut into the pieces [0, first), [first, second) and
			// [second, end). A cut off a four-byte border means the hasher has to hold bytes back:
			// with first = 3 it keeps "Ali" until the next piece brings the "a" that fills the
			// block.
			const std::string whole = name.substr(0, length);
			for (size_t first = 0; first <= length; first++)
			{
				for (size_t second = first; second <= length; second++)
				{
					IniNameHasher hasher;
					hasher.Add(std::string_view(whole).substr(0, first));
					// The copy is taken in the middle of the name, so it must carry any bytes held
					// back as well as the hash so far, and from here the two must not affect each
					// other. With first = 10 the copy holds "Aliases[12" and the added "]" makes
					// it hash as "Aliases[12]".
					IniNameHasher other = hasher;
					hasher.Add(std::string_view(whole).substr(first, second - first));
					hasher.Add(std::string_view(whole).substr(second));
					ASSERT_EQ(hasher.Finish(), IniNameHash(whole)) << whole << " cut at " << first << " and " << second;
					other.Add("]");
					ASSERT_EQ(other.Finish(), IniNameHash(whole.substr(0, first) + "]")) << whole << " cut at " << first;
				}
			}
		}
	}

	// A line ends at the first CR or LF wherever it falls, and at no other
	// byte, also at no byte that differs from CR or LF only in its high bit.
	TEST(IniLines, LinesEndAtTheFirstCrOrLfWhereverItFalls)
	{
		// The 13 filler bytes are near misses: 0x8A and 0x8D are LF and CR with the high bit set,
		// 0x0B, 0x0C and 0x0E are their neighbours in value, and 0x1A, 0x2A and 0x2D share their
		// low four bits.
		const char* filler = "x\x0B\x0C\x8A\x8D\x1A\x2D\x2A\xFF\x8E\x0E\x09y";
		for (const char* end : { "\r", "\n", "\r\n", "\n\r" })
		{
			for (size_t length = 1; length <= 40; length++)
			{
				std::string line;
				for (size_t i = 0; i < length; i++)
					line += filler[i % 13];
				// A line does not end in a blank here: its end would be cut.
				line.back() = 'z';
				// With the two-byte ends the first read may stop at the first of the two bytes,
				// but the second read must still give the next line and not an empty one between
				// them. The last line has no end of its own and is returned all the same; only the
				// third call reports that nothing is left.
				std::string text = line + end + line + "!";
				size_t position = 0;
				std::string_view read;
				SCOPED_TRACE("length " + std::to_string(length) + ", end " + qetest::Hex(end));
				ASSERT_TRUE(IniReadLine(text, position, read));
				EXPECT_EQ(qetest::Hex(std::string(read)), qetest::Hex(line));
				ASSERT_TRUE(IniReadLine(text, position, read));
				EXPECT_EQ(qetest::Hex(std::string(read)), qetest::Hex(line + "!"));
				EXPECT_FALSE(IniReadLine(text, position, read));
			}
		}
	}

	// A sequence or a stray byte after a run of ASCII of any length is seen,
	// wherever it falls in the blocks that the ASCII runs are read in.
	TEST(IniEncodings, Utf8CheckedAfterAsciiRunsOfAnyLength)
	{
		// The malformed inserts are a continuation byte without a lead, an overlong form of NUL,
		// the surrogate U+D800 and a byte that UTF-8 never uses.
		const std::pair<const char*, bool> inserts[] = {
			{ "\xC3\xA9", true },
			{ "\xF0\x9F\x98\x80", true },
			{ "\x80", false },
			{ "\xC0\x80", false },
			{ "\xED\xA0\x80", false },
			{ "\xFF", false },
		};
		for (const auto& [insert, wellFormed] : inserts)
		{
			// Up to 140 bytes of ASCII put the insert at every offset of a block of 8, 16, 32 or
			// 64 bytes, both in the first block and in a later one. With nothing after it the
			// insert is the end of the text, and with nine bytes after it reading goes on.
			for (size_t before = 0; before <= 140; before++)
			{
				for (size_t after : { size_t(0), size_t(1), size_t(9) })
				{
					std::string text = std::string(before, 'a') + insert + std::string(after, 'b');
					EXPECT_EQ(IsWellFormedUtf8(text), wellFormed) << qetest::Hex(text);
				}
				// Cut short at the end of the text.
				std::string cut = std::string(before, 'a') + std::string(insert).substr(0, std::string(insert).size() - 1);
				// The check applies where the cut leaves a lead byte last, as C3 remains of C3 A9.
				// A one-byte insert leaves only the run of "a", and nothing at all when before is
				// 0, so the test for an empty string has to come first: back() on an empty string
				// is undefined.
				if (!cut.empty() && (uint8_t)cut.back() >= 0xC0)
				{
					EXPECT_FALSE(IsWellFormedUtf8(cut)) << qetest::Hex(cut);
				}
			}
		}
		EXPECT_TRUE(IsWellFormedUtf8(std::string(1000, 'a')));
	}

	// Long sections, with headers that come again later in another case, keep
	// every key once, spelled as first seen, with its values in file order.
	TEST_F(IniTest, LongAndRepeatedSectionsKeepEachKeyOnce)
	{
		// The section starts with Key0 to Key39. Its second header adds values to Key5 and Key39
		// under other spellings and brings one new key, which makes 41.
		std::string text = "[Long]\n";
		for (int i = 0; i < 40; i++)
			text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
		text += "[Short]\na=1\n";
		// 16 keys, then more keys after a header in another case.
		text += "[Mid]\n";
		for (int i = 0; i < 16; i++)
			text += "M" + std::to_string(i) + "=" + std::to_string(i) + "\n";
		text += "[long]\nKEY5=again\nkey39=again\nKey40=new\n";
		text += "[MID]\nm0=second\nM16=16\nm0=third\nm15=second\n";
		text += "[Short]\nA=2\n";
		IniFile ini = Load(text);

		ASSERT_EQ(ini.Sections().Count, 3u);
		const IniSection& longSection = ini.Sections()[0];
		ASSERT_EQ(longSection.keys.Count, 41u);
		for (int i = 0; i <= 40; i++)
		{
			// Keys stand in the order they were first seen, so the position equals the number in
			// the name. Key5 must hold "v5" and then "again", while Key40 holds only "new" as it
			// first appears under the repeated header.
			const IniKey& key = longSection.keys[uint64_t(i)];
			EXPECT_EQ(key.name, "Key" + std::to_string(i));
			std::vector<std::string> expected;
			if (i < 40)
				expected.push_back("v" + std::to_string(i));
			if (i == 5 || i == 39)
				expected.push_back("again");
			if (i == 40)
				expected.push_back("new");
			EXPECT_EQ(Values(key.values), expected) << key.name;
		}
		EXPECT_EQ(Values(ini.GetValues("short", "A")), (std::vector<std::string>{ "1", "2" }));
		// M0 to M15 come from the first header and M16 from the repeated one, so the section has
		// 17 keys with M16 at index 16. M0 gathers "second" and "third" from two lines that are
		// not next to each other.
		const IniSection& mid = ini.Sections()[2];
		ASSERT_EQ(mid.keys.Count, 17u);
		EXPECT_EQ(mid.keys[16].name, "M16");
		EXPECT_EQ(Values(ini.GetValues("mid", "M0")), (std::vector<std::string>{ "0", "second", "third" }));
		EXPECT_EQ(Values(ini.GetValues("mid", "M15")), (std::vector<std::string>{ "15", "second" }));
		EXPECT_EQ(Values(ini.GetValues("mid", "M7")), (std::vector<std::string>{ "7" }));
	}

	// Keys set into a section, loaded short or long, are found by every
	// look-up afterwards, in the file and in copies of it, while the section
	// grows past any size; a key set again in another case is the same key.
	TEST_F(IniTest, KeysSetIntoSectionsOfAnySizeAreFound)
	{
		// With 0 keys the text is a lone header, which makes no section, so the first SetValue
		// below has to create it. The other sizes start from a section that already has keys and
		// grow it to 70.
		for (int loaded : { 0, 3, 8, 9, 20 })
		{
			SCOPED_TRACE("keys loaded: " + std::to_string(loaded));
			std::string text = "[S]\n";
			for (int i = 0; i < loaded; i++)
				text += "Key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
			IniFile ini = Load(text);
			for (int i = 0; i < 70; i++)
			{
				// Even numbers go through SetValue at index 0 and odd ones through SetValues, each
				// in a spelling that differs from the loaded "Key". Both must replace a loaded
				// value, so Key3 changes from "v3" to "s3", and must append the key if it is not
				// there.
				if (i % 2 == 0)
					ini.SetValue("S", NameString("KEY" + std::to_string(i)), "s" + std::to_string(i), 0);
				else
					ini.SetValues("s", NameString("key" + std::to_string(i)), Array<std::string>{ "s" + std::to_string(i) });
			}
			IniFile copy(ini);
			for (const IniFile* file : { &ini, &copy })
			{
				ASSERT_EQ(file->Sections()[0].keys.Count, 70u);
				for (int i = 0; i < 70; i++)
				{
					const std::string name = "Key" + std::to_string(i);
					EXPECT_EQ(file->GetValue("S", NameString(name)), "s" + std::to_string(i)) << name;
					// Loaded keys keep "Key" although they were set under another spelling; the
					// others take the spelling of the call that created them. With 3 loaded, index
					// 2 is "Key2", index 3 is "key3" and index 4 is "KEY4".
					EXPECT_EQ(file->Sections()[0].keys[uint64_t(i)].name, i < loaded ? name : (i % 2 == 0 ? "KEY" : "key") + std::to_string(i));
				}
				EXPECT_EQ(file->FindKey("S", "Key70"), nullptr);
			}
		}
	}

	// For GetValue an empty stored value counts as none, so index 1 of Multi gives the default
	// just like an index out of range. A negative index also gives the default here, whereas in
	// SetValue -1 appends.
	TEST_F(IniTest, GetValueFallsBackToTheDefault)
	{
		IniFile ini = Load("[S]\nEmpty=\nMulti=a\nMulti=\nMulti=c\n");
		EXPECT_EQ(ini.GetValue("S", "Empty", "def"), "def");
		EXPECT_EQ(ini.GetValue("S", "Multi", "def", 0), "a");
		EXPECT_EQ(ini.GetValue("S", "Multi", "def", 1), "def");
		EXPECT_EQ(ini.GetValue("S", "Multi", "def", 2), "c");
		EXPECT_EQ(ini.GetValue("S", "Multi", "def", 3), "def");
		EXPECT_EQ(ini.GetValue("S", "Multi", "def", -1), "def");
		EXPECT_EQ(ini.GetValue("S", "Missing", "def"), "def");
		EXPECT_EQ(ini.GetValue("Missing", "Multi", "def"), "def");

		// The whole list is returned as stored, empty values included, and the default list stands
		// in only if the key or the section does not exist. The key Empty therefore gives one
		// empty string here, where GetValue gave its default.
		EXPECT_EQ(Values(ini.GetValues("S", "Multi", { "x" })), (std::vector<std::string>{ "a", "", "c" }));
		EXPECT_EQ(Values(ini.GetValues("S", "Empty", { "x" })), (std::vector<std::string>{ "" }));
		EXPECT_EQ(Values(ini.GetValues("S", "Missing", { "x" })), (std::vector<std::string>{ "x" }));
		EXPECT_EQ(Values(ini.GetValues("Missing", "Multi", { "x", "y" })), (std::vector<std::string>{ "x", "y" }));
	}

	// ---- converters ----

	struct IntCase
	{
		// If error is set, the conversion must fail with exactly that text and value is ignored.
		// The frequency test reads a third state from this type: no error together with the value
		// 0.
		std::string text;
		int32_t value;
		const char* error;
	};

	// Leading white space and one sign are accepted and reading stops at the first character that
	// is no decimal digit, so "0x1A" gives 0. The range is that of int32_t even where long is
	// wider: 2147483647 passes and 2147483648 is an error, not a wrapped value.
	TEST(IniConverters, IntFollowsStrtolWithA32BitRange)
	{
		const IntCase cases[] = {
			{ "12abc", 12, nullptr },
			{ " \t\n\v\f\r-5", -5, nullptr },
			{ "+7", 7, nullptr },
			{ "007", 7, nullptr },
			{ "1 2", 1, nullptr },
			{ "0x1A", 0, nullptr },
			{ "2147483647", std::numeric_limits<int32_t>::max(), nullptr },
			{ "-2147483648", std::numeric_limits<int32_t>::min(), nullptr },
			{ "2147483648", 0, "stoi argument out of range (value = 2147483648)" },
			{ "-2147483649", 0, "stoi argument out of range (value = -2147483649)" },
			{ "99999999999999999999999", 0, "stoi argument out of range (value = 99999999999999999999999)" },
			{ "abc", 0, "invalid stoi argument (value = abc)" },
			{ "", 0, "invalid stoi argument (value = )" },
			{ "-", 0, "invalid stoi argument (value = -)" },
			{ "+ 1", 0, "invalid stoi argument (value = + 1)" },
			{ "--1", 0, "invalid stoi argument (value = --1)" },
		};
		for (const IntCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			if (c.error)
				EXPECT_EQ(ErrorMessage([&] { IniValueToInt(c.text); }), c.error);
			else
				EXPECT_EQ(IniValueToInt(c.text), c.value);
		}
	}

	struct FloatCase
	{
		std::string text;
		float value;
		const char* error;
	};

	// The comma in "1,5" ends the number at 1. 1e39 is beyond the largest float, about 3.4e38, and
	// must be an error rather than infinity, although the text "inf" does give infinity.
	TEST(IniConverters, FloatFollowsStrtof)
	{
		const float inf = std::numeric_limits<float>::infinity();
		const FloatCase cases[] = {
			{ "1.5", 1.5f, nullptr },
			{ "  -2.25xyz", -2.25f, nullptr },
			{ "1e3", 1000.0f, nullptr },
			{ ".5", 0.5f, nullptr },
			{ "7", 7.0f, nullptr },
			{ "inf", inf, nullptr },
			{ "1,5", 1.0f, nullptr },
			{ "abc", 0, "invalid stof argument (value = abc)" },
			{ "", 0, "invalid stof argument (value = )" },
			{ "1e39", 0, "stof argument out of range (value = 1e39)" },
			{ "-1e39", 0, "stof argument out of range (value = -1e39)" },
		};
		for (const FloatCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			if (c.error)
				EXPECT_EQ(ErrorMessage([&] { IniValueToFloat(c.text); }), c.error);
			else
				EXPECT_EQ(IniValueToFloat(c.text), c.value);
		}
	}

	TEST(IniConverters, FloatsIgnoreTheProcessLocale)
	{
		// These values are compared with printf before the locale changes, while printf still
		// writes a point. Once the comma locale is active the two must differ, so the later checks
		// use fixed text.
		const float values[] = { 0.0f, 1.0f, -0.5f, 3.14159f, 1e-7f, 123456.789f, 3.4e38f };
		for (float v : values)
			EXPECT_EQ(IniFloatToString(v), qetest::PrintfFixed(v)) << v;

		// The check of PrintfFixed below proves that the C library really writes a comma now;
		// without it the two conversions after it could pass under an unchanged locale. If the
		// locale can't be built the test is skipped here, after the comparisons above have run.
		qetest::CommaDecimalLocale comma;
		if (!comma.active)
			GTEST_SKIP() << "could not build a German locale";
		ASSERT_EQ(qetest::PrintfFixed(1.5), "1,500000") << "the comma locale is not in effect";
		EXPECT_EQ(IniFloatToString(1.5f), "1.500000");
		EXPECT_EQ(IniValueToFloat("1.5"), 1.5f);
	}

	// The match is exact: no other casing, no blanks around the word and no other form of a
	// number. Anything else is an error, the empty text included, and does not count as false.
	TEST(IniConverters, BoolKnowsSixSpellings)
	{
		for (const char* text : { "True", "true", "1" })
			EXPECT_TRUE(IniValueToBool(text)) << text;
		for (const char* text : { "False", "false", "0" })
			EXPECT_FALSE(IniValueToBool(text)) << text;
		for (const char* text : { "TRUE", "yes", "", " true", "true ", "01" })
			EXPECT_EQ(ErrorMessage([&] { IniValueToBool(text); }), "Encountered a non-boolean value: "s + text);
	}

	TEST(IniConverters, FrequencyNeedsHz)
	{
		const std::string notHz = "' for changing frequency. The value must be a number that ends with 'Hz'.";
		const IntCase cases[] = {
			{ "22050Hz", 22050, nullptr },
			{ "44100 Hz", 44100, nullptr },
			{ "11025Hz and more", 11025, nullptr },
			{ "Hz", 0, "invalid stoi argument (value = )" },
			{ "abcHz", 0, "invalid stoi argument (value = abc)" },
			{ "22050", 0, nullptr },
			{ "H", 0, nullptr },
			{ "", 0, nullptr },
			{ "22050hz", 0, nullptr },
		};
		// A row with neither an error nor a value stands for the message about the missing "Hz".
		// When "Hz" is found, the text before it goes through the integer conversion, so "44100
		// Hz" stops at the blank, and a bare "Hz" fails with the integer error for an empty text.
		for (const IntCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			if (c.error)
				EXPECT_EQ(ErrorMessage([&] { IniValueToFrequency(c.text); }), c.error);
			else if (c.value)
				EXPECT_EQ(IniValueToFrequency(c.text), c.value);
			else
				EXPECT_EQ(ErrorMessage([&] { IniValueToFrequency(c.text); }), "Invalid value '" + c.text + notHz);
		}
	}

	TEST(IniConverters, ValuesToText)
	{
		EXPECT_EQ(IniIntToString(-5), "-5");
		EXPECT_EQ(IniIntToString(std::numeric_limits<int32_t>::min()), "-2147483648");
		EXPECT_EQ(IniByteToString(0), "0");
		EXPECT_EQ(IniByteToString(255), "255");
		EXPECT_EQ(IniFloatToString(1.0f), "1.000000");
		EXPECT_EQ(IniFloatToString(-0.25f), "-0.250000");
		EXPECT_EQ(IniBoolToString(true), "True");
		EXPECT_EQ(IniBoolToString(false), "False");
		EXPECT_EQ(IniFrequencyToString(22050), "22050Hz");
	}

	// A stored text that does not convert raises the converter's error; the default is used only
	// for a missing key. GetByte keeps the low eight bits of the integer: 300 - 256 gives 44, and
	// -1 gives 255.
	TEST_F(IniTest, TypedGettersConvertStoredTextAndDefaults)
	{
		IniFile ini = Load("[S]\nInt=12abc\nBad=abc\nByte=300\nNeg=-1\nFloat=0.25\nBool=TRUE\nOne=1\n"
						   "Freq=22050Hz\nFreqNoHz=22050\nFreqEmpty=Hz\n");
		EXPECT_EQ(ini.GetString("S", "Int", "x"), "12abc");
		EXPECT_EQ(ini.GetString("S", "Missing", "x"), "x");

		EXPECT_EQ(ini.GetInt("S", "Int", 0), 12);
		EXPECT_EQ(ErrorMessage([&] { ini.GetInt("S", "Bad", 0); }), "invalid stoi argument (value = abc)");
		EXPECT_EQ(ini.GetInt("S", "Missing", -5), -5);

		EXPECT_EQ(ini.GetByte("S", "Byte", 0), 44);
		EXPECT_EQ(ini.GetByte("S", "Neg", 0), 255);
		EXPECT_EQ(ini.GetByte("S", "Missing", 200), 200);

		EXPECT_EQ(ini.GetFloat("S", "Float", 0.0f), 0.25f);
		EXPECT_EQ(ini.GetFloat("S", "Missing", 1.5f), 1.5f);
		// The default goes through "%f": six decimals.
		EXPECT_EQ(ini.GetFloat("S", "Missing", 1e-7f), 0.0f);

		EXPECT_EQ(ErrorMessage([&] { ini.GetBool("S", "Bool", false); }), "Encountered a non-boolean value: TRUE");
		EXPECT_TRUE(ini.GetBool("S", "One", false));
		EXPECT_TRUE(ini.GetBool("S", "Missing", true));
		EXPECT_FALSE(ini.GetBool("S", "Missing", false));

		EXPECT_EQ(ini.GetFrequency("S", "Freq", 0), 22050);
		EXPECT_EQ(ini.GetFrequency("S", "Missing", 44100), 44100);
		EXPECT_EQ(ErrorMessage([&] { ini.GetFrequency("S", "FreqNoHz", 0); }),
			"Invalid value '22050' for changing frequency. The value must be a number that ends with 'Hz'.");
		EXPECT_EQ(ErrorMessage([&] { ini.GetFrequency("S", "FreqEmpty", 0); }), "invalid stoi argument (value = )");
	}

	// ---- setting values ----

	TEST_F(IniTest, SetValueAppendsReplacesAndPads)
	{
		// Setting index 3 of a list with one value fills indices 1 and 2 with empty strings. Those
		// count as values in the list but give the default through GetValue. Index -1 then appends
		// after "x", making five values.
		IniFile ini = Load("[S]\nK=v\n");
		ini.SetValue("S", "K", "x", 3);
		EXPECT_EQ(Values(ini.GetValues("S", "K")), (std::vector<std::string>{ "v", "", "", "x" }));
		EXPECT_EQ(ini.GetValue("S", "K", "def", 1), "def");
		ini.SetValue("S", "K", "w", 1);
		ini.SetValue("s", "k", "last", -1);
		EXPECT_EQ(Values(ini.GetValues("S", "K")), (std::vector<std::string>{ "v", "w", "", "x", "last" }));

		ini.SetValue("New", "Fresh", "f", 2);
		EXPECT_EQ(Values(ini.GetValues("New", "Fresh")), (std::vector<std::string>{ "", "", "f" }));
		EXPECT_EQ(ini.Sections()[1].name, "New");
		EXPECT_EQ(ini.Sections()[1].keys[0].name, "Fresh");
	}

	TEST_F(IniTest, FlagsFollowLoadCopyAndSet)
	{
		IniFile loaded = Load("[S]\nK=v\n");
		EXPECT_TRUE(loaded.HasStructureChanged());

		// A copy starts with its change flags cleared, while the loaded file counts its keys as
		// added. That lets the steps below show which calls set a flag by themselves.
		IniFile copy(loaded);
		EXPECT_FALSE(copy.IsModified());
		EXPECT_FALSE(copy.HasStructureChanged());
		EXPECT_FALSE(copy.Sections()[0].keysAdded);
		EXPECT_EQ(copy.FileName(), loaded.FileName());
		EXPECT_EQ(Dump(copy), Dump(loaded));

		// The same text again still counts as a change.
		EXPECT_FALSE(copy.SetValue("S", "K", "v", 0));
		EXPECT_TRUE(copy.IsModified());
		EXPECT_FALSE(copy.HasStructureChanged());

		EXPECT_FALSE(copy.SetValue("S", "K", "second", -1)) << "another value is no new key";
		// SetValue returns whether the structure has changed since the flag was last cleared, not
		// whether this call changed it. That is why setting the existing K afterwards still
		// returns true.
		EXPECT_TRUE(copy.SetValue("S", "New", "n", -1));
		EXPECT_TRUE(copy.Sections()[0].keysAdded);
		EXPECT_TRUE(copy.SetValue("S", "K", "v", 0)) << "stays set until a save";

		IniFile other(loaded);
		EXPECT_TRUE(other.SetValue("Other", "K", "v", -1));

		// The copy is deep.
		EXPECT_EQ(loaded.GetValue("S", "New", "none"), "none");
	}

	// ---- writing ----

	TEST_F(IniTest, WriteAnewWritesEverySectionWithEmptyLinesBetween)
	{
		// Writing anew works from the model alone: the comment is lost, both values of the
		// repeated key appear under its first spelling "k", and the section of the keys before any
		// header gets the header "[]". An empty line follows each section, the last one too.
		IniFile ini = Load("; gone\nX=1\n[A]\nk=1\nK=2\n[b]\nZ=\n");
		ini.SaveAs(PathOf("out.ini"));
		EXPECT_EQ(ReadFileBytes(folder / "out.ini"), "[]\nX=1\n\n[A]\nk=1\nk=2\n\n[b]\nZ=\n\n");
		EXPECT_EQ(ini.FileName(), PathOf("out.ini"));
		EXPECT_FALSE(ini.HasStructureChanged());
		for (const IniSection& section : ini.Sections())
			EXPECT_FALSE(section.keysAdded);
		EXPECT_EQ(Dump(IniFile(PathOf("out.ini"))), Dump(ini));
	}

	TEST_F(IniTest, AHeaderAloneSavesAsAnEmptyFile)
	{
		// The model has no section at all, so nothing is left to write, but the file must still be
		// created.
		IniFile ini = Load("[A]\n");
		ini.SaveAs(PathOf("empty.ini"));
		ASSERT_TRUE(std::filesystem::exists(folder / "empty.ini"));
		EXPECT_EQ(std::filesystem::file_size(folder / "empty.ini"), 0u);
	}

	TEST_F(IniTest, SaveAsMergesUntilTheStructureChanges)
	{
		const std::string path = PathOf("test.ini");
		IniFile ini = Load("; comment\n[S]\nK=1\n");

		// Loaded keys count as added: the first save writes anew.
		ini.SetValue("S", "K", "2", 0);
		// The structure flag from loading decides here: SaveAs writes the model anew, so the
		// comment goes and an empty line closes the section. The same call clears the flag, which
		// is what makes the next SaveAs merge.
		ini.SaveAs(path);
		EXPECT_EQ(ReadFileBytes(path), "[S]\nK=2\n\n");

		// A changed value alone merges: lines someone added since stay.
		WriteFileBytes(path, "; added by hand\n[S]\nK=2\n");
		EXPECT_FALSE(ini.SetValue("S", "K", "3", 0));
		ini.SaveAs(path);
		EXPECT_EQ(ReadFileBytes(path), "; added by hand\n[S]\nK=3\n");

		// A new key writes anew again.
		EXPECT_TRUE(ini.SetValue("S", "New", "n", -1));
		ini.SaveAs(path);
		EXPECT_EQ(ReadFileBytes(path), "[S]\nK=3\nNew=n\n\n");
	}

	// The file is changed behind the model's back, so a write would show as K going back to 1.
	// Neither Save nor SaveAs to its own path may write while no value was set, even though the
	// structure flag is still up from loading.
	TEST_F(IniTest, NothingIsWrittenUntilAValueIsSet)
	{
		const std::string path = PathOf("test.ini");
		IniFile ini = Load("[S]\nK=1\n");
		WriteFileBytes(path, "[S]\nK=9\n");
		ini.Save();
		ini.SaveAs(path);
		EXPECT_EQ(ReadFileBytes(path), "[S]\nK=9\n");

		// Setting the value already held still makes the next save write it.
		ini.SetValue("S", "K", "1", 0);
		// Save merges even while the structure flag is set: writing anew would have put an empty
		// line after the section. SaveAs is the call that chooses between the two ways.
		ini.Save();
		EXPECT_EQ(ReadFileBytes(path), "[S]\nK=1\n");
		EXPECT_FALSE(ini.IsModified());
	}

	TEST_F(IniTest, MergeKeepsLinesAndPlacesNewKeysAndSections)
	{
		const std::string original =
			"; Settings\r\n"
			"[Engine]\r\n"
			"Language=int\r\n"
			"  Console = UTMenu.UTConsole  \r\n"
			"; about Engine\r\n"
			"\r\n"
			"[Core.System]\r\n"
			"Paths=../System/*.u\r\n"
			"Paths=../Maps/*.unr\r\n"
			"\r\n"
			"[Other]\r\n"
			"Unknown=1\r\n";
		IniFile ini = Load(original);
		// The calls cover the different outcomes for a line: Console changes, Language is set to
		// the value it has, NewKey and the third Paths value need new lines, and Added needs a
		// section. Other is not touched and must come through as it is.
		ini.SetValue("Engine", "Console", "UMenu.Console", 0);
		ini.SetValue("Engine", "Language", "int", 0);
		ini.SetValue("Engine", "NewKey", "n", -1);
		ini.SetValue("Core.System", "Paths", "../Textures/*.utx", -1);
		ini.SetValue("Added", "Key", "v", -1);
		ini.SetValue("Added", "Key", "w", -1);
		ini.Save();

		// Lines whose value did not change keep their bytes, CR LF included. A rewritten or new
		// line loses the blanks around it and ends in LF alone, which is why both kinds of line
		// end appear. New lines go right after the last key line of their section, before the
		// comment and the empty line.
		EXPECT_EQ(ReadFileBytes(folder / "test.ini"),
			"; Settings\r\n"
			"[Engine]\r\n"
			"Language=int\r\n"
			"Console=UMenu.Console\n"
			"NewKey=n\n"
			"; about Engine\r\n"
			"\r\n"
			"[Core.System]\r\n"
			"Paths=../System/*.u\r\n"
			"Paths=../Maps/*.unr\r\n"
			"Paths=../Textures/*.utx\n"
			"\r\n"
			"[Other]\r\n"
			"Unknown=1\r\n"
			"\n"
			"[Added]\n"
			"Key=v\n"
			"Key=w\n");
		EXPECT_FALSE(ini.IsModified());
		EXPECT_EQ(Dump(IniFile(PathOf("test.ini"))), Dump(ini));
	}

	// After text is loaded, change edits the model, and merged is the exact content of the file
	// after Save.
	struct MergeCase
	{
		const char* what;
		std::string text;
		std::function<void(IniFile&)> change;
		std::string merged;
	};

	TEST_F(IniTest, MergeMatchesLinesAsLoadingReadsThem)
	{
		// Index numbers run on across the parts of a repeated section: index 1 of X is the line
		// under the second [A], and the new Z goes after the last key line there. In the padded
		// case index 3 gives the list "a", "", "", "d", so the two fillers are written as "P="
		// lines to keep "d" at its index.
		const MergeCase cases[] = {
			{ "keys before the first header stay in their section",
				"Top=1\n[A]\nX=1\n",
				[](IniFile& ini) { ini.SetValue("A", "Y", "y", -1); },
				"Top=1\n[A]\nX=1\nY=y\n" },
			{ "a repeated section is one section",
				"[A]\nX=1\n[B]\nY=2\n[A]\nX=2\n",
				[](IniFile& ini) {
					ini.SetValue("A", "X", "20", 1);
					ini.SetValue("A", "Z", "z", -1);
				},
				"[A]\nX=1\n[B]\nY=2\n[A]\nX=20\nZ=z\n" },
			{ "a header without keys takes the new keys",
				"[A]\n; nothing\n[B]\nY=2\n",
				[](IniFile& ini) { ini.SetValue("a", "K", "k", -1); },
				"[A]\nK=k\n; nothing\n[B]\nY=2\n" },
			{ "a lone CR ends a line",
				"[A]\rX=1\rY=2\n",
				[](IniFile& ini) { ini.SetValue("A", "X", "3", 0); },
				"[A]\rX=3\nY=2\n" },
			{ "the last line gets its line end",
				"[A]\nX=1",
				[](IniFile& ini) { ini.SetValue("A", "X", "1", 0); },
				"[A]\nX=1\n" },
			{ "blanks and the key's spelling in a rewritten line",
				"[A]\n\tmyKey \t=  old  \n",
				[](IniFile& ini) { ini.SetValue("A", "MYKEY", "new", 0); },
				"[A]\nmyKey=new\n" },
			{ "a padded value list",
				"[A]\nP=a\n\n[B]\nQ=1\n",
				[](IniFile& ini) { ini.SetValue("A", "P", "d", 3); },
				"[A]\nP=a\nP=\nP=\nP=d\n\n[B]\nQ=1\n" },
			{ "new sections after a blank last line",
				"[A]\nX=1\n\n",
				[](IniFile& ini) {
					ini.SetValue("B", "Y", "y", -1);
					ini.SetValue("C", "Z", "z", -1);
				},
				"[A]\nX=1\n\n[B]\nY=y\n\n[C]\nZ=z\n" },
			{ "an empty file",
				"",
				[](IniFile& ini) { ini.SetValue("B", "Y", "y", -1); },
				"[B]\nY=y\n" },
		};
		for (const MergeCase& c : cases)
		{
			SCOPED_TRACE(c.what);
			IniFile ini = Load(c.text);
			c.change(ini);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), c.merged);
			// Comparing dumps would be too strict here. In the case of the header without keys,
			// the model holds B first and then "a", created by the set call, while the file has
			// [A] before [B]; only the order and the case differ, which look-ups ignore.
			EXPECT_EQ(Meaning(IniFile(PathOf("test.ini"))), Meaning(ini));
		}
	}

	// A key's whole list replaced, as a dynamic array saves its elements: the
	// merge rewrites the key's lines in place, adds the further ones after the
	// section's last key line and leaves out those beyond the list.
	TEST_F(IniTest, SetValuesReplacesTheLinesOfTheKey)
	{
		// In the longer list the second line changes from Engine to Fire, and Engine and UWindow
		// follow as new lines under the spelling the file uses. In the shorter one "P=a" keeps its
		// CR LF because its value is the same, the second line becomes "P=", and the third, under
		// the repeated header, is removed.
		const MergeCase cases[] = {
			{ "a longer list",
				"[Editor.EditorEngine]\nEditPackages=Core\nGridSize=16\nEditPackages=Engine\n\n[B]\nQ=1\n",
				[](IniFile& ini) { ini.SetValues("Editor.EditorEngine", "editpackages", Array<std::string>{ "Core", "Fire", "Engine", "UWindow" }); },
				"[Editor.EditorEngine]\nEditPackages=Core\nGridSize=16\nEditPackages=Fire\nEditPackages=Engine\nEditPackages=UWindow\n\n[B]\nQ=1\n" },
			{ "a shorter list, over a repeated section",
				"[A]\nP=a\r\nX=1\nP=b\n[B]\nQ=1\n[A]\nP=c\n; end\n",
				[](IniFile& ini) { ini.SetValues("A", "P", Array<std::string>{ "a", "" }); },
				"[A]\nP=a\r\nX=1\nP=\n[B]\nQ=1\n[A]\n; end\n" },
			{ "a new key and a new section",
				"[A]\nX=1\n",
				[](IniFile& ini) {
					ini.SetValues("A", "P", Array<std::string>{ "1", "2" });
					ini.SetValues("C", "L", Array<std::string>{ "x" });
				},
				"[A]\nX=1\nP=1\nP=2\n\n[C]\nL=x\n" },
		};
		for (const MergeCase& c : cases)
		{
			SCOPED_TRACE(c.what);
			IniFile ini = Load(c.text);
			c.change(ini);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), c.merged);
			EXPECT_EQ(Meaning(IniFile(PathOf("test.ini"))), Meaning(ini));
		}

		// An emptied list keeps the key, without values, and loses every line;
		// a section left without lines is not written.
		IniFile ini = Load("[A]\nP=a\nP=b\n\n[B]\nQ=1\n");
		// The key stays in the model with no values, yet no line can express that, so after
		// reading the file again the key is gone. The header [A] and the empty line below it stay,
		// as only key lines are removed.
		ini.SetValues("A", "P", Array<std::string>());
		ini.SetValues("New", "P", Array<std::string>());
		ASSERT_NE(ini.FindKey("A", "P"), nullptr);
		EXPECT_TRUE(ini.FindKey("A", "P")->values.IsEmpty());
		EXPECT_EQ(ini.FindKey("A", "Missing"), nullptr);
		ini.Save();
		EXPECT_EQ(ReadFileBytes(folder / "test.ini"), "[A]\n\n[B]\nQ=1\n");
		EXPECT_EQ(IniFile(PathOf("test.ini")).FindKey("A", "P"), nullptr);
	}

	// A value that would not read back as itself from a plain key line is
	// written escaped; every other value as it stands. Through each way of
	// writing, the value reads back whole and starts no line of its own.
	TEST_F(IniTest, ValuesAreWrittenSoThatTheyReadBackWhole)
	{
		struct Case
		{
			const char* what;
			std::string value;
			std::string line; // the text after "K="
		};
		// Escaping is used only if the plain text would change on reading. A path or "a\nb"
		// spelled with a backslash stays plain, because reading unescapes only a text that starts
		// with \" and ends with a quote. The value \" by itself has both marks, so it is written
		// as \"\\"" : mark, doubled backslash, quote, closing quote. A raw E9 byte would make the
		// whole file be read as Windows-1252, so it becomes \xE9.
		const Case cases[] = {
			{ "a header and a key after line breaks", "Bob\n[Engine.Engine]\nGameRenderDevice=Evil", "\\\"Bob\\n[Engine.Engine]\\nGameRenderDevice=Evil\"" },
			{ "CR LF and a lone CR", "a\r\nb\rc", "\\\"a\\r\\nb\\rc\"" },
			{ "backslashes beside a line break", "..\\Maps\n\\", "\\\"..\\\\Maps\\n\\\\\"" },
			{ "blanks at either end", " x\t", "\\\" x\t\"" },
			{ "only blanks", "  ", "\\\"  \"" },
			{ "the escaped form's mark as text", "\\\"quoted\"", "\\\"\\\\\"quoted\"\"" },
			{ "the mark alone", "\\\"", "\\\"\\\\\"\"" },
			{ "bytes outside UTF-8", "caf\xe9 \xed\xa0\x80 \xc3\xa9", "\\\"caf\\xE9 \\xED\\xA0\\x80 \xc3\xa9\"" },
			{ "a path", "..\\Maps\\*.unr", "..\\Maps\\*.unr" },
			{ "escapes as text", "a\\nb\\x41", "a\\nb\\x41" },
			{ "quotes", "\"Big Al\"", "\"Big Al\"" },
			{ "blanks inside", "a  b", "a  b" },
			{ "UTF-8", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9" },
			{ "NUL", "a\0b"s, "a\0b"s },
		};
		const std::string original = "[Engine.Engine]\nGameRenderDevice=Old.Device\n[S]\nK=old\n";
		// Besides the value itself this checks its surroundings. Had the first case been written
		// raw, its line breaks would have started a header and a key line, and GameRenderDevice
		// would have gained a second value.
		auto expectReadBack = [&](const std::string& path, const Case& c, const char* key) {
			IniFile again(path);
			EXPECT_EQ(Values(again.GetValues("S", key)), std::vector<std::string>{ c.value });
			EXPECT_EQ(Values(again.GetValues("Engine.Engine", "GameRenderDevice")), std::vector<std::string>{ "Old.Device" });
			EXPECT_EQ(again.Sections().Count, 2u);
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.what);
			// The two functions have to be inverses for these values; the file checks below then
			// show that both ways of writing use that text.
			EXPECT_EQ(IniValueLineText(c.value), c.line);
			EXPECT_EQ(IniValueFromLineText(c.line), c.value);

			// Merged over the line of the key.
			IniFile ini = Load(original);
			ini.SetValue("S", "K", c.value, 0);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), "[Engine.Engine]\nGameRenderDevice=Old.Device\n[S]\nK=" + c.line + "\n");
			expectReadBack(PathOf("test.ini"), c, "K");
			// Merged again unchanged: the line stays as it is.
			ini.SetValue("S", "K", c.value, 0);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), "[Engine.Engine]\nGameRenderDevice=Old.Device\n[S]\nK=" + c.line + "\n");

			// Merged as a new key, and as a new section.
			ini = Load(original);
			// Load has put the original bytes back, so this merge starts from a file without the
			// key. Index 0 of a key that does not exist creates it with this one value.
			ini.SetValue("S", "New", c.value, 0);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), original + "New=" + c.line + "\n");
			expectReadBack(PathOf("test.ini"), c, "New");
			ini = Load(original);
			// The outcome is checked by its bytes alone, since the helper expects exactly two
			// sections and this file has three.
			ini.SetValue("Added", "K", c.value, 0);
			ini.Save();
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), original + "\n[Added]\nK=" + c.line + "\n");

			// Written anew.
			ini = Load(original);
			ini.SetValue("S", "K", c.value, 0);
			ini.WriteAnew(PathOf("anew.ini"));
			EXPECT_EQ(ReadFileBytes(folder / "anew.ini"), "[Engine.Engine]\nGameRenderDevice=Old.Device\n\n[S]\nK=" + c.line + "\n\n");
			expectReadBack(PathOf("anew.ini"), c, "K");
		}
	}

	// A section or key name that would not read back as itself, or would start
	// a line of its own, is refused: nothing is set or written, and the refusal
	// is logged once.
	TEST_F(IniTest, NamesThatCannotStandOnALineAreRefused)
	{
		// Only the start of the logged line is given; what follows it is not compared.
		struct Case
		{
			std::string section;
			std::string key;
			const char* logged;
		};
		// Each name would read back as something else: "K=V" splits at its first "=", outer blanks
		// of a key are trimmed, ";K" and "//K" are comments, and a line break starts a new line. A
		// key that begins with "[" would turn into a header as soon as its value ended in "]". A
		// byte outside UTF-8 would change how the whole file is decoded.
		const Case cases[] = {
			{ "S\n[Engine.Engine]", "K", "Did not write [S\\n[Engine.Engine]] K to the ini file " },
			{ "S]", "K", "Did not write [S]] K to the ini file " },
			{ "S\r", "K", "Did not write [S\\r] K to the ini file " },
			{ "S\xff", "K", "Did not write [S\xff] K to the ini file " },
			{ "S", "K\nGameRenderDevice", "Did not write [S] K\\nGameRenderDevice to the ini file " },
			{ "S", "K\r", "Did not write [S] K\\r to the ini file " },
			{ "S", "K=V", "Did not write [S] K=V to the ini file " },
			{ "S", " K", "Did not write [S]  K to the ini file " },
			{ "S", "K\t", "Did not write [S] K\t to the ini file " },
			{ "S", ";K", "Did not write [S] ;K to the ini file " },
			{ "S", "//K", "Did not write [S] //K to the ini file " },
			{ "S", "[Engine.Engine", "Did not write [S] [Engine.Engine to the ini file " },
			{ "S", "K\xc3", "Did not write [S] K\xc3 to the ini file " },
		};
		const std::string original = "[Engine.Engine]\nGameRenderDevice=Old.Device\n[S]\nK=old\n";
		for (const Case& c : cases)
		{
			SCOPED_TRACE(qetest::Hex(c.section + "|" + c.key));
			// Each row has at least one bad part, so the two checks can't both succeed.
			EXPECT_FALSE(IsWritableIniSectionName(c.section) && IsWritableIniKeyName(c.key));
			IniFile ini = Load(original);
			// Setting the value K already has and saving leaves the file's bytes as they were and
			// the model unmodified. The refused calls are then measured against this state.
			ini.SetValue("S", "K", "old", 0);
			ini.Save();
			const std::string before = Dump(ini);
			std::vector<std::string> lines = qetest::LoggedDuring([&] {
				ini.SetValue(NameString(c.section), NameString(c.key), "]\n[Engine.Engine]\nGameRenderDevice=Evil", -1);
				ini.SetValues(NameString(c.section), NameString(c.key), Array<std::string>{ "x" });
			});
			// Both setters were refused for the same section and key, yet one line is expected, so
			// the two share their memory of what was logged.
			ASSERT_EQ(lines.size(), 1u);
			EXPECT_EQ(lines[0].substr(0, std::string(c.logged).size()), c.logged);
			// Asked again: logged no more.
			EXPECT_EQ(qetest::LoggedDuring([&] { ini.SetValue(NameString(c.section), NameString(c.key), "v", 0); }), std::vector<std::string>{});
			EXPECT_FALSE(ini.IsModified());
			EXPECT_EQ(Dump(ini), before);
			// Nothing was accepted, so Save has nothing to merge and the file must equal the
			// original. WriteAnew writes the model regardless, which shows that the refused name
			// did not get into it either.
			ini.Save();
			ini.WriteAnew(PathOf("anew.ini"));
			EXPECT_EQ(ReadFileBytes(folder / "test.ini"), original);
			EXPECT_EQ(Dump(IniFile(PathOf("anew.ini"))), before);
		}

		// (A name can't be empty: the empty text is the name None.)
		EXPECT_FALSE(IsWritableIniKeyName(""));

		// Names that read back as themselves are written, brackets and "=" in a
		// section name and blanks inside names included.
		const std::pair<std::string, std::string> accepted[] = { { "a=b", "K" }, { "[a", "K" }, { " S ", "K" }, { "S", "a b" },
			{ "S", "Aliases[0]" }, { "S", "K;" }, { "S", "/K" }, { "S\xc3\xa9", "K\xc3\xa9" } };
		// A comment mark counts only at the start of a line and needs two slashes, so "K;" and
		// "/K" are fine. Blanks just inside the brackets belong to a section name, so " S " reads
		// back whole, while a key with outer blanks is refused above.
		for (const auto& [section, key] : accepted)
		{
			SCOPED_TRACE(section + "|" + key);
			EXPECT_TRUE(IsWritableIniSectionName(section));
			EXPECT_TRUE(IsWritableIniKeyName(key));
			IniFile ini = Load("[Other]\nK=1\n");
			ini.SetValue(NameString(section), NameString(key), "v", 0);
			ini.Save();
			EXPECT_EQ(IniFile(PathOf("test.ini")).GetValue(NameString(section), NameString(key)), "v");
		}
	}

	// Random files and random changes: whatever the layout, the merged file
	// reads back as the model that was saved.
	TEST_F(IniTest, MergedFilesReadBackAsTheModel)
	{
		// The pieces mix headers in both cases, repeated keys, comments, blank lines and lines
		// that are ignored, such as "junk" and "=v". Section D and the key "fresh" occur in none
		// of them, so changes to those always need new lines.
		const char* pieces[] = { "[A]", "[a]", "[B]", "[C]", "[]", "  [B]  ", "k=1", "K=2", "m = 3", "n=", "Paths=x",
			"paths=y", "; comment", "// k=9", "", "   ", "junk", "=v" };
		const char* ends[] = { "\n", "\r\n", "\r", "\r\r\n" };
		const char* sectionNames[] = { "A", "B", "C", "D" };
		const char* keyNames[] = { "k", "M", "n", "Paths", "fresh" };
		// The seed is fixed, so a failing round comes up again on the next run, and the trace
		// below gives its bytes in hex.
		std::mt19937 random(1234);
		for (int round = 0; round < 300; round++)
		{
			std::string text;
			int lines = int(random() % 14);
			for (int i = 0; i < lines; i++)
				text += std::string(pieces[random() % std::size(pieces)]) + ends[random() % std::size(ends)];
			// About a third of the rounds lose their last byte, which usually leaves the last line
			// without an end. The merge then has to add one before it can place a line after it.
			if (random() % 3 == 0 && !text.empty())
				text.pop_back();
			SCOPED_TRACE("round " + std::to_string(round) + ": " + qetest::Hex(text));

			// The changes go into a copy, so the round also covers merging from a copied model,
			// whose flags were cleared.
			IniFile loaded = Load(text);
			IniFile ini(loaded);
			int changes = 1 + int(random() % 5);
			for (int i = 0; i < changes; i++)
			{
				// Gives -1 to 3: -1 appends, and the others replace a value or, past the end of
				// the list, pad it with empty ones.
				int index = int(random() % 5) - 1;
				ini.SetValue(sectionNames[random() % std::size(sectionNames)], keyNames[random() % std::size(keyNames)],
					"v" + std::to_string(random() % 4), index);
			}
			ini.Save();
			ASSERT_EQ(Meaning(IniFile(PathOf("test.ini"))), Meaning(ini));

			ini.WriteAnew(PathOf("anew.ini"));
			// The file written anew follows the model's own order and spelling, so here the exact
			// dump must match, while the merged file above is compared without regard to section
			// order and case.
			ASSERT_EQ(Dump(IniFile(PathOf("anew.ini"))), Dump(ini));
		}
	}

	TEST_F(IniTest, FileErrors)
	{
		const std::string missing = PathOf("missing.ini");
		EXPECT_EQ(ErrorMessage([&] { IniFile ini(missing); }), "Could not open " + missing);

		IniFile ini = Load("[S]\nK=1\n");
		ini.SetValue("S", "K", "2", 0);
		// Merging needs an existing file to read. When that fails the model stays modified, so a
		// later save does not take the change for written.
		EXPECT_EQ(ErrorMessage([&] { ini.MergeInto(missing); }), "Could not open " + missing);
		EXPECT_TRUE(ini.IsModified());

		const std::string unwritable = PathOf("no-such-folder/out.ini");
		// The text depends on the system, so only the result "(no error)" is ruled out. A failed
		// write must change neither the flag, the file name nor the old file, so that saving can
		// be tried again.
		EXPECT_NE(ErrorMessage([&] { ini.WriteAnew(unwritable); }), "(no error)");
		EXPECT_TRUE(ini.IsModified());
		EXPECT_EQ(ini.FileName(), PathOf("test.ini"));
		EXPECT_EQ(ReadFileBytes(folder / "test.ini"), "[S]\nK=1\n");
	}

	// ---- encodings ----

	TEST_F(IniTest, EveryEncodingGivesTheSameModel)
	{
		// Every character here exists in Windows-1252.
		const std::string utf8 =
			"[Fran\xC3\xA7" "ais]\r\n"
			"Nom=\xC3\x89t\xC3\xA9 \xC3\xA0 No\xC3\xABl \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC" "5 \xE2\x80\xB0\r\n"
			"Cl\xC3\xA9=na\xC3\xAFve \xC3\xBF \xC5\xA0\xC5\xBD\xC5\x93\r\n";
		// iconv writes no byte order mark when the target is named UTF-16LE, so the mark is put in
		// front in the list of files below.
		auto utf16 = qetest::RunCommand("iconv -f UTF-8 -t UTF-16LE", utf8);
		auto cp1252 = qetest::RunCommand("iconv -f UTF-8 -t CP1252", utf8);
		ASSERT_EQ(utf16.status, 0) << "iconv failed";
		ASSERT_EQ(cp1252.status, 0) << "iconv failed";
		ASSERT_EQ(utf16.output.size() % 2, 0u);
		// Checks the sample itself: the bytes 8A, 8E and 9C are letters only in Windows-1252 and
		// control codes in Latin-1, so the case can't pass with a file in the wrong encoding.
		ASSERT_NE(cp1252.output.find("Cl\xE9=na\xEFve \xFF \x8A\x8E\x9C"), std::string::npos);

		// The literals are split after \xA7 and \xAC because a hex escape takes in all hex digits
		// that follow it, and the "a" of "ais" and the "5" would be read as part of the number.
		const std::string expected = "[Fran\xC3\xA7" "ais]\n"
									 "Nom=\xC3\x89t\xC3\xA9 \xC3\xA0 No\xC3\xABl \xE2\x80\x93 \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x82\xAC" "5 \xE2\x80\xB0\n"
									 "Cl\xC3\xA9=na\xC3\xAFve \xC3\xBF \xC5\xA0\xC5\xBD\xC5\x93\n";
		const std::pair<const char*, std::string> files[] = {
			{ "UTF-16LE with mark", "\xFF\xFE" + utf16.output },
			{ "UTF-8 with mark", "\xEF\xBB\xBF" + utf8 },
			{ "UTF-8", utf8 },
			{ "Windows-1252", cp1252.output },
		};
		for (const auto& [what, bytes] : files)
		{
			SCOPED_TRACE(what);
			EXPECT_EQ(Dump(Load(bytes)), expected);
			EXPECT_EQ(Load(bytes).GetValue("fran\xC3\xA7" "ais", "CL\xC3\xA9"), "na\xC3\xAFve \xC3\xBF \xC5\xA0\xC5\xBD\xC5\x93");
		}
	}

	TEST(IniEncodings, Windows1252MatchesIconv)
	{
		// Every byte the code page defines: one text, which is no UTF-8.
		std::string defined;
		// NUL and the five bytes without a character in the code page are left out, because iconv
		// has no result for those five to compare with. The 250 others in one string are not
		// well-formed UTF-8, so DecodeIniText has to choose Windows-1252.
		for (int b = 1; b < 256; b++)
		{
			if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
				defined.push_back(char(b));
		}
		auto iconv = qetest::RunCommand("iconv -f CP1252 -t UTF-8", defined);
		ASSERT_EQ(iconv.status, 0) << "iconv failed";
		EXPECT_EQ(DecodeIniText(defined), iconv.output);
		EXPECT_EQ(Windows1252ToUtf8(defined), iconv.output);

		// The five holes keep their number (C1 controls).
		for (int hole : { 0x81, 0x8D, 0x8F, 0x90, 0x9D })
		{
			// For example, 0x81 becomes U+0081, which is C2 81 in UTF-8. Every byte thus has some
			// result, and decoding can't fail on one.
			EXPECT_EQ(Windows1252ToCodePoint(uint8_t(hole)), char32_t(hole));
			EXPECT_EQ(DecodeIniText(std::string(1, char(hole))), Bytes({ 0xC2, hole }));
		}
	}

	struct DecodeCase
	{
		const char* what;
		std::string bytes;
		std::string text;
	};

	// A little-endian UTF-16 mark is looked at first, then the UTF-8 mark, which makes the rest
	// count as UTF-8 unchecked, so a bare E9 passes through. Without a mark the text is kept if it
	// is well-formed UTF-8, and otherwise all of it is read as Windows-1252. In UTF-16 a lone
	// surrogate becomes U+FFFD and an odd last byte is dropped; the pair D83D DE00 joins to
	// U+1F600.
	TEST(IniEncodings, DecodingRules)
	{
		const DecodeCase cases[] = {
			{ "UTF-16LE", Bytes({ 0xFF, 0xFE, 'A', 0, 0xE9, 0, 0xAC, 0x20 }), "A\xC3\xA9\xE2\x82\xAC" },
			{ "UTF-16LE pair", Bytes({ 0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE }), "\xF0\x9F\x98\x80" },
			{ "UTF-16LE odd length", Bytes({ 0xFF, 0xFE, 'A', 0, 'B' }), "A" },
			{ "UTF-16LE lone surrogate", Bytes({ 0xFF, 0xFE, 0x00, 0xD8, 'A', 0 }), "\xEF\xBF\xBD" "A" },
			{ "UTF-16LE NUL", Bytes({ 0xFF, 0xFE, 0, 0, 'A', 0 }), "\0A"s },
			{ "UTF-16 mark alone", Bytes({ 0xFF, 0xFE }), "" },
			{ "UTF-16 mark and one byte", Bytes({ 0xFF, 0xFE, 'A' }), "" },
			{ "one byte FF", Bytes({ 0xFF }), "\xC3\xBF" },
			{ "big-endian mark is no mark", Bytes({ 0xFE, 0xFF, 0, 'A' }), "\xC3\xBE\xC3\xBF\0A"s },
			{ "UTF-8 mark alone", Bytes({ 0xEF, 0xBB, 0xBF }), "" },
			{ "UTF-8 mark", Bytes({ 0xEF, 0xBB, 0xBF, 'A', 0xE9 }), "A\xE9" },
			{ "cut UTF-8 mark", Bytes({ 0xEF, 0xBB }), "\xC3\xAF\xC2\xBB" },
			{ "UTF-8", Bytes({ 'A', 0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80 }), "A\xC3\xA9\xF0\x9F\x98\x80" },
			{ "Windows-1252", Bytes({ 'A', 0xE9, 0x80 }), "A\xC3\xA9\xE2\x82\xAC" },
			{ "overlong UTF-8", Bytes({ 0xC0, 0x80 }), "\xC3\x80\xE2\x82\xAC" },
			{ "overlong three bytes", Bytes({ 0xE0, 0x80, 0x80 }), "\xC3\xA0\xE2\x82\xAC\xE2\x82\xAC" },
			{ "surrogate in UTF-8", Bytes({ 0xED, 0xA0, 0x80 }), "\xC3\xAD\xC2\xA0\xE2\x82\xAC" },
			{ "above U+10FFFF", Bytes({ 0xF4, 0x90, 0x80, 0x80 }), "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC" },
			{ "cut sequence", Bytes({ 0xE2, 0x82 }), "\xC3\xA2\xE2\x80\x9A" },
			{ "stray continuation", Bytes({ 'A', 0x80 }), "A\xE2\x82\xAC" },
			{ "five-byte form", Bytes({ 0xF8, 0x88, 0x80, 0x80, 0x80 }), "\xC3\xB8\xCB\x86\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" },
		};
		for (const DecodeCase& c : cases)
		{
			SCOPED_TRACE(c.what);
			// Compared in hex, so that a failure shows control bytes and broken sequences
			// readably.
			EXPECT_EQ(qetest::Hex(DecodeIniText(c.bytes)), qetest::Hex(c.text));
		}
	}

	// ---- hostile input ----

	TEST_F(IniTest, HostileFilesGiveAModel)
	{
		std::vector<std::pair<std::string, std::string>> files = {
			{ "0-byte file", "" },
			{ "lone UTF-16 mark", Bytes({ 0xFF, 0xFE }) },
			{ "lone UTF-8 mark", Bytes({ 0xEF, 0xBB, 0xBF }) },
			{ "lone big-endian mark", Bytes({ 0xFE, 0xFF }) },
			{ "odd-length UTF-16", Bytes({ 0xFF, 0xFE, '[', 0, 'A', 0, ']', 0, '\n', 0, 'k', 0, '=', 0, '1' }) },
			{ "UTF-16 lone surrogates", Bytes({ 0xFF, 0xFE, '[', 0, 0x00, 0xDC, ']', 0, '\n', 0, 'k', 0, '=', 0, 0x00, 0xD8 }) },
			{ "unterminated sections", "[A\nk=1\n[B\n[\n]\nm=2" },
			{ "NUL bytes", std::string(64, '\0') + "[\0]\nk\0=\0\n"s },
			{ "only =", std::string(100000, '=') },
			{ "one long line", std::string(1 << 20, 'x') + "=" + std::string(1 << 20, 'y') },
			{ "many brackets", std::string(50000, '[') + std::string(50000, ']') },
			{ "many sections", [] { std::string s; for (int i = 0; i < 3000; i++) s += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n"; return s; }() },
		};
		std::mt19937 random(99);
		for (int i = 0; i < 40; i++)
		{
			std::string garbage(random() % 4096, '\0');
			// About one byte in seven comes from the characters that shape an ini file, since
			// purely random bytes would rarely form headers and keys. The literal has seven
			// characters, and index 7 picks its terminating NUL, so the % 8 stays within it.
			for (char& c : garbage)
				c = char(random() % 7 == 0 ? "[]=\r\n;/"[random() % 8] : random());
			// Every fourth file starts with the UTF-16 mark, so its random bytes are decoded as
			// 16-bit units.
			if (i % 4 == 0)
				garbage = "\xFF\xFE" + garbage;
			files.push_back({ "garbage " + std::to_string(i), garbage });
		}

		for (const auto& [what, bytes] : files)
		{
			SCOPED_TRACE(what);
			std::unique_ptr<IniFile> ini;
			ASSERT_NO_THROW(ini = std::make_unique<IniFile>(Load(bytes)));
			// Any model must still accept a new key and bring it back through both ways of
			// writing. Index -1 appends, and as the section is new, the value is found at index 0
			// after reading.
			ini->SetValue("Hostile", "Key", "v", -1);
			ASSERT_NO_THROW(ini->Save());
			IniFile reread(PathOf("test.ini"));
			EXPECT_EQ(reread.GetValue("Hostile", "Key"), "v");
			ASSERT_NO_THROW(ini->WriteAnew(PathOf("anew.ini")));
			EXPECT_EQ(IniFile(PathOf("anew.ini")).GetValue("Hostile", "Key"), "v");
		}
	}

	// Large files of long and short sections that repeat in other letter
	// cases, keys repeated across the file, every kind of line end and no end
	// on the last line, read against a plain model of the rules: lines cut at
	// CR and LF, blanks trimmed, names met in any case and spelled as first seen.
	TEST_F(IniTest, LargeMixedFilesReadAsThePlainModel)
	{
		const char* ends[] = { "\n", "\r\n", "\r", "\r\r\n" };
		std::mt19937 random(4711);
		for (int round = 0; round < 40; round++)
		{
			std::string text;
			// The model: sections in order of first key line, keys in order of first line.
			std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>> model;
			// Returns a reference into the model's vector, which the next new section can
			// invalidate, so it is used only within the line that asked for it. The plain search
			// with Lower is slow on purpose of clarity: it uses no hash and so does not share the
			// look-up it is compared with.
			auto modelSection = [&](const std::string& name) -> auto& {
				for (auto& section : model)
				{
					if (Lower(section.first) == Lower(name))
						return section.second;
				}
				return model.emplace_back(name, std::vector<std::pair<std::string, std::vector<std::string>>>()).second;
			};
			std::string current; // keys before any header go to the section without a name
			int lines = 200 + int(random() % 400);
			for (int i = 0; i < lines; i++)
			{
				int kind = int(random() % 20);
				if (kind == 0)
				{
					// A header only changes the current name and adds nothing to the model,
					// because a section comes into being with its first key line. A header
					// followed directly by another one therefore leaves no trace.
					current = "Sect" + std::to_string(random() % 6);
					if (random() % 2)
						current = Lower(current);
					text += "[" + current + "]";
				}
				else if (kind == 1)
					text += random() % 2 ? "; Key1=comment" : "  ";
				else
				{
					// Few names in the first sections make them long.
					std::string name = "Key" + std::to_string(random() % (current == "Sect0" ? 60 : 12));
					if (random() % 3 == 0)
						name = Lower(name);
					// One value in five is empty. The others start with a letter and end in a
					// digit or an "x", so trimming takes nothing from them and none is unescaped;
					// the model can store them as they are.
					std::string value = random() % 5 ? "value " + std::to_string(random() % 1000) + std::string(random() % 30, 'x') : "";
					text += (random() % 4 ? "" : " \t") + name + (random() % 2 ? "=" : " = ") + value;
					auto& keys = modelSection(current);
					auto key = std::find_if(keys.begin(), keys.end(), [&](const auto& k) { return Lower(k.first) == Lower(name); });
					if (key == keys.end())
						key = keys.insert(keys.end(), { name, {} });
					// An empty value is stored too, so the number and order of values must match
					// the key lines exactly.
					key->second.push_back(value);
				}
				// Half of the rounds leave the last line without an end.
				if (i + 1 < lines || random() % 2)
					text += ends[random() % std::size(ends)];
			}
			// Built in the same form as Dump, with the model's first spellings, so one comparison
			// covers order, spelling and values.
			std::string expected;
			for (const auto& [section, keys] : model)
			{
				expected += "[" + section + "]\n";
				for (const auto& [key, values] : keys)
				{
					for (const std::string& value : values)
						expected += key + "=" + value + "\n";
				}
			}
			SCOPED_TRACE("round " + std::to_string(round));
			IniFile ini = Load(text);
			ASSERT_EQ(Dump(ini), expected);
			// Dump walks the arrays and never looks a name up. This loop goes through the hashes
			// instead, so a section or key that is stored but can't be found shows here.
			for (const auto& [section, keys] : model)
			{
				const IniSection* found = ini.FindSection(IniNameHash(Lower(section)));
				ASSERT_NE(found, nullptr) << section;
				for (const auto& [key, values] : keys)
				{
					const IniKey* foundKey = found->FindKey(IniNameHash(Lower(key)));
					ASSERT_NE(foundKey, nullptr) << section << " " << key;
					ASSERT_EQ(Values(foundKey->values), values) << section << " " << key;
				}
			}
			EXPECT_EQ(ini.HasStructureChanged(), !model.empty());
		}
	}
}
