// Deus Ex's text mark-up parser: the pieces of texts with every tag, the
// fields tags fill, the steps on hostile texts, and the natives of script
// class DeusExTextParser called through the native table.
#include "deusex/deusexclasses.h"
#include "deusex/deusexregistrars.h"
#include "deusex/propertyoffsets_deusex.h"
#include "deusex/textparser.h"
#include "package/gamenatives.h"
#include "vm/nativefunctions.h"

#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
	using nativetest::CallNative;
	using EV = ExpressionValue;

	struct Piece
	{
		int Tag;
		std::string Text;
		bool operator==(const Piece&) const = default;
	};

	std::ostream& operator<<(std::ostream& out, const Piece& piece)
	{
		return out << "{" << piece.Tag << ", \"" << piece.Text << "\"}";
	}

	// The parser's values as plain variables.
	struct Fields
	{
		uint8_t lastTag = 0;
		std::string lastText;
		Color lastColor;
		Color DefaultColor;
		std::string fileName, fileDescription;
		std::string email[5];
		std::string playerName = "JC Denton";
		std::string playerFirstName = "JC";

		TextMarkup::PieceFields View()
		{
			return { lastTag, lastText, lastColor, DefaultColor, fileName, fileDescription, { &email[0], &email[1], &email[2], &email[3], &email[4] },
				playerName, playerFirstName };
		}
	};

	// Every piece of the text, the text shown for plain text and the names;
	// stops when ReadPiece says false (or after more calls than the text has
	// bytes, which would be a hang).
	std::vector<Piece> Pieces(const std::string& text, Fields& fields)
	{
		std::vector<Piece> pieces;
		int32_t pos = 0;
		for (size_t calls = 0; calls <= text.size() + 1; calls++)
		{
			if (!TextMarkup::ReadPiece(text, pos, fields.View()))
				return pieces;
			bool hasText = fields.lastTag == 0 || fields.lastTag == 9 || fields.lastTag == 10;
			pieces.push_back({ fields.lastTag, hasText ? fields.lastText : "" });
			EXPECT_LE(size_t(pos), text.size());
		}
		ADD_FAILURE() << "no end of pieces in \"" << text << "\"";
		return pieces;
	}
}

TEST(TextMarkup, PiecesOfTexts)
{
	const struct
	{
		std::string Text;
		std::vector<Piece> Expected;
	} cases[] = {
		{ "Hello <B>world</B>", { { 0, "Hello" }, { 19, "" }, { 0, "world" }, { 20, "" } } },
		{ "  <P>\n  Some text  \n", { { 18, "" }, { 0, "Some text  \n" } } },
		{ "<p>Some text", { { 0, "<p>Some text" } } },
		{ "Hello <", { { 0, "Hello" }, { 0, "<" } } },
		{ "<JR>a<JC>b<", { { 30, "" }, { 0, "a" }, { 30, "" }, { 0, "b" }, { 0, "<" } } },
		{ "<I>a</I><U>b</U>", { { 23, "" }, { 0, "a" }, { 24, "" }, { 21, "" }, { 0, "b" }, { 22, "" } } },
		{ "<COMMENT>note</COMMENT>", { { 7, "" }, { 0, "note" }, { 8, "" } } },
		{ "<PLAYERNAME>, <PLAYERFIRSTNAME>", { { 9, "JC Denton" }, { 0, "," }, { 10, "JC" } } },
		// The optional "=" after a name.
		{ "<B=>x<", { { 19, "" }, { 0, "x" }, { 0, "<" } } },
		// Tabs stay at the end of a run; blanks, returns and line feeds go.
		{ "a\tb\t \r\n<B>", { { 0, "a\tb\t" }, { 19, "" } } },
		// Unknown, empty, unterminated and malformed tags fall back to the
		// rest of the text, the "<" included.
		{ "x <UNKNOWN>rest", { { 0, "x" }, { 0, "<UNKNOWN>rest" } } },
		{ "<>", { { 0, "<>" } } },
		{ "<B", { { 0, "<B" } } },
		{ "<B x>", { { 0, "<B x>" } } },
		{ "<b>", { { 0, "<b>" } } },
		{ "<DC=255,128>rest", { { 0, "<DC=255,128>rest" } } },
		{ "<DC=1,2,3", { { 0, "<DC=1,2,3" } } },
		{ "<FILE=a.txt>", { { 0, "<FILE=a.txt>" } } },
		{ "<FILE=a.txt,desc", { { 0, "<FILE=a.txt,desc" } } },
		{ "<EMAIL=n,s,f,t>", { { 0, "<EMAIL=n,s,f,t>" } } },
		{ "<EMAIL=n,s,f,t,c", { { 0, "<EMAIL=n,s,f,t,c" } } },
		{ "<", { { 0, "<" } } },
		// Bytes above 127 are plain characters, never letters of a tag name.
		{ "\xE9t\xE9 <B>\xFF", { { 0, "\xE9t\xE9" }, { 19, "" }, { 0, "\xFF" } } },
		{ "<\xC9>", { { 0, "<\xC9>" } } },
		{ std::string("a\0b<B>", 6), { { 0, std::string("a\0b", 3) }, { 19, "" } } },
		{ "", {} },
		{ " \t\r\n ", {} },
	};
	for (const auto& c : cases)
	{
		Fields fields;
		EXPECT_EQ(Pieces(c.Text, fields), c.Expected) << "\"" << c.Text << "\"";
	}
}

