// The computer window: a terminal that prints into one text buffer and
// draws it word-wrapped in its font.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"

#include "core/logger.h"
#include "package/textures.h"

void UComputerWindow::DrawWindow(UObject* gc)
{
	UGC* context = UObject::TryCast<UGC>(gc);
	UObject* font = textFont();
	// Without a UGC, a font or a positive area the text is skipped, but the base class still gets
	// its draw call below.
	if (context && font && Width() > 0.0f && Height() > 0.0f)
	{
		context->SetFonts(font, font);
		context->bWordWrap() = true;
		context->DrawText(0.0f, 0.0f, Width(), Height(), Text);
	}
	UWindow::DrawWindow(gc);
}

void UComputerWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	if (UFont* font = UObject::TryCast<UFont>(textFont()))
	{
		// The glyph 'X' stands for every character cell: at 8 by 12, a window of 80 columns and 25
		// rows asks for 640 by 300. A dimension the parent has given is left as it is.
		const FontGlyph cell = font->GetGlyph('X');
		if (!widthGiven)
			*width = float(cell.USize) * float(textCols());
		if (!heightGiven)
			*height = float(cell.VSize) * float(textRows());
	}
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

void UComputerWindow::Print(const std::string& text, std::optional<bool> newLine)
{
	// Pieces join without a separator unless newLine is true: "ab" and then "cd" leave "abcd" at
	// the end of the buffer.
	Text += text;
	if (newLine.value_or(false))
		Text += '\n';
}

void UComputerWindow::SetTextSize(int32_t cols, int32_t rows)
{
	textCols() = cols;
	textRows() = rows;
}

void UComputerWindow::SetTextFont(UObject* font)
{
	textFont() = UObject::Cast<UFont>(font);
}

void UComputerWindow::LogUnprovided(const char* name)
{
	LogUnimplemented(std::string("ComputerWindow.") + name);
}

bool UComputerWindow::IsBufferFlushed()
{
	// The answer is fixed and does not depend on what Text holds.
	LogUnprovided("IsBufferFlushed");
	return false;
}

bool UComputerWindow::IsPaused()
{
	LogUnprovided("IsPaused");
	return false;
}

float UComputerWindow::GetThrottle()
{
	LogUnprovided("GetThrottle");
	return 0.0f;
}
