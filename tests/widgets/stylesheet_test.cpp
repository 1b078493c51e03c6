// The stylesheet language: its tokens, its rules and selectors, and the theme
// a stylesheet builds, checked as a dump of every stored property. The
// project's own theme file must parse without a rule or a value dropped.
#include "widgets/core/resourceloader.h"
#include "widgets/core/stylesheetcolor.h"
#include "widgets/core/stylesheetparser.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/stylesheettokenizer.h"

#include "themefolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// Colours print as their four channels in failure messages.
static void PrintTo(const Colorf& c, std::ostream* out)
{
	*out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

namespace
{
	// Bytes outside printable ASCII, the quote and the backslash as \xHH.
	std::string Escaped(const std::string& text)
	{
		std::string out;
		for (unsigned char c : text)
		{
			if (c < 0x20 || c > 0x7e || c == '"' || c == '\\')
			{
				char hex[8];
				snprintf(hex, sizeof(hex), "\\x%02x", c);
				out += hex;
			}
			else
			{
				out.push_back((char)c);
			}
		}
		return out;
	}

	const char* TypeName(StyleTokenType type)
	{
		static const char* names[] = { "end", "ident", "at", "string", "badstring", "hash", "number", "percent", "dim", "url", "badurl",
			"<!--", "-->", ":", ";", "{", "}", "(", ")", "[", "]", "ws", "comment", "func", "~=", "|=", "delim" };
		return names[(int)type];
	}

	std::string Describe(const StyleToken& token)
	{
		std::string out = TypeName(token.type);
		if (!token.text.empty())
			out += "(" + Escaped(token.text) + ")";
		if (!token.unit.empty())
			out += "[" + Escaped(token.unit) + "]";
		return out;
	}

	std::string Describe(const std::vector<StyleToken>& tokens)
	{
		std::string out;
		for (const StyleToken& token : tokens)
			out += (out.empty() ? "" : " ") + Describe(token);
		return out;
	}

	// Every raw token of the text up to the end.
	std::string RawTokens(const std::string& text)
	{
		StylesheetTokenizer tokenizer(text);
		std::vector<StyleToken> tokens;
		for (int guard = 0; guard < 1000; guard++)
		{
			StyleToken token;
			tokenizer.ReadToken(token);
			if (token.type == StyleTokenType::EndOfText)
				break;
			tokens.push_back(token);
		}
		return Describe(tokens);
	}

	struct TokenCase
	{
		const char* text;
		const char* expected;
	};

	TEST(StylesheetTokenizer, ReadsEveryKindOfToken)
	{
		const TokenCase cases[] = {
			// Punctuation and matches.
			{ "(){}[]:;", "( ) { } [ ] : ;" },
			{ "<!-- --> |= ~= | ~ <!-", "<!-- ws --> ws |= ws ~= ws delim(|) ws delim(~) ws delim(<) delim(!) delim(-)" },
			{ " \t\r\n\f x", "ws ident(x)" },
			// Numbers: no sign, no exponent, one dot at most.
			{ "12 1.5 .5 1.2.3", "number(12) ws number(1.5) ws number(.5) ws number(1.2) number(.3)" },
			{ "50% 12px 5-a 5e3 -5 . 1.", "percent(50) ws dim(12)[px] ws dim(5)[-a] ws dim(5)[e3] ws delim(-) number(5) ws delim(.) ws number(1.)" },
			// Hashes take digits and "-" first; "#" or "@" without a name is
			// passed over and the next character read as another token.
			{ "#fff #-1 #1a", "hash(fff) ws hash(-1) ws hash(1a)" },
			{ "#(", "delim(()" },
			{ "#", "" },
			{ "@media @-x @(", "at(media) ws at(-x) ws delim(()" },
			// Comments need four characters and a closing "*/" after the opening.
			{ "/**/x /*a*/", "comment ident(x) ws comment" },
			{ "/*/", "delim(/) delim(*) delim(/)" },
			{ "/* x", "delim(/) delim(*) ws ident(x)" },
			// Names: "-" then a name-start character; bytes from 0xB2 start names.
			{ "-a --a -1 _x a-b a1", "ident(-a) ws delim(-) ident(-a) ws delim(-) number(1) ws ident(_x) ws ident(a-b) ws ident(a1)" },
			{ "\xb2x \xb1", "ident(\\xb2x) ws delim(\\xb1)" },
			{ "rgb( var(", "func(rgb) ws func(var)" },
			// Escapes in names: up to six hex digits, their low 8 bits; one
			// line break, tab or form feed after them belongs to the escape.
			{ "\\41pple", "ident(Apple)" },
			{ "\\41\tB \\41 B", "ident(AB) ws ident(A) ws ident(B)" },
			{ "\\1234567", "ident(V7)" },
			{ "a\\-b \\{", "ident(a-b) ws ident({)" },
			{ "\\\nx \\", "delim(\\x5c) ws ident(x) ws delim(\\x5c)" },
			// URLs.
			{ "url(a.png) URL( \"b c\" ) Url()", "url(a.png) ws url(b c) ws url" },
			{ "url(a\\)b) url( x\\\ny )", "url(a?b) ws url(x\\x0ay)" },
			{ "url(a b)", "func(url) ident(a) ws ident(b) )" },
			{ "url(a", "func(url) ident(a)" },
			{ "url(a\nb)", "func(url) ident(a) ws ident(b) )" },
			{ "url('x", "func(url) badstring" },
			{ "url", "ident(url)" },
		};
		for (const TokenCase& c : cases)
		{
			SCOPED_TRACE(Escaped(c.text));
			EXPECT_EQ(RawTokens(c.text), c.expected);
		}
	}

	TEST(StylesheetTokenizer, ReadsStringsAndTheirEscapes)
	{
		const TokenCase cases[] = {
			{ "\"abc\" 'it''s'", "string(abc) ws string(it) string(s)" },
			{ "\"a'b\" 'a\"b'", "string(a'b) ws string(a\\x22b)" },
			// A backslash before a letter or digit reads base-16 digits ("a"
			// to "z" count 10 to 35) and one space or tab after them.
			{ "\"a\\41 b\"", "string(aAb)" },
			{ "\"\\41\\42\t\\43  \"", "string(ABC )" },
			{ "\"\\g\"", "string(\\x10)" },
			{ "\"\\0|\\00\"", "string(\\xfd|\\xfd)" },
			{ "\"\\100 x\"", "string(\\x00x)" },
			// Only the low 8 bits of a long run are kept.
			{ "\"\\zzzzzzzzzzzz\"", "string(S)" },
			{ "\"\\7fffffffff41\"", "string(A)" },
			{ "\"\\zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz0\"", "string(0)" },
			// Other escapes.
			{ "\"a\\\"b\\\\c\\.\"", "string(a\\x22b\\x5cc.)" },
			{ "\"a\\\nb\\\r\nc\\\fd\"", "string(a\\x0ab\\x0ac\\x0ad)" },
			{ "\"a\\\rb\"", "string(a\\x0db)" },
			// A lone carriage return is an ordinary character; a line break or
			// the end of the text makes a bad string.
			{ "\"a\rb\"", "string(a\\x0db)" },
			{ "\"abc\nx", "badstring ident(x)" },
			{ "\"abc\r\nx", "badstring ident(x)" },
			{ "'abc", "badstring" },
			{ "\"abc\\", "badstring" },
		};
		for (const TokenCase& c : cases)
		{
			SCOPED_TRACE(Escaped(c.text));
			EXPECT_EQ(RawTokens(c.text), c.expected);
		}
	}

	TEST(StylesheetTokenizer, MergesAndSkipsWhitespaceAndComments)
	{
		const std::string text = "a /* c */ /* d */b/**/c";
		auto read = [&](bool skip, bool merge)
		{
			StylesheetTokenizer tokenizer(text);
			std::vector<StyleToken> tokens;
			StyleToken token;
			for (tokenizer.NextToken(token, skip, merge); token.type != StyleTokenType::EndOfText; tokenizer.NextToken(token, skip, merge))
				tokens.push_back(token);
			return Describe(tokens);
		};
		EXPECT_EQ(read(false, false), "ident(a) ws comment ws comment ident(b) comment ident(c)");
		EXPECT_EQ(read(false, true), "ident(a) ws( ) ident(b) ws( ) ident(c)");
		EXPECT_EQ(read(true, true), "ident(a) ident(b) ident(c)");
	}

	TEST(StylesheetTokenizer, DeclarationValueEndsAtSemicolonOrClosingBrace)
	{
		struct ValueCase
		{
			const char* text;
			const char* value;
			bool important;
			StyleTokenType end;
		};
		const ValueCase cases[] = {
			{ " #fff ; x", "hash(fff)", false, StyleTokenType::Semicolon },
			{ "1 2 /* c */ }", "number(1) ws number(2)", false, StyleTokenType::CloseBrace },
			{ "5 !important;", "number(5)", true, StyleTokenType::Semicolon },
			{ "5 ! IMPORTANT ;", "number(5)", true, StyleTokenType::Semicolon },
			{ "5!important}", "number(5)", true, StyleTokenType::CloseBrace },
			{ "5 important;", "number(5) ws ident(important)", false, StyleTokenType::Semicolon },
			// A "}" that closes a block inside the value ends it too.
			{ "a { b; c } d; e", "ident(a) ws { ws ident(b) ; ws ident(c)", false, StyleTokenType::CloseBrace },
			{ "a (b; c)", "ident(a) ws ( ident(b)", false, StyleTokenType::Semicolon },
			{ "a b", "ident(a) ws ident(b)", false, StyleTokenType::EndOfText },
		};
		for (const ValueCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			StylesheetTokenizer tokenizer(c.text);
			StyleToken token;
			tokenizer.NextToken(token, false, true);
			bool important = true;
			std::vector<StyleToken> value = tokenizer.ReadDeclarationValue(token, important);
			EXPECT_EQ(Describe(value), c.value);
			EXPECT_EQ(important, c.important);
			EXPECT_EQ(token.type, c.end);
		}
	}

	TEST(StylesheetParser, OrdersSelectorsByRuleThenByTheirParts)
	{
		StylesheetParser parser("a.dark:hover, *, b:down, *.dark, c { x: 1 } d { } e:hover.light { y: 2; z: 3 !important }");
		ASSERT_EQ(parser.GetRules().size(), 3u);
		std::string list;
		for (const OrderedStyleSelector& entry : parser.GetOrderedSelectors())
		{
			char line[200];
			snprintf(line, sizeof(line), "%llx %s.%s:%s r%zu\n", (unsigned long long)entry.sortKey, entry.selector.styleClass.c_str(), entry.selector.themeClass.c_str(), entry.selector.state.c_str(), entry.rule);
			list += line;
		}
		EXPECT_EQ(list,
			"1 a.dark:hover r0\n"
			"100 *.dark: r0\n"
			"101 b.:down r0\n"
			"200 *.: r0\n"
			"201 c.: r0\n"
			"100000201 d.: r1\n"
			"200000001 e.light:hover r2\n");

		const StyleRule& last = parser.GetRules()[2];
		ASSERT_EQ(last.declarations.size(), 2u);
		EXPECT_EQ(last.declarations[0].name, "y");
		EXPECT_FALSE(last.declarations[0].important);
		EXPECT_EQ(last.declarations[1].name, "z");
		EXPECT_TRUE(last.declarations[1].important);
		EXPECT_EQ(Describe(last.declarations[1].value), "number(3)");
	}

	// Colours by themselves, and how far they read.
	TEST(StylesheetColor, ParsesColoursAndMovesPastThem)
	{
		struct ColorCase
		{
			const char* text;
			bool ok;
			Colorf color;
			size_t index; // after the colour
		};
		const float n = 1.0f / 255.0f;
		const ColorCase cases[] = {
			{ " #fff x", true, Colorf(1, 1, 1, 1), 2 },
			{ "#0f08", true, Colorf(0, 1, 0, 136 * n), 1 },
			{ "#102030", true, Colorf(16 * n, 32 * n, 48 * n, 1), 1 },
			{ "#10203040", true, Colorf(16 * n, 32 * n, 48 * n, 64 * n), 1 },
			{ "#12", false, Colorf(), 0 },
			{ "#12345", false, Colorf(), 0 },
			{ "#1234567", false, Colorf(), 0 },
			{ "#xyz", false, Colorf(), 0 },
			{ "TRANSPARENT", true, Colorf(0, 0, 0, 0), 1 },
			{ "rgb(300, 50%, 0)", true, Colorf(1, 127 * n, 0, 1), 9 },
			{ "rgb(10.9, 200%, -0)", false, Colorf(), 0 },
			{ "rgb(10.9, 200%, 0) ;", true, Colorf(10 * n, 1, 0, 1), 9 },
			{ "rgb(99999999999999999999, 0%, 0)", true, Colorf(1, 0, 0, 1), 9 },
			{ "rgba(0, 0, 0, 2)", true, Colorf(0, 0, 0, 2), 12 },
			{ "rgba(50%, 0.5%, 0, 150%)", true, Colorf(1, 0.5f, 0, 1), 12 },
			{ "rgba(0, 0, 0, 25%)", true, Colorf(0, 0, 0, 0.25f), 12 },
			{ "rgba(0, 0, 0, -1)", false, Colorf(), 0 },
			{ "rgb(1 2 3)", false, Colorf(), 0 },
			{ "rgb(1, 2, 3", false, Colorf(), 0 },
			{ "rgb(1px, 2, 3)", false, Colorf(), 0 },
			{ "rgba(1, 2, 3)", false, Colorf(), 0 },
			{ "rgb(1, 2, 3, 4)", false, Colorf(), 0 },
			{ "red", false, Colorf(), 0 },
			{ "12", false, Colorf(), 0 },
			{ "", false, Colorf(), 0 },
		};
		for (const ColorCase& c : cases)
		{
			SCOPED_TRACE(c.text);
			StylesheetTokenizer tokenizer(c.text);
			std::vector<StyleToken> tokens;
			StyleToken token;
			for (tokenizer.NextToken(token, false, true); token.type != StyleTokenType::EndOfText; tokenizer.NextToken(token, false, true))
				tokens.push_back(token);
			size_t index = 0;
			Colorf color(9, 9, 9, 9);
			ASSERT_EQ(ParseStyleColor(tokens, index, color), c.ok);
			if (c.ok)
			{
				EXPECT_FLOAT_EQ(color.r, c.color.r);
				EXPECT_FLOAT_EQ(color.g, c.color.g);
				EXPECT_FLOAT_EQ(color.b, c.color.b);
				EXPECT_FLOAT_EQ(color.a, c.color.a);
				EXPECT_EQ(index, c.index);
			}
			else
			{
				EXPECT_EQ(index, 0u);
			}
		}
	}

	// The whole theme as text: one line per stored property, ordered by
	// class, state and name; a style without properties shows as "(empty)".
	std::string DumpTheme(const WidgetTheme& theme)
	{
		std::map<std::string, const WidgetStyle*> styles;
		for (const auto& [name, style] : theme.GetStyles())
			styles[name] = style.get();

		std::string out;
		for (const auto& [name, style] : styles)
		{
			std::map<std::string, std::map<std::string, const StyleValue*>> states;
			for (const auto& [state, properties] : style->GetProperties())
				for (const auto& [key, value] : properties)
					states[state][key] = &value;
			if (states.empty())
				out += name + " (empty)\n";
			for (const auto& [state, properties] : states)
			{
				for (const auto& [key, value] : properties)
				{
					char text[200];
					switch (value->GetKind())
					{
					case StyleValue::Kind::Bool:
						snprintf(text, sizeof(text), "bool %s", value->GetBool() ? "true" : "false");
						break;
					case StyleValue::Kind::Number:
						snprintf(text, sizeof(text), "number %g", value->GetNumber());
						break;
					case StyleValue::Kind::String:
						snprintf(text, sizeof(text), "string \"%s\"", Escaped(value->GetString()).c_str());
						break;
					case StyleValue::Kind::Color:
					{
						const Colorf& c = value->GetColor();
						snprintf(text, sizeof(text), "colour %g %g %g %g", c.r * 255.0, c.g * 255.0, c.b * 255.0, (double)c.a);
						break;
					}
					case StyleValue::Kind::Image:
						if (value->GetImage())
							snprintf(text, sizeof(text), "image %dx%d", value->GetImage()->GetWidth(), value->GetImage()->GetHeight());
						else
							snprintf(text, sizeof(text), "image none");
						break;
					}
					out += name + (state.empty() ? "" : ":" + state) + " " + key + " = " + text + "\n";
				}
			}
		}
		return out;
	}

	// Serves one small SVG picture under "theme/arrow.svg"; any other name
	// fails as a missing file does.
	class FixtureLoader : public ResourceLoader
	{
	public:
		std::vector<FontFileEntry> LoadFont(const std::string&) override { return {}; }
		std::vector<uint8_t> ReadAllBytes(const std::string& filename) override
		{
			Reads.push_back(filename);
			if (filename != "theme/arrow.svg")
				throw std::runtime_error("Could not open " + filename);
			const char* svg = "<svg xmlns='http://www.w3.org/2000/svg' width='4' height='2'><rect width='4' height='2' fill='#000'/></svg>";
			return std::vector<uint8_t>(svg, svg + strlen(svg));
		}
		std::vector<std::string> Reads;
	};

	class LoaderScope
	{
	public:
		LoaderScope()
		{
			auto loader = std::make_unique<FixtureLoader>();
			Loader = loader.get();
			ResourceLoader::Set(std::move(loader));
		}
		~LoaderScope() { ResourceLoader::Set(nullptr); }
		FixtureLoader* Loader;
	};

	// Every case of the language in one stylesheet, built as the theme "dark".
	const char* const FixtureStylesheet = R"css(/* Skipped at-rules, the second with a complete rule inside. */
@import "other.css";
@media screen { skipped { color: #000000; } }

* { --accent: #3060c0; --gap: 4; --later: #000001; color: #ff0000; }
* { --later: #000002; }
*.light { --accent: #ffffff; }
*.dark { --font: "Noto Sans"; }

widget { color: #fff; font-family: var(--font); font-size: 13; }
widget.light { color: #000; background-color: #111; }
widget.dark:root { window-background: #202020; }
widget:root.dark { window-border: #303030; }
pushbutton:hover { color: #fff; }
lineedit { border-top-color: var(--accent); border-left-color: var( --accent ); noncontent-left: var(--gap); noncontent-top: var(--undefined); border-bottom-color: var(--later) }

a { color: #123 } b { color: #456; }

numbers { minus: -3; spaced: - 3; unit: 12px; percent: 50%; plain /* c */ : /* c */ 1.5 /* c */; trail: 7 8; word: red; flag: true; off: false; upper: True; }
colors { c1: rgb(300, 50%, 0); c2: rgba(0, 0, 0, 2); c3: #12; c4: #12345; c5: #1234; c6: #11223380; c7: RGB( 0 , 255 , 10.9 ); c8: rgb(1 2 3);
	c9: Transparent; c10: rgba(50%, 0, 0, 50%); c11: rgb(-1, 0, 0); c12: #abcdef; c13: rgb(1, 2, 3) trailing; c14: #ggg; c15: rgb(1, 2, 3; c16: rgb(0, 0, 150%); }
strings { name: "Noto Sans"; bad: "abc
	def: 1; next: 'ok'; escaped: "\41 \42\43 \0|\zzzzzzzzzzzz"; esc2: "x\100 y"; esc3: "a\"b\
c"; image: url(theme/arrow.svg); quoted: url( "theme/arrow.svg" ); important: 5 !important; }

\41pple { color: #010203; }
order { a: 1; a: 2; b: 1; } order { b: 3; }
y, * { --c: #010203; color: var(--c); }
*, w.dark { --d: #040506; color: var(--d); }

x y { color: #000; }
#id { color: #000; }
x[attr] { color: #000; }
x:hover:down { color: #000; }
x.dark.light { color: #000; }
after { color: #0a0b0c; }
nodecl { color #fff; 5: 1; - : 2; ok: 1 }
unterminated { color: #fff;)css";

	TEST(StylesheetTheme, FixtureDumpsToTheExpectedStyles)
	{
		LoaderScope scope;
		StylesheetTheme theme(FixtureStylesheet, "dark");
		EXPECT_EQ(DumpTheme(theme),
			"Apple color = colour 1 2 3 1\n"
			"a color = colour 17 34 51 1\n"
			"after color = colour 10 11 12 1\n"
			"b color = colour 68 85 102 1\n"
			"colors c1 = colour 255 127 0 1\n"
			"colors c10 = colour 255 0 0 0.5\n"
			"colors c12 = colour 171 205 239 1\n"
			"colors c13 = colour 1 2 3 1\n"
			"colors c16 = colour 0 0 255 1\n"
			"colors c2 = colour 0 0 0 2\n"
			"colors c5 = colour 17 34 51 0.266667\n"
			"colors c6 = colour 17 34 51 0.501961\n"
			"colors c7 = colour 0 255 10 1\n"
			"colors c9 = colour 0 0 0 0\n"
			"lineedit border-bottom-color = colour 0 0 2 1\n"
			"lineedit border-top-color = colour 48 96 192 1\n"
			"lineedit noncontent-left = number 4\n"
			"nodecl ok = number 1\n"
			"numbers flag = bool true\n"
			"numbers minus = number -3\n"
			"numbers off = bool false\n"
			"numbers plain = number 1.5\n"
			"numbers trail = number 7\n"
			"order a = number 2\n"
			"order b = number 3\n"
			"pushbutton:hover color = colour 255 255 255 1\n"
			"strings esc2 = string \"x\\x00y\"\n"
			"strings esc3 = string \"a\\x22b\\x0ac\"\n"
			"strings escaped = string \"ABC\\xfd|S\"\n"
			"strings image = image 4x2\n"
			"strings important = number 5\n"
			"strings name = string \"Noto Sans\"\n"
			"strings next = string \"ok\"\n"
			"strings quoted = image 4x2\n"
			"w (empty)\n"
			"widget color = colour 255 255 255 1\n"
			"widget font-family = string \"Noto Sans\"\n"
			"widget font-size = number 13\n"
			"widget:root window-background = colour 32 32 32 1\n"
			"widget:root window-border = colour 48 48 48 1\n"
			"y color = colour 1 2 3 1\n");

		// Values of no kind: two emptied by var(), five in numbers, six in
		// colors, the bad string, and w's colour, used before its definition.
		EXPECT_EQ(theme.GetIgnoredDeclarations(), 15);
		// Images are loaded once per url while the theme is built.
		EXPECT_EQ(scope.Loader->Reads, (std::vector<std::string>{ "theme/arrow.svg", "theme/arrow.svg" }));
	}

	TEST(StylesheetTheme, FixtureCountsWhatTheParserPassedOver)
	{
		StylesheetParser parser(FixtureStylesheet);
		EXPECT_EQ(parser.GetSkippedAtRules(), 2);
		// x y, #id, x[attr], x:hover:down and x.dark.light.
		EXPECT_EQ(parser.GetSkippedRules(), 5);
		EXPECT_EQ(parser.GetUnterminatedRules(), 1);
		// "color #fff", "5: 1" and "- : 2".
		EXPECT_EQ(parser.GetDroppedDeclarations(), 3);
	}

	TEST(StylesheetTheme, ThemeNameSelectsThemeClasses)
	{
		const char* css = "widget { color: #010101; } widget.light { color: #020202; } widget.dark { color: #030303; } *.light { --x: 7; } a { n: var(--x); }";
		StylesheetTheme dark(css, "dark");
		StylesheetTheme light(css, "light");
		StylesheetTheme other(css, "Light");
		EXPECT_EQ(dark.GetStyle("widget")->GetColor("", "color"), Colorf::fromRgba8(3, 3, 3));
		EXPECT_EQ(light.GetStyle("widget")->GetColor("", "color"), Colorf::fromRgba8(2, 2, 2));
		EXPECT_EQ(other.GetStyle("widget")->GetColor("", "color"), Colorf::fromRgba8(1, 1, 1));
		EXPECT_EQ(light.GetStyle("a")->GetNumber("", "n"), 7.0);
		EXPECT_EQ(dark.GetStyle("a")->FindProperty("", "n"), nullptr);
	}

	TEST(StylesheetTheme, ImageErrorsLeaveTheConstructor)
	{
		LoaderScope scope;
		EXPECT_THROW(StylesheetTheme("widget { border-image-source: url(theme/missing.png); }", "dark"), std::runtime_error);
		// A url in a rule of another theme is never loaded.
		StylesheetTheme theme("widget.light { border-image-source: url(theme/missing.png); }", "dark");
		EXPECT_EQ(scope.Loader->Reads, (std::vector<std::string>{ "theme/missing.png" }));
	}

	// Text made of the language's significant pieces, cut anywhere: every
	// text builds a theme (or fails loading an image) without reading past
	// the text or looping.
	TEST(StylesheetTheme, ArbitraryTextNeverCrashesOrHangs)
	{
		const std::string pieces[] = { "{", "}", "(", ")", "[", "]", ";", ":", ",", ".", "*", "#", "@", "-", "!", "\"", "'", "\\", "/*", "*/", "/",
			"<!--", "-->", "|=", "~=", "%", " ", "\n", "\r", "\t", "\f", "url(", "URL( ", "var(", "--a", "rgb(", "rgba(", "a", "widget",
			"hover", "dark", "7", "1.5", ".", "ff", "z", "\xb2", "\x80", "important", "true", "x.png", "\\41", "\\\n", std::string("\0", 1) };
		LoaderScope scope;
		std::mt19937 random(1234);
		std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
		std::uniform_int_distribution<int> length(0, 120);
		for (int round = 0; round < 3000; round++)
		{
			std::string text;
			for (int n = length(random); n > 0; n--)
				text += pieces[piece(random)];
			try
			{
				StylesheetTheme theme(text, "dark");
				EXPECT_NE(theme.FindStyle("widget"), nullptr);
			}
			catch (const std::runtime_error&)
			{
				// An image that the loader does not have.
			}
		}
	}

	// The project's own theme.

	using widgettest::ProjectThemePath;

	std::string ReadProjectTheme()
	{
		std::ifstream file(ProjectThemePath(), std::ios::binary);
		std::stringstream text;
		text << file.rdbuf();
		return text.str();
	}

	TEST(ProjectTheme, ParsesWithoutDroppingAnything)
	{
		std::string text = ReadProjectTheme();
		ASSERT_FALSE(text.empty()) << ProjectThemePath();
		StylesheetParser parser(text);
		EXPECT_EQ(parser.GetSkippedRules(), 0);
		EXPECT_EQ(parser.GetUnterminatedRules(), 0);
		EXPECT_EQ(parser.GetSkippedAtRules(), 0);
		EXPECT_EQ(parser.GetDroppedDeclarations(), 0);
		EXPECT_GT(parser.GetRules().size(), 10u);

		auto theme = widgettest::LoadProjectTheme("dark");
		EXPECT_EQ(theme->GetIgnoredDeclarations(), 0);
	}

	TEST(ProjectTheme, EveryPropertyIsOneTheToolkitReadsWithItsKind)
	{
		using Kind = StyleValue::Kind;
		std::map<std::string, Kind> known;
		for (const char* name : { "window-background", "window-border", "window-caption-color", "window-caption-text-color", "color", "background-color",
				 "border-left-color", "border-top-color", "border-right-color", "border-bottom-color", "track-color", "thumb-color", "selection-color",
				 "selection-background", "selection-color-nofocus", "selection-background-nofocus", "checked-color", "checked-outer-border-color",
				 "checked-inner-border-color", "unchecked-outer-border-color", "unchecked-inner-border-color", "arrow-color" })
			known[name] = Kind::Color;
		for (const char* name : { "noncontent-left", "noncontent-top", "noncontent-right", "noncontent-bottom", "font-size", "border-left-image-width",
				 "border-top-image-width", "border-right-image-width", "border-bottom-image-width", "border-left-image-slice", "border-top-image-slice",
				 "border-right-image-slice", "border-bottom-image-slice", "grip-image-width", "grip-image-height", "checked-image-width",
				 "checked-image-height", "checked-align", "unchecked-align", "arrow-image-width", "arrow-image-height", "spacer-left" })
			known[name] = Kind::Number;
		for (const char* name : { "border-image-source", "grip-image", "checked-image", "unchecked-image", "arrow-image" })
			known[name] = Kind::Image;
		known["font-family"] = Kind::String;
		known["border-center-image-slice"] = Kind::Bool;

		const std::vector<std::string> classes = { "widget", "pushbutton", "lineedit", "checkbox-label", "radiobutton-label", "listview",
			"listview-header", "listview-body", "listview-item", "scrollbar", "scrollbutton-up", "scrollbutton-down", "scrollbutton-left",
			"scrollbutton-right", "scrolltrack-vert", "scrolltrack-horz", "scrollthumb-vert", "scrollthumb-horz", "tabbar", "tabbar-tab",
			"tabbar-spacer", "tabwidget-stack", "dropdown", "launcher-banner" };
		const std::vector<std::string> states = { "", "hover", "down", "selected", "active", "root" };

		auto theme = widgettest::LoadProjectTheme("dark");
		for (const auto& [name, style] : theme->GetStyles())
		{
			EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << "unknown style class " << name;
			for (const auto& [state, properties] : style->GetProperties())
			{
				EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << "unknown state " << name << ":" << state;
				for (const auto& [key, value] : properties)
				{
					auto it = known.find(key);
					if (it == known.end())
					{
						ADD_FAILURE() << "unknown property " << name << " " << key;
						continue;
					}
					EXPECT_EQ(value.GetKind(), it->second) << name << ":" << state << " " << key;
				}
			}
		}

		// Every control's class has its own style, so none falls back to the
		// plain widget look.
		for (const std::string& name : classes)
			EXPECT_NE(theme->FindStyle(name), nullptr) << name;

		// Top-level windows read their colours in the state "root"; text has
		// a font and a colour everywhere.
		WidgetStyle* widget = theme->GetStyle("widget");
		EXPECT_GT(widget->GetColor("root", "window-background").a, 0.0f);
		EXPECT_FALSE(widget->GetString("", "font-family").empty());
		EXPECT_GT(widget->GetNumber("", "font-size"), 0.0);
		EXPECT_GT(theme->GetStyle("pushbutton")->GetColor("hover", "color").a, 0.0f);
		EXPECT_NE(theme->GetStyle("pushbutton")->GetColor("hover", "background-color"), theme->GetStyle("pushbutton")->GetColor("", "background-color"));
	}
}