TEST(TextMarkup, FieldsOfTags)
{
	Fields fields;
	EXPECT_EQ(Pieces("<DC=255,128,0>", fields), (std::vector<Piece>{ { 15, "" } }));
	EXPECT_EQ(fields.DefaultColor, Color(255, 128, 0, 255));
	EXPECT_EQ(fields.lastColor, Color(255, 128, 0, 255));

	// Two numbers write R and G before the tag fails; lastColor stays.
	Fields two;
	two.DefaultColor = Color(1, 2, 3, 4);
	Pieces("<DC=10,20>", two);
	EXPECT_EQ(two.DefaultColor, Color(10, 20, 3, 4));
	EXPECT_EQ(two.lastColor, Color());

	// Numbers keep their low 8 bits, however long.
	Fields big;
	EXPECT_EQ(Pieces("<DC=256,300,99999999999999999999999999999>", big), (std::vector<Piece>{ { 15, "" } }));
	EXPECT_EQ(big.DefaultColor, Color(0, 44, uint8_t(0x3FFFFFFFu % 256), 255));

	Fields file;
	EXPECT_EQ(Pieces("<FILE=02_Memo.txt,A memo from Manderley>", file), (std::vector<Piece>{ { 1, "" } }));
	EXPECT_EQ(file.fileName, "02_Memo.txt");
	EXPECT_EQ(file.fileDescription, "A memo from Manderley");

	Fields email;
	EXPECT_EQ(Pieces("<EMAIL=Name,Subject,From,To,CC>", email), (std::vector<Piece>{ { 2, "" } }));
	EXPECT_EQ(std::vector<std::string>(email.email, email.email + 5), (std::vector<std::string>{ "Name", "Subject", "From", "To", "CC" }));

	// A failing EMAIL keeps the fields read before it failed.
	Fields partial;
	Pieces("<EMAIL=n,s,f>", partial);
	EXPECT_EQ(partial.email[0], "n");
	EXPECT_EQ(partial.email[1], "s");
}

TEST(TextMarkup, Positions)
{
	// A position before the start (compared unsigned) or past the end gives
	// no piece and leaves the fields alone; blanks to the end move it there.
	const struct
	{
		std::string Text;
		int32_t Start;
		bool Read;
		int32_t End;
	} cases[] = {
		{ "<B>", -1, false, -1 },
		{ "<B>", 3, false, 3 },
		{ "<B>", 1000000, false, 1000000 },
		{ "<B>", INT32_MIN, false, INT32_MIN },
		{ "<B>   ", 3, false, 6 },
		{ "<B><I>", 3, true, 6 },
	};
	for (const auto& c : cases)
	{
		Fields fields;
		fields.lastTag = 77;
		fields.lastText = "before";
		int32_t pos = c.Start;
		EXPECT_EQ(TextMarkup::ReadPiece(c.Text, pos, fields.View()), c.Read) << c.Text << " at " << c.Start;
		EXPECT_EQ(pos, c.End) << c.Text << " at " << c.Start;
		if (!c.Read)
		{
			EXPECT_EQ(fields.lastTag, 77);
			EXPECT_EQ(fields.lastText, "before");
		}
	}
}

