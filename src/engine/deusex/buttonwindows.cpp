// Buttons, toggles and check boxes: the press with the mouse, activation up
// the owner chain, the toggle state and the drawing of each.

#include "deusex/graphicscontext.h"
#include "deusex/windows.h"

#include "package/sounds.h"
#include "package/textures.h"

#include <algorithm>

void UButtonWindow::InitWindow()
{
	// Set before the base initialisation, so that code already finds the button selectable.
	bIsSelectable() = true;
	UTextWindow::InitWindow();
}

void UButtonWindow::MouseMoved(float x, float y)
{
	if (bMousePressed())
	{
		// While the mouse is held, the pressed look follows the pointer: dragging out releases it,
		// dragging back in presses it again. bMousePressed stays set throughout, and the base
		// class does not see these moves.
		bButtonPressed() = IsPointInWindow(x, y);
		return;
	}
	UTextWindow::MouseMoved(x, y);
}

bool UButtonWindow::MouseButtonPressed(float x, float y, uint8_t key, int32_t count)
{
	// Focus is taken even when the base class then handles the press itself; in that case no press
	// begins and the mouse is not grabbed.
	SetFocusWindow(this);
	if (UTextWindow::MouseButtonPressed(x, y, key, count))
		return true;
	bMousePressed() = true;
	bButtonPressed() = true;
	GrabMouse();
	return true;
}

bool UButtonWindow::MouseButtonReleased(float x, float y, uint8_t key, int32_t count)
{
	if (!bMousePressed())
		return UTextWindow::MouseButtonReleased(x, y, key, count);
	// The grab and both flags are undone before activation, so whatever ButtonActivated runs finds
	// the button at rest. A release outside the window ends the press without activating, but
	// still counts as handled.
	UngrabMouse();
	bMousePressed() = false;
	bButtonPressed() = false;
	if (IsPointInWindow(x, y))
		ActivateButton(key);
	return true;
}

void UButtonWindow::MouseEnteredWindow()
{
	UTextWindow::MouseEnteredWindow();
	// Hovering gives focus, so an enabled button under the pointer takes its focused look.
	SetFocusWindow(this);
}

// Each state owns a pair of indices, the second for pressed: 0 and 1 normal, 2 and 3 focused, 4
// and 5 insensitive. Insensitive is tested first, so a disabled button that has focus and is
// pressed gives 5, not 3.
int UButtonWindow::StateLookIndex()
{
	const bool pressed = bButtonPressed();
	if (!bIsSensitive())
		return pressed ? 5 : 4;
	if (GetFocusWindow() == this)
		return pressed ? 3 : 2;
	return pressed ? 1 : 0;
}

void UButtonWindow::DrawWindow(UObject* gc)
{
	UGC* context = UObject::TryCast<UGC>(gc);
	if (context)
	{
		const ButtonStateLook& look = StateLooks[StateLookIndex()];
		// A state without its own texture borrows the normal one but keeps its own tint and text
		// colour. With neither texture, only the label is drawn.
		UTexture* texture = look.Texture ? look.Texture : StateLooks[0].Texture;
		const float width = Width();
		const float height = Height();
		if (texture)
		{
			context->SetStyle(backgroundStyle());
			context->SetTileColor(look.Tint);
			context->DrawStretchedTexture(0.0f, 0.0f, width, height, 0.0f, 0.0f, width, height, texture);
		}
		// The margin is taken off on both sides: a width of 100 with a margin of 4 leaves 92. If
		// nothing remains, the text is skipped.
		const float w = width - 2.0f * hMargin();
		const float h = height - 2.0f * vMargin();
		if (normalFont() && w > 0.0f && h > 0.0f)
		{
			context->SetTextColor(look.TextColor);
			context->SetAlignments(HAlign(), VAlign());
			context->DrawText(hMargin(), vMargin(), w, h, Text());
		}
	}
	UWindow::DrawWindow(gc);
}

void UButtonWindow::ActivateButton(uint8_t /*key*/)
{
	// The button itself is asked first, then each parent in turn. The first window that returns
	// true ends the walk; if none does, the activation has no further effect.
	for (UWindow* window = this; window; window = window->GetParent())
	{
		if (window->ButtonActivated(this))
			return;
	}
}

void UButtonWindow::SetActivateDelay(std::optional<float> delay)
{
	if (delay)
		activateDelay() = *delay;
}

void UButtonWindow::SetButtonTextures(const std::optional<UObject*> (&textures)[6])
{
	// Index i is the state numbered by StateLookIndex; an absent entry keeps the look it had.
	for (int i = 0; i < 6; i++)
	{
		if (textures[i])
			StateLooks[i].Texture = UObject::Cast<UTexture>(*textures[i]);
	}
}

void UButtonWindow::SetButtonColors(const std::optional<Color> (&colors)[6])
{
	for (int i = 0; i < 6; i++)
	{
		if (colors[i])
			StateLooks[i].Tint = *colors[i];
	}
}

void UButtonWindow::SetTextColors(const std::optional<Color> (&colors)[6])
{
	for (int i = 0; i < 6; i++)
	{
		if (colors[i])
			StateLooks[i].TextColor = *colors[i];
	}
}

