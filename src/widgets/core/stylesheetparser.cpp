/*
 * Parses a whole stylesheet in the constructor and then lists its selectors in sorted order. Token
 * is the shared lookahead: each parsing step starts by examining it and leaves it on the token
 * where it stopped. ParseRule builds a rule locally and stores it only at its closing brace, while
 * input that does not fit is passed over and counted. OrderSelectors runs last, because it records
 * indexes into the finished list of rules.
 */
#include "widgets/core/stylesheetparser.h"

#include <algorithm>

StylesheetParser::StylesheetParser(std::string text) : Tokenizer(std::move(text))
{
	Next(true);
	while (Token.type != StyleTokenType::EndOfText)
	{
		// Both calls normally stop on the last token of what they consumed, so the Next below
		// starts the following rule.
		if (Token.type == StyleTokenType::AtKeyword)
			SkipAtRule();
		else
			ParseRule();
		Next(true);
	}
	OrderSelectors();
}

void StylesheetParser::SkipAtRule()
{
	SkippedAtRules++;
	// Nested blocks are counted: "@x { a { } }" takes the depth through 1, 2, 1 and 0, where it
	// ends. A semicolon ends the at-rule only outside braces.
	int depth = 0;
	while (true)
	{
		Next(false);
		if (Token.type == StyleTokenType::EndOfText)
			return;
		if (Token.type == StyleTokenType::Semicolon && depth <= 0)
			return;
		if (Token.type == StyleTokenType::OpenBrace)
		{
			depth++;
		}
		else if (Token.type == StyleTokenType::CloseBrace)
		{
			depth--;
			if (depth <= 0)
				return;
		}
	}
}

void StylesheetParser::SkipRule()
{
	SkippedRules++;
	int depth = 0;
	// The current token is tested before advancing, unlike in SkipAtRule, because the token that
	// stopped the selector may itself be the opening brace that must be counted.
	while (Token.type != StyleTokenType::EndOfText)
	{
		if (Token.type == StyleTokenType::Semicolon && depth <= 0)
			return;
		if (Token.type == StyleTokenType::OpenBrace)
		{
			depth++;
		}
		else if (Token.type == StyleTokenType::CloseBrace)
		{
			depth--;
			if (depth <= 0)
				return;
		}
		Next(true);
	}
}

// On success Token is the first token after the selector and any whitespace behind it. ParseRule
// decides whether that token may follow.
bool StylesheetParser::ParseSelector(StyleSelector& selector)
{
	selector = StyleSelector();
	if (Token.type == StyleTokenType::Whitespace)
		Next(true);

	if (Token.type == StyleTokenType::Identifier)
	{
		selector.styleClass = Token.text;
		Next(false);
	}
	else if (Token.IsDelimiter('*'))
	{
		selector.styleClass = "*";
		Next(false);
	}
	else if (Token.IsDelimiter('.') || Token.type == StyleTokenType::Hash || Token.type == StyleTokenType::Colon || Token.type == StyleTokenType::OpenBracket)
	{
		// The token is not consumed, since the loop below handles "." and ":". A hash or bracket
		// ends the loop at once, and ParseRule then skips the rule for lack of a "," or "{".
		selector.styleClass = "*";
	}
	else
	{
		return false;
	}

	while (true)
	{
		if (Token.IsDelimiter('.'))
		{
			Next(false);
			if (Token.type != StyleTokenType::Identifier || !selector.themeClass.empty())
				return false;
			selector.themeClass = Token.text;
			Next(false);
		}
		else if (Token.type == StyleTokenType::Colon)
		{
			Next(false);
			if (Token.type == StyleTokenType::Identifier)
			{
				if (!selector.state.empty())
					return false;
				selector.state = Token.text;
			}
			// Anything else after the ":" is passed over.
			Next(false);
		}
		else if (Token.type == StyleTokenType::Whitespace)
		{
			// Whitespace ends a selector, which is why its parts are read with whitespace kept. In
			// "a .dark {" the selector is "a", and the "." left over makes ParseRule skip the
			// rule.
			Next(true);
			return true;
		}
		else
		{
			return true;
		}
	}
}

void StylesheetParser::ParseRule()
{
	StyleRule rule;
	StyleSelector selector;
	if (!ParseSelector(selector))
	{
		SkipRule();
		return;
	}
	rule.selectors.push_back(selector);
	while (Token.IsDelimiter(','))
	{
		Next(true);
		if (!ParseSelector(selector))
		{
			SkipRule();
			return;
		}
		rule.selectors.push_back(selector);
	}
	if (Token.type != StyleTokenType::OpenBrace)
	{
		SkipRule();
		return;
	}

	// Set when reading a declaration stopped on the rule's own "}", as in "a { b: c }". Advancing
	// then would lose the brace and run into the next rule.
	bool atCloseBrace = false;
	while (true)
	{
		if (!atCloseBrace)
			Next(true);
		atCloseBrace = false;

		if (Token.type == StyleTokenType::CloseBrace)
		{
			Rules.push_back(std::move(rule));
			return;
		}
		if (Token.type == StyleTokenType::EndOfText)
		{
			// The unfinished rule is discarded along with the declarations already read.
			UnterminatedRules++;
			return;
		}

		std::string name;
		bool named = false;
		if (Token.type == StyleTokenType::Identifier)
		{
			name = Token.text;
			named = true;
		}
		else if (Token.IsDelimiter('-'))
		{
			Next(true);
			if (Token.type == StyleTokenType::Identifier)
			{
				name = "-" + Token.text;
				named = true;
			}
		}

		bool important = false;
		if (named)
		{
			Next(true);
			if (Token.type == StyleTokenType::Colon)
			{
				Next(true);
				StyleDeclaration declaration;
				declaration.name = std::move(name);
				declaration.value = Tokenizer.ReadDeclarationValue(Token, declaration.important);
				rule.declarations.push_back(std::move(declaration));
			}
			else
			{
				// The value is read only to move past it; its tokens are discarded.
				Tokenizer.ReadDeclarationValue(Token, important);
				DroppedDeclarations++;
			}
		}
		else
		{
			Tokenizer.ReadDeclarationValue(Token, important);
			DroppedDeclarations++;
		}
		atCloseBrace = Token.type == StyleTokenType::CloseBrace;
	}
}

void StylesheetParser::OrderSelectors()
{
	for (size_t r = 0; r < Rules.size(); r++)
	{
		for (const StyleSelector& selector : Rules[r].selectors)
		{
			uint64_t empty = (selector.themeClass.empty() ? 1 : 0) + (selector.state.empty() ? 1 : 0);
			uint64_t named = selector.styleClass == "*" ? 0 : 1;
			OrderedStyleSelector entry;
			// Smaller keys come first. In rule 2, "a:hover" has one empty part and a name, giving
			// 0x200000101, while "*.dark:hover" gives 0x200000000 and precedes it.
			entry.sortKey = ((uint64_t)r << 32) | (empty << 8) | named;
			entry.selector = selector;
			entry.rule = r;
			Ordered.push_back(std::move(entry));
		}
	}
	// A stable sort keeps selectors with equal keys in the order they were written.
	std::stable_sort(Ordered.begin(), Ordered.end(), [](const OrderedStyleSelector& a, const OrderedStyleSelector& b) { return a.sortKey < b.sortKey; });
}
