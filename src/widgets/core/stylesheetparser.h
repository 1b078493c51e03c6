#pragma once

#include "widgets/core/stylesheettokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

// The rules of a stylesheet. A selector names a style class (or "*" for the
// universal selector that defines custom properties), at most one theme class
// (".dark") and at most one state (":hover"), in either order. Malformed
// rules, selectors and declarations are skipped; parsing never fails.

struct StyleSelector
{
	std::string styleClass; // "*" for the universal selector
	std::string themeClass; // may be empty
	std::string state; // may be empty
};

struct StyleDeclaration
{
	std::string name;
	std::vector<StyleToken> value;
	bool important = false;
};

struct StyleRule
{
	std::vector<StyleSelector> selectors;
	std::vector<StyleDeclaration> declarations;
};

// One selector in the order the theme applies them: by rule in source
// order; within a rule, selectors with both a theme class and a state first,
// then those with one, then those with none, universal before named.
struct OrderedStyleSelector
{
	uint64_t sortKey = 0; // rule << 32 | empty parts << 8 | named
	StyleSelector selector;
	size_t rule = 0; // index into the parser's rules
};

class StylesheetParser
{
public:
	explicit StylesheetParser(std::string text);

	const std::vector<StyleRule>& GetRules() const { return Rules; }
	const std::vector<OrderedStyleSelector>& GetOrderedSelectors() const { return Ordered; }

	// What was passed over: rules whose selectors or block did not parse,
	// rules cut off by the end of the text, at-rules, and declarations
	// without a name or a ":".
	int GetSkippedRules() const { return SkippedRules; }
	int GetUnterminatedRules() const { return UnterminatedRules; }
	int GetSkippedAtRules() const { return SkippedAtRules; }
	int GetDroppedDeclarations() const { return DroppedDeclarations; }

private:
	void Next(bool skipWhitespace) { Tokenizer.NextToken(Token, skipWhitespace, true); }
	void ParseRule();
	bool ParseSelector(StyleSelector& selector);
	void SkipRule();
	void SkipAtRule();
	void OrderSelectors();

	StylesheetTokenizer Tokenizer;
	StyleToken Token;
	std::vector<StyleRule> Rules;
	std::vector<OrderedStyleSelector> Ordered;
	int SkippedRules = 0;
	int UnterminatedRules = 0;
	int SkippedAtRules = 0;
	int DroppedDeclarations = 0;
};
