// Deus Ex's extended string: its seven operations with their log lines, and
// its package data, built byte by byte and written by its own Save.
#include "deusex/deusexregistrars.h"
#include "deusex/extension.h"

#include "core/file.h"
#include "package/objectstream.h"
#include "package/objectstreamwriter.h"
#include "package/packagewriter.h"

#include "nativecalls.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
	using nativetest::LoggedLines;
	using qetest::ErrorMessage;

	// Checks ExtString against an in-memory package whose name table the fixture fills by hand, so
	// that export bytes written in a test can name properties by index. Tests either call the
	// operations on a fresh object, or feed bytes to Load through an object stream. The save test
	// closes the loop by writing a file and loading its bytes under the writer's own names. The
	// last test repeats the operations through the native table. Log lines are compared exactly,
	// so a capture is opened only after any set-up that should not count.
	class ExtString : public dxtest::WindowFixture
	{
	protected:
		void SetUp() override
		{
			// The manager used on the next line belongs to the base fixture, so its set-up runs
			// first.
			WindowFixture::SetUp();
			texts = NewPackageFromStrings(manager.get(), "ExtTexts", "");
			// Below 64 a string is stored as its bytes and a closing zero, which is the form
			// Terminated builds.
			texts->version = 61;
			// The order is part of the test data: None gets index 0, Text 1 and speechPage 2, the
			// values of the one-byte tags below. Reordering the names would make every
			// hand-written property list mean something else.
			for (const char* name : { "None", "Text", "speechPage" })
				texts->names.Add(NameTableEntry{ NameString(name), 0 });
		}

		UDXExtString* NewString(const char* name = "Str")
		{
			return UObject::Cast<UDXExtString>(texts->NewObject(NameString(name), classes.at("ExtString"), ObjectFlags(0), true));
		}

		// Loads the bytes as the export data of a new ExtString of the package.
		UDXExtString* Loaded(const std::string& bytes, Package* package = nullptr)
		{
			package = package ? package : texts;
			UDXExtString* object = UObject::Cast<UDXExtString>(package->NewObject(NameString("Loaded"), classes.at("ExtString"), ObjectFlags(0), true));
			auto data = std::make_unique<uint8_t[]>(bytes.size());
			std::memcpy(data.get(), bytes.data(), bytes.size());
			// The stream takes over the buffer and is told its exact length, so one byte too many
			// or too few shows up as an error in Load.
			ObjectStream stream(package, std::move(data), 0, int32_t(bytes.size()), object->Name, object->Class);
			object->Load(&stream);
			return object;
		}

		Package* texts = nullptr;
	};

	// The name indexes of the package's table, and a string as the package's
	// version writes it (terminated, below 64).
	const std::string None("\x00", 1);
	const std::string TextTag("\x01", 1);
	const std::string SpeechPageTag("\x02", 1);
	// The count of 1 is needed because a zero byte given as a plain literal would append nothing.
	std::string Terminated(const std::string& text) { return text + std::string(1, '\0'); }
}

TEST_F(ExtString, OperationsLogTheirUsageOnEveryCall)
{
	UDXExtString* text = NewString();
	LoggedLines logged;
	text->SetText("abc");
	text->AppendText("de");
	EXPECT_EQ(text->GetText(), "abcde");
	EXPECT_EQ(text->GetTextLength(), 5);
	// One byte for x and two for the accented letter, so 3 bytes for 2 characters.
	text->SetText("x\xC3\xA9");
	EXPECT_EQ(text->GetTextLength(), 3) << "lengths count bytes of the UTF-8 text";
	EXPECT_EQ(logged.Texts(), (std::vector<std::string>{ "Usage check: ExtString.SetText", "Usage check: ExtString.AppendText",
								  "Usage check: ExtString.GetText", "Usage check: ExtString.GetTextLength", "Usage check: ExtString.SetText",
								  "Usage check: ExtString.GetTextLength" }));
}

TEST_F(ExtString, GetTextPartTakesAtMostCountBytesFromStart)
{
	struct Case
	{
		std::string text;
		int32_t start, count;
		std::string part;
	};
	// A start equal to the length is still valid and gives an empty part. A negative count takes
	// the rest, whatever its size: start 2 and count -7 on "abcde" give "cde". A count beyond the
	// end is cut, so start 3 and count 10 give "de".
	const Case cases[] = {
		{ "abcde", 1, 3, "bcd" },
		{ "abcde", 3, 10, "de" },
		{ "abcde", 5, 1, "" },
		{ "abcde", 0, -1, "abcde" },
		{ "abcde", 2, -7, "cde" },
		{ "abc", 0, 5, "abc" },
		{ "abc", 3, 1, "" },
		{ "", 0, 4, "" },
	};
	UDXExtString* text = NewString();
	for (const Case& c : cases)
	{
		text->Text() = c.text;
		// The old content makes an empty result prove that the part was written, not just left
		// alone.
		std::string part = "old";
		LoggedLines logged;
		EXPECT_EQ(text->GetTextPart(c.start, c.count, part), int32_t(c.part.size())) << c.text << " " << c.start << " " << c.count;
		EXPECT_EQ(part, c.part) << c.text << " " << c.start << " " << c.count;
		EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Usage check: ExtString.GetTextPart" });
	}

	// A start past the end or below 0 is no position of the text.
	text->Text() = "abc";
	// The text has 3 bytes, so 3 would be the last valid start and 4 is the first bad one. The
	// third value is the lowest 32-bit int.
	for (int32_t start : { 4, -1, int32_t(0x80000000) })
	{
		std::string part = "old";
		EXPECT_EQ(ErrorMessage([&] { text->GetTextPart(start, 1, part); }), "invalid string position") << start;
		EXPECT_EQ(part, "old");
	}
}

