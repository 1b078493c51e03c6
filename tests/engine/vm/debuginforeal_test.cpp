// ctest-labels: gamedata
// Source lines in script call stacks over the real packages: a class's script
// text compiled on the first call stack that needs it, each frame's line
// pointing at its statement, and a text that does not compile reported once.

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

	TEST_F(RealDebugInfo, ATextThatDoesNotCompileIsReportedOnce)
	{
		// GameInfo's text uses "$=", which the script grammar does not have; its
		// option functions call string natives that are not bound here, so each
		// call logs a script error with a call stack.
		UClass* gameInfo = EngineClass("GameInfo");
		ASSERT_NE(gameInfo, nullptr);
		UFunction* parse = gameInfo->ClassFunctions[NameString("ParseOption")];
		ASSERT_NE(parse, nullptr);
		std::vector<ExpressionValue> args = { ExpressionValue::FromString("?A=1"), ExpressionValue::FromString("A") };
		std::vector<std::string> first = LoggedDuring([&] { Frame::Call(parse, gameInfo, args.data(), args.size()); });
		std::vector<std::string> second = LoggedDuring([&] { Frame::Call(parse, gameInfo, args.data(), args.size()); });
		auto count = [](const std::vector<std::string>& lines, const std::string& text) {
			return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
		};
		EXPECT_EQ(count(first, "Could not generate debug info due to compile errors:"), 1);
		EXPECT_GE(count(first, "ScriptText(343): error: syntax error"), 1) << "the compiler's message names the source and line";
		EXPECT_EQ(count(second, "Could not generate debug info"), 0);
		EXPECT_GE(count(second, "[debug info failed]"), 1);
	}
}
