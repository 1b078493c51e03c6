// A key press in a line edit holding 1,000 characters, on the in-memory
// display backend with a system font: typing and erasing at the end (the
// field scrolled to its right end), in the middle, and moving the caret.

#include "widgets/controls/lineedit.h"
#include "widgets/core/stylesheettheme.h"
#include "widgets/core/truetypefontsource.h"
#include "widgets/core/widget.h"

#include "memorybackend.h"

#include "benchcheck.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	// One window with a 300-unit line edit that has focus and the text.
	struct Field
	{
		Field()
		{
			DisplayBackend::Set(std::make_unique<widgettest::MemoryBackend>());
			WidgetTheme::SetTheme(std::make_unique<StylesheetTheme>("widget { font-family: \"system\"; font-size: 13; } lineedit { noncontent-left: 5; noncontent-right: 5; }", "light"));
			InstallTrueTypeFontSource();
			Window = std::make_unique<Widget>(nullptr, WidgetType::Window);
			Window->SetFrameGeometry(0, 0, 400, 100);
			Edit = new LineEdit(Window.get());
			Edit->SetFrameGeometry(10, 10, 300, 26);
			Edit->SetFocus();
			std::string text;
			while (text.size() < 1000)
				text += "word" + std::to_string(text.size()) + " ";
			text.resize(1000);
			Edit->SetText(text);
		}
		~Field()
		{
			Window.reset();
			CanvasFontSource::Set(nullptr);
			WidgetTheme::SetTheme(nullptr);
			DisplayBackend::Set(nullptr);
		}

		void PlaceCaret(int position)
		{
			Window->OnWindowKeyDown(InputKey::Home);
			for (int i = 0; i < position; i++)
				Window->OnWindowKeyDown(InputKey::Right);
		}

		std::unique_ptr<Widget> Window;
		LineEdit* Edit = nullptr;
	};

	// Typing one character and erasing it again, so the text stays as long.
	void TypeAndErase(benchmark::State& state, int caret)
	{
		Field field;
		field.PlaceCaret(caret);
		for (auto _ : state)
		{
			field.Window->OnWindowKeyDown(InputKey::X);
			field.Window->OnWindowKeyChar("x");
			field.Window->OnWindowKeyDown(InputKey::Backspace);
		}
		if (field.Edit->GetText().size() != 1000)
			state.SkipWithError("the text changed its length");
		state.SetItemsProcessed(state.iterations() * 2);
	}

	void BM_LineEditTypeAtEnd(benchmark::State& state)
	{
		TypeAndErase(state, 1000);
		qebench::Work(state, "keys", double(state.iterations()));
	}
	BENCHMARK(BM_LineEditTypeAtEnd);

	void BM_LineEditTypeInMiddle(benchmark::State& state)
	{
		TypeAndErase(state, 500);
		qebench::Work(state, "keys", double(state.iterations()));
	}
	BENCHMARK(BM_LineEditTypeInMiddle);

	void BM_LineEditMoveCaret(benchmark::State& state)
	{
		Field field;
		field.PlaceCaret(500);
		for (auto _ : state)
		{
			field.Window->OnWindowKeyDown(InputKey::Left);
			field.Window->OnWindowKeyDown(InputKey::Right);
		}
		state.SetItemsProcessed(state.iterations() * 2);
	}
	BENCHMARK(BM_LineEditMoveCaret);
}