TEST(TextMarkup, ColoursByTag)
{
	const Color last(1, 2, 3, 4), fallback(5, 6, 7, 8);
	const Color red(255, 127, 127, 255), blue(127, 127, 255, 255);
	const std::map<int, Color> expected = { { 0, red }, { 14, red }, { 15, last }, { 16, last }, { 17, fallback }, { 18, blue }, { 30, blue }, { 255, blue } };
	for (const auto& [tag, colour] : expected)
		EXPECT_EQ(TextMarkup::TagColor(uint8_t(tag), last, fallback), colour) << tag;
}

namespace
{
	// A parser and ExtString texts of the stand-in classes, the natives
	// called through the table.
	class TextParserNatives : public dxtest::WindowFixture
	{
	protected:
		// The manager enters the natives of every Deus Ex class.
		static void SetUpTestSuite()
		{
			dxtest::WindowFixture::SetUpTestSuite();
			InstallGameNatives();
		}

		void SetUp() override
		{
			dxtest::WindowFixture::SetUp();
			Package* transient = manager->GetPackage(NameString("Transient"));
			parser = UObject::Cast<UDXTextParser>(transient->NewObject(NameString("Parser"), classes.at("DeusExTextParser"), ObjectFlags(0), true));
			ASSERT_TRUE(parser);
		}

		// An ExtString holding the text, opened in the parser as OpenText
		// would leave it.
		void Open(const std::string& text)
		{
			Package* transient = manager->GetPackage(NameString("Transient"));
			UDXExtString* ext = UObject::Cast<UDXExtString>(transient->NewObject(NameString("Text" + std::to_string(count++)), classes.at("ExtString"), ObjectFlags(0), true));
			PropertyRef<std::string>(ext, PropOffsets_ExtString.Text) = text;
			CallNative(2211, parser);
			parser->textObject = ext;
			PropertyRef<int32_t>(parser, PropOffsets_DeusExTextParser.Text) = 1;
		}

		bool Process() { return CallNative(2212, parser, EV::FromBool(false))[0].ToBool(); }
		bool IsEOF() { return CallNative(2213, parser, EV::FromBool(false))[0].ToBool(); }
		int Tag() { return CallNative(2216, parser, EV::FromByte(0))[0].ToByte(); }
		std::string Text() { return CallNative(2214, parser, EV::FromString(""))[0].ToString(); }

		Color GetColor()
		{
			Color colour;
			nativetest::Values values = CallNative(2218, parser, EV::FromColor(Color()));
			colour = values[0].ToColor();
			return colour;
		}

		UDXTextParser* parser = nullptr;
		int count = 0;
	};
}

