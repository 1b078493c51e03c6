// ctest-labels: gamedata
// Source lines in script call stacks over the real packages: a class's script
// text compiled on the first call stack that needs it, and each frame's line
// pointing at its statement.

#include "core/logger.h"
#include "package/ufield.h"
#include "package/package.h"
#include "vm/expressionvalue.h"
#include "vm/frame.h"
#include "vm/nativefunctions.h"

#include "gamedata.h"
#include "realgame.h"

#include "logcapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using qetest::LoggedDuring;

namespace
{
	std::unique_ptr<enginetest::RealGame> Real;

	std::string TextLine(const std::string& text, int line)
	{
		std::istringstream in(text);
		std::string current;
		for (int i = 1; std::getline(in, current); i++)
		{
			if (i == line)
				return current;
		}
		return {};
	}

	class RealDebugInfo : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			Real = enginetest::RealGame::FromGameData();
			if (Real)
				Real->Start();
		}

		void SetUp() override
		{
			if (!Real)
				QE_GAMEDATA_UNAVAILABLE();
		}

		UClass* EngineClass(const char* name)
		{
			return Real->Manager().GetPackage(NameString("Engine"), NameString())->GetUClass(name);
		}
	};

	TEST_F(RealDebugInfo, AFrameShowsTheSourceLineOfItsStatement)
	{
		UClass* canvas = EngineClass("Canvas");
		ASSERT_NE(canvas, nullptr);
		UFunction* pattern = canvas->ClassFunctions[NameString("DrawPattern")];
		UFunction* tile = canvas->ClassFunctions[NameString("DrawTile")];
		ASSERT_NE(pattern, nullptr);
		ASSERT_NE(tile, nullptr);
		// DrawPattern draws its tile with DrawTile; the float operators it needs
		// are not bound here, so they give None (and log), which is enough.
		std::string stack;
		NativeFunctions::ReplaceNative(tile->NativeIndex, [&] {
			NativeFunctions::RegisterNativeFunc(NameString("Canvas"), NameString("DrawTile"), tile->NativeIndex,
				[&](UObject*, ExpressionValue*) { stack = Frame::GetCallStack(); });
		});

		std::vector<ExpressionValue> args = { ExpressionValue::FromObject(nullptr), ExpressionValue::FromFloat(1), ExpressionValue::FromFloat(1), ExpressionValue::FromFloat(1) };
		std::vector<std::string> lines = LoggedDuring([&] { Frame::Call(pattern, canvas, args.data(), args.size()); });
		// "at Canvas.DrawPattern line N: DrawTile(...".
		const std::string head = "at Canvas.DrawPattern line ";
		size_t at = stack.find(head);
		ASSERT_NE(at, std::string::npos) << stack;
		size_t digits = at + head.size();
		size_t end = stack.find_first_not_of("0123456789", digits);
		ASSERT_NE(end, digits) << stack;
		ASSERT_EQ(stack.compare(end, 11, ": DrawTile("), 0) << stack;
		int line = std::stoi(stack.substr(digits, end - digits));
		std::string source = TextLine(canvas->ScriptText->Text, line);
		EXPECT_NE(source.find("DrawTile"), std::string::npos) << "line " << line << ": " << source;
		EXPECT_GE(line, pattern->Line) << "inside the function";
		for (const std::string& l : lines)
			EXPECT_EQ(l.find("debug info"), std::string::npos) << l;

		// The text is compiled once: the stack again gives the same line.
		std::string first = stack;
		LoggedDuring([&] { Frame::Call(pattern, canvas, args.data(), args.size()); });
		EXPECT_EQ(stack, first);
	}

	// Script errors in the code of the classes whose texts use the games' own
	// constructs ("$=", array<...>): the natives they call are not bound here,
	// so each call raises "Unknown native function", and the error's call
	// stack shows every script frame at the line of its statement.
	TEST_F(RealDebugInfo, AScriptErrorShowsTheSourceLineOfEachFrame)
	{
		struct ScriptFrame
		{
			const char* Name;   // "Class.Function"
			const char* Source; // the text on the frame's line
		};
		struct Case
		{
			const char* Class;
			const char* Function;
			std::vector<ExpressionValue> Args;
			const char* Native; // the native that raises
			std::vector<ScriptFrame> Frames;
		};
		const Case cases[] = {
			{ "Actor", "GetItemName", { ExpressionValue::FromString("Engine.Actor") }, "Object.InStr",
				{ { "Actor.GetItemName", "pos = InStr(FullName, \".\");" } } },
			{ "GameInfo", "ParseOption", { ExpressionValue::FromString("?A=1"), ExpressionValue::FromString("A") }, "Object.Left",
				{ { "GameInfo.GrabOption", "if( Left(Options,1)==\"?\" )" }, { "GameInfo.ParseOption", "while( GrabOption( Options, Pair ) )" } } },
			{ "PlayerPawn", "CompressAccel", { ExpressionValue::FromInt(5) }, "Object.GreaterEqual_IntInt",
				{ { "PlayerPawn.CompressAccel", "if ( C >= 0 )" } } },
			{ "Console", "AddString", { ExpressionValue::FromString("x") }, "Object.NotEqual_StrStr",
				{ { "Console.AddString", "if( Msg!=\"\" )" } } },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(std::string(c.Class) + "." + c.Function);
			UClass* cls = EngineClass(c.Class);
			ASSERT_NE(cls, nullptr);
			UFunction* function = cls->ClassFunctions[NameString(c.Function)];
			ASSERT_NE(function, nullptr);
			std::vector<ExpressionValue> args = c.Args;
			std::vector<std::string> lines = LoggedDuring([&] { Frame::Call(function, cls, args.data(), args.size()); });

			EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("Unknown native function ") + c.Native), lines.end());
			for (const ScriptFrame& frame : c.Frames)
			{
				// "at Class.Function line N: statement", N on the frame's statement.
				const std::string head = std::string("at ") + frame.Name + " line ";
				auto at = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
				ASSERT_NE(at, lines.end()) << frame.Name;
				size_t end = at->find_first_not_of("0123456789", head.size());
				ASSERT_NE(end, head.size()) << *at;
				ASSERT_EQ(at->compare(end, 2, ": "), 0) << *at;
				int line = std::stoi(at->substr(head.size(), end - head.size()));
				std::string source = TextLine(cls->ScriptText->Text, line);
				EXPECT_NE(source.find(frame.Source), std::string::npos) << *at << "\nline " << line << ": " << source;
			}
			for (const std::string& l : lines)
				EXPECT_EQ(l.find("debug info"), std::string::npos) << l;
		}
	}
}
