// The script source lexer: tokens, their texts and positions, and its errors.
#include "vm/compiler/lexer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
	// Feeds short source texts to the lexer and compares the tokens that come out as one string.
	// Most tests are tables of source and expected tokens, which go through Check to Lex; Lex
	// pulls tokens until the end of the text or the first error and renders each with its kind,
	// text and position. Lines count from 1 and columns from 0. Two tests call the lexer directly,
	// one for a text that holds a zero byte and one for calls made after the end or an error.
	const char* KindName(ScriptTokenKind kind)
	{
		switch (kind)
		{
		case ScriptTokenKind::EndOfText: return "EndOfText";
		case ScriptTokenKind::Error: return "Error";
		case ScriptTokenKind::Identifier: return "Identifier";
		case ScriptTokenKind::BoolLiteral: return "BoolLiteral";
		case ScriptTokenKind::IntegerLiteral: return "IntegerLiteral";
		case ScriptTokenKind::FloatLiteral: return "FloatLiteral";
		case ScriptTokenKind::NameLiteral: return "NameLiteral";
		case ScriptTokenKind::StringLiteral: return "StringLiteral";
		case ScriptTokenKind::NoneLiteral: return "NoneLiteral";
		case ScriptTokenKind::Operator: return "Operator";
		}
		return "?";
	}

	std::string Render(const ScriptToken& token)
	{
		return std::string(KindName(token.Kind)) + "(" + token.Text + ")@" + std::to_string(token.Position.Line) + ":" +
			std::to_string(token.Position.Column);
	}

	// Every token up to and including the end of the text or the first error,
	// each as Kind(Text)@line:column, separated by spaces.
	std::string Lex(const std::string& source)
	{
		// A source index other than 0 shows that the lexer copies it into its tokens and doesn't
		// just leave a zero there.
		ScriptLexer lexer(source, 3);
		std::string result;
		// The limit ends the loop if the lexer stops advancing; a row with more than 100 tokens
		// would be cut short.
		for (int i = 0; i < 100; i++)
		{
			ScriptToken token = lexer.NextToken();
			EXPECT_EQ(token.Position.SourceIndex, 3);
			if (!result.empty())
				result += " ";
			result += Render(token);
			if (token.Kind == ScriptTokenKind::EndOfText || token.Kind == ScriptTokenKind::Error)
				break;
		}
		return result;
	}

	struct LexCase
	{
		const char* Source;
		const char* Tokens;
	};

	void Check(const LexCase* cases, size_t count)
	{
		for (size_t i = 0; i < count; i++)
		{
			// PrintToString quotes the source and escapes its control characters, so line breaks
			// stay readable in the trace.
			SCOPED_TRACE(::testing::PrintToString(std::string(cases[i].Source)));
			EXPECT_EQ(Lex(cases[i].Source), cases[i].Tokens);
		}
	}

	TEST(ScriptLexer, KeywordLiterals)
	{
		// A keyword counts only as a whole word, so "trueX" is an identifier. Literals get
		// lower-case text, while an identifier keeps its spelling.
		const LexCase cases[] = {
			{ "trueX none_ false1", "Identifier(trueX)@1:0 Identifier(none_)@1:6 Identifier(false1)@1:12 EndOfText()@1:18" },
			{ "true", "BoolLiteral(true)@1:0 EndOfText()@1:4" },
			{ "TrUe+FALSE NONE", "BoolLiteral(true)@1:0 Operator(+)@1:4 BoolLiteral(false)@1:5 NoneLiteral(none)@1:11 EndOfText()@1:15" },
			{ "Class", "Identifier(Class)@1:0 EndOfText()@1:5" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, Numbers)
	{
		// An exponent without digits is given back: "1e" is the integer 1 and then the identifier
		// e. The hex prefix needs a small x, so "0X1F" splits after the 0, and "0x" without a hex
		// digit is an error at the start of the number.
		const LexCase cases[] = {
			{ "1e5 1. .5 5f 1E-5d", "FloatLiteral(1e5)@1:0 FloatLiteral(1.)@1:4 FloatLiteral(.5)@1:7 FloatLiteral(5f)@1:10 FloatLiteral(1E-5d)@1:13 EndOfText()@1:18" },
			{ "1e", "IntegerLiteral(1)@1:0 Identifier(e)@1:1 EndOfText()@1:2" },
			{ "1e+x", "IntegerLiteral(1)@1:0 Identifier(e)@1:1 Operator(+)@1:2 Identifier(x)@1:3 EndOfText()@1:4" },
			{ "123 0x1F 10UL 7lu", "IntegerLiteral(123)@1:0 IntegerLiteral(0x1F)@1:4 IntegerLiteral(10UL)@1:9 IntegerLiteral(7lu)@1:14 EndOfText()@1:17" },
			{ "0xg", "Error(Unexpected character)@1:0" },
			{ "0X1F", "IntegerLiteral(0)@1:0 Identifier(X1F)@1:1 EndOfText()@1:4" },
			{ "a.b", "Identifier(a)@1:0 Operator(.)@1:1 Identifier(b)@1:2 EndOfText()@1:3" },
			{ "2nd", "IntegerLiteral(2)@1:0 Identifier(nd)@1:1 EndOfText()@1:3" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, NamesAndStrings)
	{
		// A doubled quote inside a name stands for one quote. A byte above 0x7F comes out as two
		// bytes of UTF-8 but takes one column, so the string around \xE9 ends at column 3. Names
		// may run over a line break, strings may not. A hex escape takes the digits that follow
		// it: \x041 gives A, none or five of them is an error, and the error in \x12345 sits at
		// column 8, after the last digit. An unknown escape such as \q keeps its backslash.
		const LexCase cases[] = {
			{ "'it''s' 'a'", "NameLiteral(it's)@1:0 NameLiteral(a)@1:8 EndOfText()@1:11" },
			{ "''", "NameLiteral()@1:0 EndOfText()@1:2" },
			{ "'abc", "Error(Unexpected end of file)@1:4" },
			{ "'" "\x85" "' '\xE9'", "NameLiteral(\xC2\x85)@1:0 NameLiteral(\xC3\xA9)@1:4 EndOfText()@1:7" },
			// A line break inside a name is kept and counted.
			{ "'a\nb' C", "NameLiteral(a\nb)@1:0 Identifier(C)@2:3 EndOfText()@2:4" },
			{ "\"\\x41\" x", "StringLiteral(A)@1:0 Identifier(x)@1:7 EndOfText()@1:8" },
			{ "\"\\x7e\\x041z\"", "StringLiteral(~Az)@1:0 EndOfText()@1:12" },
			{ "\"\\q\"", "StringLiteral(\\q)@1:0 EndOfText()@1:4" },
			{ "\"\xE9\"", "StringLiteral(\xC3\xA9)@1:0 EndOfText()@1:3" },
			{ "\"a\nb\"", "Error(Unexpected newline)@2:0" },
			{ "\"a\r\nb\"", "Error(Unexpected newline)@2:0" },
			{ "\"a\rb\"", "Error(Unexpected newline)@1:3" },
			{ "\"abc", "Error(Unexpected end of file)@1:4" },
			{ "\"\\x\"", "Error(Invalid hex escape)@1:3" },
			{ "\"\\x12345\"", "Error(Invalid hex escape)@1:8" },
			{ "\"\\\"", "Error(Unexpected end of file)@1:3" },
			{ "\"\\n", "Error(Unexpected end of file)@1:3" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, StringEscapes)
	{
		ScriptLexer lexer("\"\\n\\t\\r\\a\\b\\f\\v\\\\\\\"\\'\\0\\z\"", 0);
		ScriptToken token = lexer.NextToken();
		ASSERT_EQ(token.Kind, ScriptTokenKind::StringLiteral);
		// The zero byte is added as a counted string, because a plain literal would end there. The
		// unknown \z stays as two characters.
		EXPECT_EQ(token.Text, std::string("\n\t\r\a\b\f\v\\\"'") + std::string(1, '\0') + "\\z");
	}

	TEST(ScriptLexer, Operators)
	{
		// The longest operator wins, except that ">>" is never joined: ">>=" gives ">" and ">=",
		// while "<<=" is one token. Two closing angle brackets thus arrive as two tokens.
		const LexCase cases[] = {
			{ "a>>=b>>>c<<=d~=e->f$=g::h",
				"Identifier(a)@1:0 Operator(>)@1:1 Operator(>=)@1:2 Identifier(b)@1:4 Operator(>)@1:5 Operator(>)@1:6 "
				"Operator(>)@1:7 Identifier(c)@1:8 Operator(<<=)@1:9 Identifier(d)@1:12 Operator(~=)@1:13 Identifier(e)@1:15 "
				"Operator(->)@1:16 Identifier(f)@1:18 Operator($=)@1:19 Identifier(g)@1:21 Operator(::)@1:22 "
				"Identifier(h)@1:24 EndOfText()@1:25" },
			// The string assignments are one token each; apart they are two.
			{ "a$=b@=c$ =d", "Identifier(a)@1:0 Operator($=)@1:1 Identifier(b)@1:3 Operator(@=)@1:4 Identifier(c)@1:6 "
				"Operator($)@1:7 Operator(=)@1:9 Identifier(d)@1:10 EndOfText()@1:11" },
			{ "++--&&||==!=<=+=-=*=/=%=&=|=^=<<**^^",
				"Operator(++)@1:0 Operator(--)@1:2 Operator(&&)@1:4 Operator(||)@1:6 Operator(==)@1:8 Operator(!=)@1:10 "
				"Operator(<=)@1:12 Operator(+=)@1:14 Operator(-=)@1:16 Operator(*=)@1:18 Operator(/=)@1:20 Operator(%=)@1:22 "
				"Operator(&=)@1:24 Operator(|=)@1:26 Operator(^=)@1:28 Operator(<<)@1:30 Operator(**)@1:32 Operator(^^)@1:34 "
				"EndOfText()@1:36" },
			{ "{}[](),:;@%&|^!~?", "Operator({)@1:0 Operator(})@1:1 Operator([)@1:2 Operator(])@1:3 Operator(()@1:4 "
				"Operator())@1:5 Operator(,)@1:6 Operator(:)@1:7 Operator(;)@1:8 Operator(@)@1:9 Operator(%)@1:10 "
				"Operator(&)@1:11 Operator(|)@1:12 Operator(^)@1:13 Operator(!)@1:14 Operator(~)@1:15 Operator(?)@1:16 "
				"EndOfText()@1:17" },
			{ "/ /", "Operator(/)@1:0 Operator(/)@1:2 EndOfText()@1:3" },
			{ "a`", "Identifier(a)@1:0 Error(Unexpected character)@1:1" },
			{ "\xE9t\xE9", "Error(Unexpected character)@1:0" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, LinesColumnsAndComments)
	{
		// A block comment left open runs to the end without an error, unlike an open string. A tab
		// takes one column, the same as a space.
		const LexCase cases[] = {
			{ "// c\nA", "Identifier(A)@2:0 EndOfText()@2:1" },
			{ "/* a\n b */C", "Identifier(C)@2:5 EndOfText()@2:6" },
			{ "/* a\r\n b */C", "Identifier(C)@2:5 EndOfText()@2:6" },
			{ "A/* never closed", "Identifier(A)@1:0 EndOfText()@1:16" },
			{ "A\r\nB", "Identifier(A)@1:0 Identifier(B)@2:0 EndOfText()@2:1" },
			// A lone CR ends a line without starting a new one.
			{ "A\rB", "Identifier(A)@1:0 Identifier(B)@1:2 EndOfText()@1:3" },
			{ "A\r\rB\nC", "Identifier(A)@1:0 Identifier(B)@1:3 Identifier(C)@2:0 EndOfText()@2:1" },
			{ "\tA \v\fB", "Identifier(A)@1:1 Identifier(B)@1:5 EndOfText()@1:6" },
			// NEL ends a line comment and is an ordinary character otherwise.
			{ "// c\x85" "A", "Error(Unexpected character)@1:4" },
			{ "\x85", "Error(Unexpected character)@1:0" },
			{ "", "EndOfText()@1:0" },
			{ "\n\n", "EndOfText()@3:0" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, Directives)
	{
		const LexCase cases[] = {
			{ "#exec foo\nclass", "Identifier(class)@2:0 EndOfText()@2:5" },
			{ "  \t#if X\nA", "Identifier(A)@2:0 EndOfText()@2:1" },
			{ "A\r#exec foo\r\nB", "Identifier(A)@1:0 Identifier(B)@2:0 EndOfText()@2:1" },
			{ "A #B", "Identifier(A)@1:0 Error(Unexpected character)@1:2" },
			// A vertical tab or form feed before "#" keeps the line from being
			// blanked: the lexer then reads the directive itself.
			{ "A\n\v#define X // c\nB", "Identifier(A)@1:0 Identifier(B)@3:0 EndOfText()@3:1" },
			{ "A\n\f# undef X\r\nB", "Identifier(A)@1:0 Identifier(B)@3:0 EndOfText()@3:1" },
			{ "A\n\v#define X Y\nB", "Identifier(A)@1:0 Error(Unexpected character)@2:1" },
			{ "A\n\v#define X", "Identifier(A)@1:0 Error(Unexpected character)@2:1" },
			{ "A\n\v#pragma once(\nB", "Identifier(A)@1:0 Identifier(B)@3:0 EndOfText()@3:1" },
			{ "A\n\v#linefoo\nB", "Identifier(A)@1:0 Identifier(B)@3:0 EndOfText()@3:1" },
			{ "A\n\v#endregion", "Identifier(A)@1:0 EndOfText()@2:11" },
			{ "A\n\v#if FOO\nB", "Identifier(A)@1:0 Identifier(B)@3:0 EndOfText()@3:1" },
			{ "A\n\v#Define X\nB", "Identifier(A)@1:0 Error(Unexpected character)@2:1" },
			{ "A\n\v#bogus\nB", "Identifier(A)@1:0 Error(Unexpected character)@2:1" },
		};
		Check(cases, std::size(cases));
	}

	TEST(ScriptLexer, StaysAtTheEndAndAtAnError)
	{
		ScriptLexer end("A", 0);
		end.NextToken();
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(Render(end.NextToken()), "EndOfText()@1:1");

		ScriptLexer error("A `", 0);
		error.NextToken();
		for (int i = 0; i < 3; i++)
			EXPECT_EQ(Render(error.NextToken()), "Error(Unexpected character)@1:2");
		// The lexer stays on the bad character, at offset 2 after "A" and the space, which is why
		// each further call gives the same error.
		EXPECT_EQ(error.Pos, 2u);
	}
}
