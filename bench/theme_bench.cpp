// The theme: the project's stylesheet tokenized, parsed and built into a
// theme (bytes a second), and the property lookups a widget makes while it
// paints.
#include "widgets/core/stylesheetparser.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/stylesheettokenizer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace
{
	const std::string& ProjectTheme()
	{
		static const std::string text = []
		{
			std::ifstream file(QE_THEME_CSS, std::ios::binary);
			if (!file)
				throw std::runtime_error(std::string("Could not open ") + QE_THEME_CSS);
			std::stringstream contents;
			contents << file.rdbuf();
			// The theme's pictures are named by their paths under the
			// toolkit's folder; the default loader reads them from here on.
			std::filesystem::current_path(std::filesystem::path(QE_THEME_CSS).parent_path().parent_path());
			return contents.str();
		}();
		return text;
	}

	void BM_TokenizeProjectTheme(benchmark::State& state)
	{
		const std::string& text = ProjectTheme();
		for (auto _ : state)
		{
			StylesheetTokenizer tokenizer(text);
			StyleToken token;
			int count = 0;
			do
			{
				tokenizer.NextToken(token, false, true);
				count++;
			} while (token.type != StyleTokenType::EndOfText);
			benchmark::DoNotOptimize(count);
		}
		state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
	}
	BENCHMARK(BM_TokenizeProjectTheme);

	void BM_ParseProjectTheme(benchmark::State& state)
	{
		const std::string& text = ProjectTheme();
		for (auto _ : state)
		{
			StylesheetParser parser(text);
			benchmark::DoNotOptimize(parser.GetOrderedSelectors().data());
		}
		state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
	}
	BENCHMARK(BM_ParseProjectTheme);

	void BM_BuildProjectTheme(benchmark::State& state)
	{
		const std::string& text = ProjectTheme();
		for (auto _ : state)
		{
			StylesheetTheme theme(text, "dark");
			benchmark::DoNotOptimize(theme.GetStyles().size());
		}
		state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
	}
	BENCHMARK(BM_BuildProjectTheme);

	// The reads of one push button's paint in the hover state: most fall
	// back to the empty state or to the "widget" style.
	void BM_StyleLookups(benchmark::State& state)
	{
		StylesheetTheme theme(ProjectTheme(), "dark");
		WidgetStyle* style = theme.GetStyle("pushbutton");
		const std::string hover = "hover";
		const std::string names[] = { "background-color", "border-left-color", "border-top-color", "border-right-color", "border-bottom-color",
			"border-image-source", "color", "noncontent-left", "noncontent-top", "noncontent-right", "noncontent-bottom", "font-family" };
		for (auto _ : state)
		{
			for (const std::string& name : names)
				benchmark::DoNotOptimize(style->FindProperty(hover, name));
		}
		state.SetItemsProcessed(state.iterations() * (int64_t)std::size(names));
	}
	BENCHMARK(BM_StyleLookups);
}