TEST_F(ExtString, FirstTextPartDropsTheLastByteUpTo240)
{
	struct Case
	{
		std::string text;
		std::string part;
	};
	// The part has min(length, 240) - 1 bytes, and none for an empty text. So 240 bytes give 239,
	// and 241, 300 and 500 give 239 as well.
	const Case cases[] = {
		{ "", "" },
		{ "a", "" },
		{ "abc", "ab" },
		{ "abcde", "abcd" },
		{ std::string(240, 'x'), std::string(239, 'x') },
		{ std::string(241, 'y'), std::string(239, 'y') },
		{ std::string(300, 'z'), std::string(239, 'z') },
		{ std::string(500, 'w'), std::string(239, 'w') },
	};
	UDXExtString* text = NewString();
	for (const Case& c : cases)
	{
		text->Text() = c.text;
		// A value other than 0 lets the check below see that the call resets the page.
		text->speechPage() = 7;
		std::string part = "old";
		LoggedLines logged;
		EXPECT_EQ(text->GetFirstTextPart(part), 0);
		EXPECT_EQ(part, c.part) << c.text.size();
		EXPECT_EQ(text->speechPage(), 0);
		// Unlike GetTextPart, this operation logs no usage line.
		EXPECT_TRUE(logged.Texts().empty());
	}
}

TEST_F(ExtString, NextTextPartIsEmptyAndItsNoticeLoggedOnce)
{
	UDXExtString* text = NewString();
	text->Text() = "abc";
	// Another test of the run may have logged the notice already.
	Logger::Instance().ReportedUnimplemented.erase("ExtString.GetNextTextPart");
	LoggedLines logged;
	for (int i = 0; i < 3; i++)
	{
		std::string part = "old";
		EXPECT_EQ(text->GetNextTextPart(part), 0);
		EXPECT_EQ(part, "");
	}
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "Unimplemented: ExtString.GetNextTextPart" });
}

TEST_F(ExtString, LoadReadsTheStringAfterThePropertyList)
{
	// speechPage = 3 (int, 4 bytes), the list's end, then the text.
	std::string speechPage = SpeechPageTag + std::string("\x22\x03\x00\x00\x00", 5);
	LoggedLines logged;
	UDXExtString* text = Loaded(speechPage + None + Terminated("Hello, JC."));
	EXPECT_EQ(text->Text(), "Hello, JC.");
	EXPECT_EQ(text->speechPage(), 3);
	EXPECT_TRUE(logged.Texts().empty());

	// The first zero byte ends the property list, the second is the terminator of the empty text.
	EXPECT_EQ(Loaded(None + None)->Text(), "") << "an empty text is one zero byte";
}

TEST_F(ExtString, PropertyListTextIsLoggedAndTheStringWins)
{
	// Text = "old" (a string of 4 bytes with its terminator), then the text.
	std::string textProperty = TextTag + std::string("\x5D\x04", 2) + Terminated("old");
	LoggedLines logged;
	UDXExtString* text = Loaded(textProperty + None + Terminated("new"));
	EXPECT_EQ(text->Text(), "new");
	EXPECT_EQ(logged.Texts(), std::vector<std::string>{ "ExtString already has text content in its Text property!" });

	// An empty Text in the list is no text content.
	LoggedLines again;
	// The size 1 covers only a terminator. The first None supplies that zero byte as the
	// property's value, the second ends the list.
	EXPECT_EQ(Loaded(TextTag + std::string("\x5D\x01", 2) + None + None + Terminated("x"))->Text(), "x");
	EXPECT_TRUE(again.Texts().empty());
}

TEST_F(ExtString, ExportOfTheWrongLengthRaises)
{
	// The text ends at its terminator, which leaves the "!" unread.
	EXPECT_EQ(ErrorMessage([&] { Loaded(None + Terminated("text") + "!"); }), "Unexpected bytes at end of object stream");
	EXPECT_EQ(ErrorMessage([&] { Loaded(None + "cut off"); }), "Unexpected end of file") << "a string without its terminator";
	EXPECT_EQ(ErrorMessage([&] { Loaded(None); }), "Unexpected end of file") << "no string at all";
}