// The natives of the game classes that a Deus Ex manager enters while it
// starts, by class, index and function.
TEST_F(TextParserNatives, Census)
{
	const std::map<std::string, std::map<int32_t, std::string>> expected = {
		{ "DeusExTextParser",
			{ { 2210, "OpenText" }, { 2211, "CloseText" }, { 2212, "ProcessText" }, { 2213, "IsEOF" }, { 2214, "GetText" }, { 2215, "GotoLabel" },
				{ 2216, "GetTag" }, { 2217, "GetName" }, { 2218, "GetColor" }, { 2219, "GetEmailInfo" }, { 2220, "GetFileInfo" }, { 2221, "SetPlayerName" } } },
		{ "ExtString",
			{ { 1140, "SetText" }, { 1141, "AppendText" }, { 1142, "GetText" }, { 1143, "GetTextLength" }, { 1144, "GetTextPart" }, { 1145, "GetFirstTextPart" },
				{ 1146, "GetNextTextPart" } } },
		{ "ExtensionObject", { { 1024, "StringToName" } } },
		{ "DeusExSaveInfo", { { 3075, "UpdateTimeStamp" } } },
		{ "GameDirectory",
			{ { 3080, "GetGameDirectory" }, { 3081, "GetNewSaveFileIndex" }, { 3082, "GenerateSaveFilename" }, { 3083, "GenerateNewSaveFilename" },
				{ 3084, "GetDirCount" }, { 3085, "GetDirFilename" }, { 3086, "SetDirType" }, { 3087, "SetDirFilter" }, { 3088, "GetSaveInfo" },
				{ 3089, "GetSaveInfoFromDirectoryIndex" }, { 3090, "GetTempSaveInfo" }, { 3091, "DeleteSaveInfo" }, { 3092, "PurgeAllSaveInfo" },
				{ 3093, "GetSaveFreeSpace" }, { 3094, "GetSaveDirectorySize" } } },
		{ "ScriptedPawn",
			{ { 2102, "ConBindEvents" }, { 2105, "IsValidEnemy" }, { 2106, "GetAllianceType" }, { 2107, "GetPawnAllianceType" }, { 2108, "HaveSeenCarcass" },
				{ 2109, "AddCarcass" } } },
	};
	std::map<std::string, std::map<int32_t, std::string>> entered;
	NativeFunctions::SetRegistrationObserver([&](const NameString& cls, const NameString& function, int32_t index) {
		if (expected.count(cls.ToString()))
			entered[cls.ToString()][index] = function.ToString();
	});
	InstallGameNatives();
	{
		qetest::ScratchFolder game;
		enginetest::InMemoryDeusEx deusEx = enginetest::StartInMemoryDeusEx(game.Path());
	}
	NativeFunctions::SetRegistrationObserver({});
	EXPECT_EQ(entered, expected);
	std::map<std::string, size_t> counts;
	for (const auto& [cls, natives] : entered)
		counts[cls] = natives.size();
	const std::map<std::string, size_t> expectedCounts = { { "DeusExTextParser", 12 }, { "ExtString", 7 }, { "ExtensionObject", 1 }, { "DeusExSaveInfo", 1 },
		{ "GameDirectory", 15 }, { "ScriptedPawn", 6 } };
	EXPECT_EQ(counts, expectedCounts);

	// Another game binds none of them.
	std::vector<std::string> utEntries =
		enginetest::NativesAnotherGameRegisters({ "DeusExTextParser", "ExtString", "ExtensionObject", "DeusExSaveInfo", "GameDirectory", "ScriptedPawn" });
	EXPECT_TRUE(utEntries.empty()) << utEntries.front();
	// The natives of the fixture's game again, for the tests after this one.
	enginetest::BindDeusExTables(classes);
	manager->RegisterGameNatives();
}

TEST_F(TextParserNatives, PiecesThroughTheNatives)
{
	Open("Hello <B>world</B>");
	const std::vector<Piece> expected = { { 0, "Hello" }, { 19, "" }, { 0, "world" }, { 20, "" } };
	for (const Piece& piece : expected)
	{
		EXPECT_FALSE(IsEOF());
		ASSERT_TRUE(Process());
		EXPECT_EQ(Tag(), piece.Tag);
		if (piece.Tag == 0)
		{
			EXPECT_EQ(Text(), piece.Text);
		}
	}
	EXPECT_FALSE(Process());
	EXPECT_TRUE(IsEOF());
	EXPECT_EQ(Tag(), 20);

	// Colours after text, a P tag and a DC tag.
	Open("Text<P><DC=255,128,0>");
	ASSERT_TRUE(Process());
	EXPECT_EQ(GetColor(), Color(255, 127, 127, 255));
	ASSERT_TRUE(Process());
	EXPECT_EQ(Tag(), 18);
	EXPECT_EQ(GetColor(), Color(127, 127, 255, 255));
	ASSERT_TRUE(Process());
	EXPECT_EQ(Tag(), 15);
	EXPECT_EQ(GetColor(), Color(255, 128, 0, 255));

	// The player's name as SetPlayerName left it.
	CallNative(2221, parser, EV::FromString("Paul"));
	Open("<PLAYERNAME>");
	ASSERT_TRUE(Process());
	EXPECT_EQ(Tag(), 9);
	EXPECT_EQ(Text(), "Paul");

	// CloseText ends the text; the last piece stays.
	CallNative(2211, parser);
	EXPECT_FALSE(Process());
	EXPECT_TRUE(IsEOF());
	EXPECT_EQ(Text(), "Paul");
	EXPECT_EQ(PropertyRef<int32_t>(parser, PropOffsets_DeusExTextParser.Text), 0);
}

