/*
 * Turns stylesheet text into widget styles for one named theme. The constructor walks the parser's
 * ordered selectors once: selectors of other themes are passed by, universal rules fill a table of
 * custom properties, and the declarations of the remaining rules are expanded, classified and
 * stored in the style of their class. The table grows during that same walk, so a var() reference
 * sees only what earlier selectors in the order have defined.
 */
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/resourceloader.h"
#include "widgets/core/stylesheetcolor.h"
#include "widgets/core/stylesheetparser.h"

#include <optional>
#include <unordered_map>
#include <vector>

namespace
{
	using CustomProperties = std::unordered_map<std::string, std::vector<StyleToken>>;

	bool IsCustomProperty(const std::string& name)
	{
		return name.size() >= 3 && name[0] == '-' && name[1] == '-';
	}

	// Substitutes var(--name) references. A reference written any other way
	// empties the whole value; an undefined name contributes nothing.
	std::vector<StyleToken> ExpandCustomProperties(const std::vector<StyleToken>& value, const CustomProperties& custom)
	{
		std::vector<StyleToken> result;
		for (size_t i = 0; i < value.size(); i++)
		{
			const StyleToken& token = value[i];
			if (token.type != StyleTokenType::Function || token.text != "var")
			{
				result.push_back(token);
				continue;
			}
			if (i + 3 >= value.size())
				return {};
			if (!value[i + 1].IsDelimiter('-') || value[i + 2].type != StyleTokenType::Identifier || value[i + 3].type != StyleTokenType::CloseParen)
				return {};
			// The tokenizer splits var(--accent) into the function "var", a "-" delimiter, the
			// identifier "-accent" and ")". One dash put back in front of the identifier gives the
			// stored key "--accent". The stored tokens go in as they are, so a var() inside a
			// definition is not expanded again.
			auto it = custom.find("-" + value[i + 2].text);
			if (it != custom.end())
				result.insert(result.end(), it->second.begin(), it->second.end());
			i += 3;
		}
		return result;
	}

	std::optional<StyleValue> ClassifyValue(const std::vector<StyleToken>& value)
	{
		if (value.empty())
			return std::nullopt;
		const StyleToken& first = value[0];
		if (first.type == StyleTokenType::Identifier && (first.text == "true" || first.text == "false"))
			return StyleValue(first.text == "true");
		if (first.type == StyleTokenType::Number)
			return StyleValue(StyleNumberValue(first.text));
		// The tokenizer gives numbers no sign, so -3 arrives as a "-" delimiter and the number 3.
		if (value.size() == 2 && first.IsDelimiter('-') && value[1].type == StyleTokenType::Number)
			return StyleValue(-StyleNumberValue(value[1].text));
		if (first.type == StyleTokenType::String)
			return StyleValue(first.text);
		if (first.type == StyleTokenType::Url)
			return StyleValue(Image::LoadResource(first.text, 1.0));
		size_t index = 0;
		Colorf color;
		if (ParseStyleColor(value, index, color))
			return StyleValue(color);
		return std::nullopt;
	}
}

StylesheetTheme::StylesheetTheme(const std::string& text, const std::string& themeName)
{
	StylesheetParser parser(text);
	WidgetStyle* widgetStyle = RegisterStyle(std::make_unique<BasicWidgetStyle>(nullptr), "widget");

	CustomProperties custom;
	for (const OrderedStyleSelector& entry : parser.GetOrderedSelectors())
	{
		const StyleSelector& selector = entry.selector;
		if (!selector.themeClass.empty() && selector.themeClass != themeName)
			continue;
		const StyleRule& rule = parser.GetRules()[entry.rule];

		if (selector.styleClass == "*")
		{
			for (const StyleDeclaration& declaration : rule.declarations)
			{
				if (IsCustomProperty(declaration.name))
					custom[declaration.name] = declaration.value;
			}
			continue;
		}

		// Selectors that name the same class share one style. A class seen for the first time gets
		// a new style with the "widget" style as its parent, which is why that one is registered
		// before the loop.
		WidgetStyle* style = FindStyle(selector.styleClass);
		if (!style)
			style = RegisterStyle(std::make_unique<BasicWidgetStyle>(widgetStyle), selector.styleClass);

		for (const StyleDeclaration& declaration : rule.declarations)
		{
			// Outside universal rules a custom property is passed over without being counted as
			// ignored.
			if (IsCustomProperty(declaration.name))
				continue;
			std::optional<StyleValue> value = ClassifyValue(ExpandCustomProperties(declaration.value, custom));
			if (value)
				style->SetValue(selector.state, declaration.name, std::move(*value));
			else
				IgnoredDeclarations++;
		}
	}
}

std::unique_ptr<StylesheetTheme> StylesheetTheme::LoadResource(const std::string& filename, const std::string& themeName)
{
	std::vector<uint8_t> bytes = ResourceLoader::Get()->ReadAllBytes(filename);
	return std::make_unique<StylesheetTheme>(std::string(bytes.begin(), bytes.end()), themeName);
}