TEST_F(ExtString, SavedStringLoadsBack)
{
	for (const std::string& value : { std::string("A line of the datacube.\nAnd one more."), std::string() })
	{
		UDXExtString* text = NewString();
		text->Text() = value;
		text->speechPage() = 4;

		PackageWriter writer(texts);
		std::string path = (folder / "ExtString.bin").string();
		{
			// The inner block destroys the stream before the file is read back.
			ObjectStreamWriter stream(&writer, File::CreateAlways(path));
			text->Save(&stream);
		}
		Array<uint8_t> bytes = File::ReadAllBytes(path);

		// The written names become the table of the package read back.
		Package* readBack = NewPackageFromStrings(manager.get(), "ExtTextsSaved", "");
		readBack->version = texts->version;
		// The saved bytes refer to names by their index in the writer's table, so the fixture's
		// own table could resolve them to other names.
		readBack->names = writer.names;
		LoggedLines logged;
		UDXExtString* loaded = Loaded(std::string(bytes.begin(), bytes.end()), readBack);
		EXPECT_EQ(loaded->Text(), value);
		EXPECT_EQ(loaded->speechPage(), 4);
		EXPECT_TRUE(logged.Texts().empty()) << "the saved list leaves Text out: the string after it holds it";
	}
}

// The natives of ExtString and ExtensionObject through the native table.
TEST_F(ExtString, NativesCallTheOperations)
{
	using nativetest::CallNative;
	using EV = ExpressionValue;
	// The tables are emptied first, so the calls below find just the natives of the two classes
	// registered here.
	NativeFunctions::ClearNativeTables();
	RegisterExtStringNatives();
	RegisterExtensionObjectNatives();
	UDXExtString* text = NewString();
	LoggedLines logged;
	CallNative(1140, text, EV::FromString("abc"));
	CallNative(1141, text, EV::FromString("de"));
	// CallNative hands back the argument slots after the call, and a return value takes the slot
	// after the parameters. The value passed in that slot is only a placeholder.
	EXPECT_EQ(CallNative(1142, text, EV::FromString(""))[0].ToString(), "abcde");
	EXPECT_EQ(CallNative(1143, text, EV::FromInt(0))[0].ToInt(), 5);
	EXPECT_EQ(logged.Texts(), (std::vector<std::string>{ "Usage check: ExtString.SetText", "Usage check: ExtString.AppendText",
								  "Usage check: ExtString.GetText", "Usage check: ExtString.GetTextLength" }));

	const struct
	{
		int32_t Start, Count;
		const char* Part;
	} parts[] = { { 1, 3, "bcd" }, { 3, 10, "de" }, { 5, 1, "" }, { 0, -1, "abcde" } };
	for (const auto& c : parts)
	{
		// Slots 0 and 1 are start and count, 2 receives the part and 3 the returned length. "old"
		// and -9 can't be mistaken for results.
		nativetest::Values values = CallNative(1144, text, EV::FromInt(c.Start), EV::FromInt(c.Count), EV::FromString("old"), EV::FromInt(-9));
		EXPECT_EQ(values[2].ToString(), c.Part) << c.Start << " " << c.Count;
		EXPECT_EQ(values[3].ToInt(), int32_t(std::strlen(c.Part))) << c.Start << " " << c.Count;
	}
	// A start past the end raises, and neither result is written.
	nativetest::Values values = { EV::FromInt(6), EV::FromInt(1), EV::FromString("old"), EV::FromInt(-9) };
	// The slots are passed as one named array so that they can still be inspected after the error.
	// The text is "abcde", for which start 5 would be accepted.
	EXPECT_EQ(ErrorMessage([&] { nativetest::CallNative(1144, text, values); }), "invalid string position");
	EXPECT_EQ(values[2].ToString(), "old");
	EXPECT_EQ(values[3].ToInt(), -9);

	text->speechPage() = 3;
	// The part loses its last byte, "abcde" giving "abcd", while the return value stays 0 and the
	// page goes from 3 to 0.
	values = CallNative(1145, text, EV::FromString("old"), EV::FromInt(-9));
	EXPECT_EQ(values[0].ToString(), "abcd");
	EXPECT_EQ(values[1].ToInt(), 0);
	EXPECT_EQ(text->speechPage(), 0);
	values = CallNative(1146, text, EV::FromString("old"), EV::FromInt(-9));
	EXPECT_EQ(values[0].ToString(), "");
	EXPECT_EQ(values[1].ToInt(), 0);

	// Another class is no ExtString.
	UObject* other = texts->NewObject(NameString("NotAString"), classes.at("DeusExTextParser"), ObjectFlags(0), true);
	EXPECT_TRUE(ErrorMessage([&] { CallNative(1142, other, EV::FromString("")); }).starts_with("Could not cast object NotAString")) << "cast";

	// StringToName, whatever object it is asked of.
	auto toName = [&](UObject* self, const char* value) { return CallNative(1024, self, EV::FromString(value), EV::FromName(NameString("Old")))[1].ToName(); };
	EXPECT_TRUE(toName(text, "").IsNone());
	// Names compare without regard to letter case, and the object asked makes no difference.
	EXPECT_EQ(toName(text, "Foo"), toName(other, "foo"));
	EXPECT_EQ(toName(other, "Foo").ToString(), "Foo");
	// The whole text counts, so a shared beginning does not make two names equal.
	EXPECT_NE(toName(text, "Foo"), toName(text, "Food"));
}
