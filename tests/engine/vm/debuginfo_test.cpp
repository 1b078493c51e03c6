// Script debug information: the line tables the compiler builds for functions
// and states, its messages, and the compile of several sources.
#include "vm/compiler/scriptcompiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
	// Compiles small script texts and compares the resulting line tables and messages with
	// expected text. A table is turned into one string such as "Expression:4 Return:2", so a
	// single comparison covers the opcodes, their order and their lines. The statement rows pass
	// through a wrapper function, a one-class compile and a lookup by name. The later tests that
	// use the compiler directly depend on its call order: sources are added, then compiled, then
	// tables are taken by source index.
	const char* OpcodeName(LineEntryOpcode opcode)
	{
		switch (opcode)
		{
		case LineEntryOpcode::Return: return "Return";
		case LineEntryOpcode::Switch: return "Switch";
		case LineEntryOpcode::Jump: return "Jump";
		case LineEntryOpcode::JumpIfNot: return "JumpIfNot";
		case LineEntryOpcode::Stop: return "Stop";
		case LineEntryOpcode::Case: return "Case";
		case LineEntryOpcode::Expression: return "Expression";
		case LineEntryOpcode::Iterator: return "Iterator";
		case LineEntryOpcode::IteratorPop: return "IteratorPop";
		case LineEntryOpcode::IteratorNext: return "IteratorNext";
		}
		return "?";
	}

	// "Opcode:line" for each entry, separated by spaces.
	std::string Render(const FunctionDebugInfo* table)
	{
		// Find gives null for an unknown key, so its result can be passed in unchecked. The text
		// keeps a missing table apart from one without entries, which renders as an empty string.
		if (!table)
			return "no table";
		std::string text;
		for (const LineEntry& entry : table->Entries)
			text += (text.empty() ? "" : " ") + std::string(OpcodeName(entry.Opcode)) + ":" + std::to_string(entry.Line);
		return text;
	}

	// On a failed compile this records a test failure and returns null, so callers must check the
	// result. The ASSERT macros can't be used here, because they need a function that returns
	// void.
	std::unique_ptr<ClassDebugInfo> CompileClass(const std::string& source)
	{
		ScriptCompiler compiler;
		compiler.AddSource(source, "A");
		if (!compiler.Compile())
		{
			ADD_FAILURE() << compiler.GetMessages().at(0).ToString();
			return nullptr;
		}
		return compiler.TakeDebugInfo(0);
	}

	// The table of a function F declared on line 2 whose body starts on line 4.
	std::string FunctionTable(const std::string& body)
	{
		std::unique_ptr<ClassDebugInfo> info = CompileClass("class A;\nfunction F()\n{\n" + body + "\n}\n");
		return info ? Render(info->Find(NameString("F"))) : "no info";
	}

	TEST(DebugInfo, StatementEntries)
	{
		// Count body lines from 4. For the if with b() on 5 and else c() on 7, JumpIfNot:4 tests,
		// Expression:5 runs b, Jump:4 skips the else part on the line of the if, and Expression:7
		// runs c. In the nested foreach row the continue belongs to the while, so it is a plain
		// Jump:9 without an iterator step, while the return leaves two iterators and gives two
		// IteratorPop:9. A default label takes the line of the token after its colon: in the first
		// switch row it stands on 10 and gives Case:11.
		const std::pair<const char*, const char*> cases[] = {
			{ "", "Return:2" },
			{ "a();\nb = 1;", "Expression:4 Expression:5 Return:2" },
			// Every function's code ends in a return of its own, a return
			// statement before it or not.
			{ "return;", "Return:4 Return:2" },
			// A return takes the line of its keyword.
			{ "return\n  a $ b;", "Return:4 Return:2" },
			{ "s $= \"x\";\nt @= s;\ns -= \"y\";", "Expression:4 Expression:5 Expression:6 Return:2" },
			{ "if (a)\n  return;", "JumpIfNot:4 Return:5 Return:2" },
			{ "if (a)\n  b();", "JumpIfNot:4 Expression:5 Return:2" },
			{ "if (a)\n  b();\nelse\n  c();", "JumpIfNot:4 Expression:5 Jump:4 Expression:7 Return:2" },
			{ "if (a)\n  b();\nelse if (c)\n  d();\nelse\n  e();", "JumpIfNot:4 Expression:5 Jump:4 JumpIfNot:6 Expression:7 Jump:6 Expression:9 Return:2" },
			{ "if (a) b(); else return;", "JumpIfNot:4 Expression:4 Jump:4 Return:4 Return:2" },
			{ "foreach AllActors(class'Pawn', P)\n  P.Touch(Self);", "Iterator:4 Expression:5 IteratorNext:4 IteratorPop:4 Return:2" },
			// A return leaves every foreach around it, and a continue of a
			// foreach steps its iterator, each with a statement of its own.
			{ "foreach A(P)\n{\n  if (P.x)\n    return;\n  continue;\n}",
				"Iterator:4 JumpIfNot:6 IteratorPop:7 Return:7 IteratorNext:9 Jump:9 IteratorNext:4 IteratorPop:4 Return:2" },
			{ "foreach A(P)\n  foreach B(Q)\n    while (x)\n    {\n      continue;\n      return;\n    }",
				"Iterator:4 Iterator:5 JumpIfNot:6 Jump:9 IteratorPop:9 IteratorPop:9 Return:9 Jump:6 IteratorNext:5 IteratorPop:5 IteratorNext:4 IteratorPop:4 Return:2" },
			{ "foreach A(P)\n  for (;;)\n    continue;\nreturn;", "Iterator:4 Jump:7 Jump:5 IteratorNext:4 IteratorPop:4 Return:7 Return:2" },
			{ "while (a)\n  b();", "JumpIfNot:4 Expression:5 Jump:4 Return:2" },
			// A do loop sits at the token after "do".
			{ "do\n  b();\nuntil (a);", "Expression:5 JumpIfNot:5 Return:2" },
			{ "do { b(); } while (a)", "Expression:4 JumpIfNot:4 Return:2" },
			// The condition and the updates have their own lines; "i++" sits
			// at the token after "++".
			{ "for (i = 0, j = 0; i\n < 10;\n  i++)\n  b();", "Expression:4 Expression:4 JumpIfNot:5 Expression:7 Expression:6 Jump:4 Return:2" },
			{ "for (int i = 0,\n j = 1, k;;)\n  b();", "Expression:4 Expression:5 Expression:6 Jump:4 Return:2" },
			{ "for (;;) ;", "Jump:4 Return:2" },
			{ "switch (x)\n{\ncase 1:\ncase 2:\n  a();\n  break;\ndefault:\n  b();\n}",
				"Switch:4 Case:6 Case:7 Expression:8 Jump:10 Case:11 Expression:11 Return:2" },
			// A switch without default ends in a case that marks its end.
			{ "switch (x)\n{\ncase 1:\n  a();\n}", "Switch:4 Case:6 Expression:7 Case:4 Return:2" },
			{ "switch (x)\n{\ndefault:\n  a();\ncase 1:\n}", "Switch:4 Case:7 Expression:7 Case:8 Return:2" },
			{ "switch (x) { }", "Switch:4 Case:4 Return:2" },
			// A break takes the line of the statement after it.
			{ "while (a)\n{\n  break;\n\n  c();\n}", "JumpIfNot:4 Jump:8 Expression:8 Jump:4 Return:2" },
			{ "goto 'Begin';\ncontinue;\n b();", "Jump:4 Jump:6 Expression:6 Return:2" },
			{ "goto Next;\na();\nNext:\n  b();", "Jump:4 Expression:5 Expression:7 Return:2" },
			{ "local int a;\nlocal int b,\n  c = 5;", "Expression:6 Return:2" },
			{ "local int a[2] = { 1, 2 };", "Return:2" },
			{ "Begin:\n;\nconst int K = 1;", "Return:2" },
			{ "{ a(); { b(); } }", "Expression:4 Expression:4 Return:2" },
		};
		for (const auto& [body, expected] : cases)
			EXPECT_EQ(FunctionTable(body), expected) << body;
	}

	TEST(DebugInfo, FunctionsStatesAndKeys)
	{
		std::unique_ptr<ClassDebugInfo> info = CompileClass(
			"class Foo extends Actor;\n"       // 1
			"state S\n"                         // 2
			"{\n"                               // 3
			"  function G()\n"                  // 4
			"  {\n"                             // 5
			"    a();\n"                        // 6
			"  }\n"                             // 7
			"Begin:\n"                          // 8
			"  b();\n"                          // 9
			"}\n"                               // 10
			"state T;\n"                        // 11
			"auto state U { function H(); }\n" // 12
			"function G();\n"                   // 13
			"simulated\nfunction g() { }\n"     // 14, 15
			"native(1) static final operator(16) int + (int A, int B);\n" // 16
			"var int V;\n");
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(info->ClassName, NameString("Foo"));
		// A state's code ends in a stop.
		EXPECT_EQ(Render(info->Find(NameString("S"))), "Expression:9 Stop:2");
		EXPECT_EQ(Render(info->Find(NameString("S.G"))), "Expression:6 Return:4");
		EXPECT_EQ(Render(info->Find(NameString("s.g"))), "Expression:6 Return:4");
		// A state declared without a body gets no table, while U below, whose body holds just a
		// function, gets one with the closing stop.
		EXPECT_EQ(info->Find(NameString("T")), nullptr);
		EXPECT_EQ(Render(info->Find(NameString("U"))), "Stop:12");
		EXPECT_EQ(Render(info->Find(NameString("U.H"))), "Return:12");
		// A later declaration under the same key replaces an earlier one; a
		// declaration's line is that of its first word.
		EXPECT_EQ(Render(info->Find(NameString("G"))), "Return:14");
		EXPECT_EQ(Render(info->Find(NameString("+"))), "Return:16");
		EXPECT_EQ(info->Find(NameString("V")), nullptr);
		// The six are S, S.G, U, U.H, G and +. The two declarations of G share one entry, because
		// keys ignore case, and neither T nor V adds one.
		EXPECT_EQ(info->Functions.size(), 6u);
	}

	TEST(DebugInfo, LinesCountLineFeeds)
	{
		// A carriage return with its line feed counts as one line, and lines taken up by a
		// directive or a comment still count: the comment opens on 3 and closes on 4, where F
		// begins, which puts a on 6 and b on 8.
		std::unique_ptr<ClassDebugInfo> info = CompileClass(
			"class A;\r\n#exec nothing\r\n/* a\r\n comment */ function F()\r\n{\r\n\ta(\"x\");\r\n\r\n\tb();\r\n}\r\n");
		ASSERT_NE(info, nullptr);
		EXPECT_EQ(Render(info->Find(NameString("F"))), "Expression:6 Expression:8 Return:4");
	}

	TEST(DebugInfo, MessageTexts)
	{
		// The source name and the line are left out separately, the name when empty and the line
		// when zero; a negative line is still printed. A type that is neither error nor warning
		// gets no label.
		const std::pair<CompilerMessage, const char*> cases[] = {
			{ { CompilerMessageType::Error, "; expected", "Pawn", 12 }, "Pawn(12): error: ; expected" },
			{ { CompilerMessageType::Error, "Invalid UTF-32 character", "", 0 }, "error: Invalid UTF-32 character" },
			{ { CompilerMessageType::Warning, "unused", "Pawn", 0 }, "Pawn: warning: unused" },
			{ { CompilerMessageType::Warning, "unused", "", 7 }, "(7): warning: unused" },
			{ { CompilerMessageType::Error, "odd", "Pawn", -3 }, "Pawn(-3): error: odd" },
			{ { CompilerMessageType(5), "other kind", "Pawn", 1 }, "Pawn(1): other kind" },
		};
		for (const auto& [message, expected] : cases)
			EXPECT_EQ(message.ToString(), expected);
	}

	TEST(DebugInfo, ASourceWithAnErrorFailsTheCompileButNotTheOthers)
	{
		ScriptCompiler compiler;
		compiler.AddSource("class First;\nvar int X\nvar int Y;\n", "First");
		compiler.AddSource("class Second;\nfunction F() { a(); }\n", "Second");
		compiler.AddSource("class Third;\nfunction F()\n{\n\tx = \"never closed;\n}\n", "Third");
		EXPECT_FALSE(compiler.Compile());
		std::vector<std::string> texts;
		for (const CompilerMessage& message : compiler.GetMessages())
			texts.push_back(message.ToString());
		EXPECT_EQ(texts, (std::vector<std::string>{ "First(3): error: , or ; expected", "Third(5): error: syntax error" }));
		// Second has no message of its own, but after a failed compile its table is not handed out
		// either.
		EXPECT_EQ(compiler.TakeDebugInfo(1), nullptr);

		// Messages are kept across compiles.
		EXPECT_FALSE(compiler.Compile());
		// Two from each run. The sources are kept as well, since none were added in between.
		EXPECT_EQ(compiler.GetMessages().size(), 4u);
	}

	TEST(DebugInfo, NumbersBeyondThirtyTwoBitsAreErrorMessages)
	{
		// The rows cover the native index, the array size and the operator precedence. 2147483648
		// is one above the largest signed 32-bit value, and 4294967296 needs 33 bits.
		const char* sources[] = {
			"class A;\n\nnative(99999999999) function F();\n",
			"class A;\n\nvar int X[2147483648];\n",
			"class A;\n\nfinal operator(4294967296) int * (int A, int B);\n",
		};
		for (const char* source : sources)
		{
			// Messages pile up across compiles, so each row needs a new compiler for the count of
			// 1 to hold.
			ScriptCompiler compiler;
			compiler.AddSource(source, "A");
			EXPECT_FALSE(compiler.Compile());
			ASSERT_EQ(compiler.GetMessages().size(), 1u) << source;
			EXPECT_EQ(compiler.GetMessages()[0].ToString(), "A(3): error: integer out of range");
		}
	}

	TEST(DebugInfo, TakingTheTables)
	{
		ScriptCompiler compiler;
		compiler.AddSource("class First;\nfunction F() { a(); }\n", "First");
		compiler.AddSource("class Second;\nfunction G() { b(); }\n", "Second");
		EXPECT_EQ(compiler.TakeDebugInfo(0), nullptr); // nothing compiled yet
		ASSERT_TRUE(compiler.Compile());
		EXPECT_TRUE(compiler.GetMessages().empty());

		std::unique_ptr<ClassDebugInfo> second = compiler.TakeDebugInfo(1);
		ASSERT_NE(second, nullptr);
		EXPECT_EQ(second->ClassName, NameString("Second"));
		EXPECT_NE(second->Find(NameString("G")), nullptr);
		// Taking moves the table out, so a second take gives null. An index past the last source
		// gives null too.
		EXPECT_EQ(compiler.TakeDebugInfo(1), nullptr);
		EXPECT_EQ(compiler.TakeDebugInfo(2), nullptr);

		std::unique_ptr<ClassDebugInfo> first = compiler.TakeDebugInfo(0);
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(first->ClassName, NameString("First"));

		// A new compile makes new tables.
		ASSERT_TRUE(compiler.Compile());
		EXPECT_NE(compiler.TakeDebugInfo(0), nullptr);
		EXPECT_EQ(compiler.GetTypes().ByName().size(), 23u);
	}
}