void UButtonWindow::EnableAutoRepeat(std::optional<bool> enable, std::optional<float> delay, std::optional<float> rate)
{
	if (enable)
		bAutoRepeat() = *enable;
	if (delay)
		initialDelay() = *delay;
	if (rate)
		repeatRate() = *rate;
	// Restarted even when no argument was given, so repeated calls keep setting the time back to
	// zero.
	repeatTime() = 0.0f;
}

void UButtonWindow::SetButtonSounds(std::optional<UObject*> press, std::optional<UObject*> click)
{
	if (press)
		pressSound() = UObject::Cast<USound>(*press);
	if (click)
		clickSound() = UObject::Cast<USound>(*click);
}

void UToggleWindow::SetToggle(bool state)
{
	// Setting the current state again announces nothing. A real change is stored before it is
	// announced, so ToggleChanged handlers read the new state, and a handler that sets the same
	// value again stops here instead of recursing.
	if (state == ToggleState)
		return;
	ToggleState = state;
	AnnounceToggle(state);
}

void UToggleWindow::AnnounceToggle(bool state)
{
	// The same walk as for activation: from this window up through its parents until one returns
	// true.
	for (UWindow* window = this; window; window = window->GetParent())
	{
		if (window->ToggleChanged(this, state))
			return;
	}
}

void UToggleWindow::SetToggleSounds(std::optional<UObject*> enable, std::optional<UObject*> disable)
{
	if (enable)
		enableSound() = UObject::Cast<USound>(*enable);
	if (disable)
		disableSound() = UObject::Cast<USound>(*disable);
}

// Replaces the button's press handling altogether: no grab and no pressed flags, only focus. The
// toggle waits for the release.
bool UCheckboxWindow::MouseButtonPressed(float /*x*/, float /*y*/, uint8_t /*key*/, int32_t /*count*/)
{
	SetFocusWindow(this);
	return true;
}

bool UCheckboxWindow::MouseButtonReleased(float /*x*/, float /*y*/, uint8_t /*key*/, int32_t /*count*/)
{
	// Announced twice, by the change and by the check box, as the game's
	// own check boxes do.
	SetToggle(!ToggleState);
	AnnounceToggle(ToggleState);
	return true;
}

UTexture* UCheckboxWindow::BoxTexture()
{
	return UObject::TryCast<UTexture>(ToggleState ? toggleOn() : toggleOff());
}

void UCheckboxWindow::DrawWindow(UObject* gc)
{
	UWindow::DrawWindow(gc);
	UGC* context = UObject::TryCast<UGC>(gc);
	if (!context)
		return;
	const float w = Width() - 2.0f * hMargin();
	const float h = Height() - 2.0f * vMargin();
	if (w <= 0.0f || h <= 0.0f)
		return;
	UTexture* box = BoxTexture();
	// Without a box texture for the current state, or without a font, neither box nor label is
	// drawn.
	if (!box || !normalFont())
		return;
	float x = hMargin();
	if (bRightSide())
	{
		float textWidth = 0.0f;
		float textHeight = 0.0f;
		// The huge width leaves the label room to be measured unwrapped. With a text width of 60,
		// a margin of 2 and a spacing of 6, the box lands at x = 68.
		context->GetTextExtent(100000.0f, textWidth, textHeight, Text());
		context->SetAlignments(HAlign(), VAlign());
		context->DrawText(hMargin(), vMargin(), w, h, Text());
		x = textWidth + hMargin() + checkboxSpacing();
	}
	else
	{
		const float boxWidth = float(box->USize());
		// With the box on the left, an inner width of 100, a box of 16 and a margin of 2 leave 82
		// for the text. If nothing is left, the label is dropped but the box is still drawn.
		const float textWidth = w - boxWidth - hMargin();
		if (textWidth > 0.0f)
		{
			context->SetAlignments(HAlign(), VAlign());
			context->DrawText(boxWidth + hMargin(), vMargin(), textWidth, h, Text());
		}
	}
	context->SetStyle(checkboxStyle());
	context->SetTileColor(checkboxColor());
	context->DrawIcon(x, vMargin() + 1.0f, box);
}

void UCheckboxWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	float w = 0.0f;
	float h = 0.0f;
	MeasureText(Text(), widthGiven, *width, w, h);
	if (UTexture* box = BoxTexture())
	{
		// Text 60, box 16 and spacing 6 make 82, and two margins of 2 bring the width to 86. The
		// height is that of the taller of text and box.
		w += float(box->USize()) + checkboxSpacing();
		h = std::max(h, float(box->VSize()));
	}
	// A dimension fixed by the parent is left untouched; the base class runs last and receives the
	// computed values.
	if (!widthGiven)
		*width = w + 2.0f * hMargin();
	if (!heightGiven)
		*height = h + 2.0f * vMargin();
	UWindow::ParentRequestedPreferredSize(widthGiven, width, heightGiven, height);
}

void UCheckboxWindow::SetCheckboxTextures(std::optional<UObject*> off, std::optional<UObject*> on, std::optional<float> width, std::optional<float> height)
{
	if (off)
		toggleOff() = UObject::Cast<UTexture>(*off);
	if (on)
		toggleOn() = UObject::Cast<UTexture>(*on);
	if (width)
		textureWidth() = *width;
	if (height)
		textureHeight() = *height;
}