TEST_F(TextParserNatives, FileAndEmailInfo)
{
	Open("<FILE=memo.txt,A memo><EMAIL=N,S,F,T,C>text");
	ASSERT_TRUE(Process());
	nativetest::Values file = CallNative(2220, parser, EV::FromString("x"), EV::FromString("x"));
	EXPECT_EQ(file[0].ToString(), "memo.txt");
	EXPECT_EQ(file[1].ToString(), "A memo");
	nativetest::Values noEmail = CallNative(2219, parser, EV::FromString("x"), EV::FromString("x"), EV::FromString("x"), EV::FromString("x"), EV::FromString("x"));
	for (const EV& value : noEmail)
		EXPECT_EQ(value.ToString(), "");

	ASSERT_TRUE(Process());
	nativetest::Values email = CallNative(2219, parser, EV::FromString(""), EV::FromString(""), EV::FromString(""), EV::FromString(""), EV::FromString(""));
	std::vector<std::string> fields;
	for (const EV& value : email)
		fields.push_back(value.ToString());
	EXPECT_EQ(fields, (std::vector<std::string>{ "N", "S", "F", "T", "C" }));

	ASSERT_TRUE(Process());
	file = CallNative(2220, parser, EV::FromString("x"), EV::FromString("x"));
	EXPECT_EQ(file[0].ToString(), "");
	EXPECT_EQ(file[1].ToString(), "");
}

TEST_F(TextParserNatives, OpenTextMissesAndErrors)
{
	// A text that is not in the package leaves the parser closed.
	Open("<B>");
	nativetest::Values opened = CallNative(2210, parser, EV::FromName(NameString("NoSuchText")), EV::FromString("Transient"), EV::FromBool(true));
	EXPECT_FALSE(opened[2].ToBool());
	EXPECT_EQ(parser->textObject, nullptr);
	EXPECT_FALSE(Process());
	EXPECT_TRUE(IsEOF());

	// Natives on an object of another class raise the cast error.
	std::string error = qetest::ErrorMessage([&] { CallNative(2212, root, EV::FromBool(false)); });
	EXPECT_TRUE(error.starts_with("Could not cast object Root")) << error;
}

TEST_F(TextParserNatives, NameAndGotoLabel)
{
	// GetName gives lastName except for code 26.
	PropertyRef<NameString>(parser, PropOffsets_DeusExTextParser.lastName) = NameString("Chapter");
	for (int tag : { 0, 25, 26, 27 })
	{
		PropertyRef<uint8_t>(parser, PropOffsets_DeusExTextParser.lastTag) = uint8_t(tag);
		NameString name = CallNative(2217, parser, EV::FromName(NameString("x")))[0].ToName();
		EXPECT_EQ(name.ToString(), tag == 26 ? "None" : "Chapter") << tag;
	}

	// GotoLabel is reported once and changes nothing.
	Open("<B>");
	nativetest::LoggedLines lines;
	CallNative(2215, parser, EV::FromString("Start"));
	CallNative(2215, parser, EV::FromString("End"));
	std::vector<std::string> texts = lines.Texts();
	EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unimplemented: DeusExTextParser.GotoLabel()"), 1) << ::testing::PrintToString(texts);
	EXPECT_TRUE(Process());
	EXPECT_EQ(Tag(), 19);
}
