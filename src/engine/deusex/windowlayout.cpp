/*
 * Works out window units from the viewport size and lays out the window tree in them. Setters
 * store the wanted sizes, margins and alignments; ApplyAlignment then goes down the tree and for
 * each visible window settles its size, computes its offset under the parent, tells the script,
 * sizes the children and descends into them. Preferred sizes come from hardcoded values, the
 * background bitmap or the script's answer. The order is top down because a window's offset and
 * full alignment are computed from its parent's size.
 */
#include "deusex/windows.h"

#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "package/textures.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>

WindowUnits WindowUnitsFor(int32_t width, int32_t height)
{
	WindowUnits units;
	// At 1920 by 1080 the ratio 1.8 rounds to scale 2, so the height is 540 units, the 4:3 width
	// 720 and the wide width 960. A viewport under 600 high keeps scale 1.
	units.Scale = std::max(1.0f, std::round(float(height) / 600.0f));
	units.VirtualHeight = std::ceil(float(height) / units.Scale);
	units.VirtualWidth = std::round(units.VirtualHeight * 4.0f / 3.0f);
	units.WideVirtualWidth = std::min(units.VirtualHeight * 1.7777778f, std::ceil(float(width) / units.Scale));
	return units;
}

WindowUnits CurrentWindowUnits()
{
	RenderHost& host = RenderHost::Get();
	return WindowUnitsFor(host.ViewportWidth(), host.ViewportHeight());
}

float GetWindowScale()
{
	return CurrentWindowUnits().Scale;
}

namespace
{
	// The depth of the layout pass: a window that is its own descendant
	// would recurse without end; no real tree is nearly this deep.
	constexpr int MaxLayoutDepth = 2000;
	int CurrentLayoutDepth = 0;

	struct LayoutDepth
	{
		LayoutDepth()
		{
			if (CurrentLayoutDepth >= MaxLayoutDepth) [[unlikely]]
				RaiseScriptError("The window links form a cycle");
			// Raised only after the test: the destructor does not run when a constructor throws,
			// so the count would otherwise stay one too high.
			CurrentLayoutDepth++;
		}
		~LayoutDepth() { CurrentLayoutDepth--; }
		LayoutDepth(const LayoutDepth&) = delete;
		LayoutDepth& operator=(const LayoutDepth&) = delete;
	};

	bool IsEngineRoot(UWindow* window)
	{
		return window && window == RenderHost::Get().RootWindow();
	}

	// The width that full alignment fills under the parent: the wide area
	// under the engine's root, the parent's width elsewhere.
	float FullWidthUnder(UWindow* parent)
	{
		return IsEngineRoot(parent) ? CurrentWindowUnits().WideVirtualWidth : parent->Width();
	}

	// position moves right or down except under 2, where it counts back from the far edge: parent
	// 720, size 100, position 10 and margin1 20 give 590.
	float Aligned(uint8_t align, float parentSize, float size, float position, float margin0, float margin1)
	{
		switch (align)
		{
		case 0:
			return margin0 + position;
		case 1:
			return (parentSize - size) * 0.5f + position;
		case 2:
			return parentSize - margin1 - size - position;
		case 3:
			return margin0;
		default:
			return 0.0f;
		}
	}

	void BackgroundSize(UWindow* window, float* width, float* height)
	{
		UBitmap* background = UObject::TryCast<UBitmap>(window->Background());
		if (!background)
			return;
		if (width)
			*width = float(background->USize());
		if (height)
			*height = float(background->VSize());
	}
}

void UWindow::ApplyAlignment()
{
	// A hidden window is skipped with its whole subtree, and its pending reconfigure and ready
	// flags wait until it is shown.
	if (!bIsVisible())
		return;
	LayoutDepth depth;

	if (UWindow* parent = GetParent())
	{
		float pw = parent->Width();
		float ph = parent->Height();
		if (winHAlign() == 3 || winVAlign() == 3)
		{
			float x = X();
			float y = Y();
			float width = Width();
			float height = Height();
			if (winHAlign() == 3)
			{
				// Margins wider than the parent give 0, not a negative size. margin0 is left out
				// of x because Aligned adds it.
				width = std::max(0.0f, FullWidthUnder(parent) - hMargin0() - hMargin1());
				x = 0.0f;
			}
			if (winVAlign() == 3)
			{
				height = std::max(0.0f, ph - vMargin0() - vMargin1());
				y = 0.0f;
			}
			X() = x;
			Y() = y;
			// Only a real change raises the flag; otherwise ConfigurationChanged would be sent on
			// every pass.
			if (width != Width() || height != Height())
			{
				Width() = width;
				Height() = height;
				bNeedsReconfigure() = true;
			}
		}
		float shift = 0.0f;
		// The root is 4:3 and centred, so children that align to the wide area need shifting left.
		// With wide 960 and root 720, extra is 240 and shift -120, which cancels the root's own
		// offset of 120 at 1920 by 1080.
		if (IsEngineRoot(parent))
		{
			float extra = std::max(0.0f, CurrentWindowUnits().WideVirtualWidth - pw);
			pw += extra;
			shift = -std::round(extra * 0.5f);
		}
		AlignOffsetX = Aligned(winHAlign(), pw, Width(), X(), hMargin0(), hMargin1()) + shift;
		AlignOffsetY = Aligned(winVAlign(), ph, Height(), Y(), vMargin0(), vMargin1());
	}
	else
	{
		WindowUnits units = CurrentWindowUnits();
		float height = units.VirtualHeight;
		float width = std::round(height * 4.0f / 3.0f);
		if (Width() != width || Height() != height)
			ConfigureChild(0.0f, 0.0f, width, height);
		float pixels = float(RenderHost::Get().ViewportWidth());
		AlignOffsetX = std::round((pixels - units.Scale * width) * 0.5f) / units.Scale;
		AlignOffsetY = 0.0f;
	}

	bool reconfigured = bNeedsReconfigure();
	if (reconfigured)
	{
		// Cleared before the event, so a reconfigure the handler asks for stays set for the next
		// pass. The event precedes the sizing loop because children it places with ConfigureChild
		// are then bConfigured and skipped.
		bNeedsReconfigure() = false;
		ConfigurationChanged();
	}

	WindowWalk sizing;
	for (UWindow* child = UObject::TryCast<UWindow>(firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
	{
		sizing.Step();
		if (!(reconfigured || child->WindowReadyPending) || child->bConfigured())
			continue;
		float width = child->hardcodedWidth();
		float height = child->hardcodedHeight();
		if (!child->WidthHardcoded && !child->HeightHardcoded)
			child->QueryPreferredSize(width, height);
		else if (child->WidthHardcoded)
			height = child->QueryPreferredHeight(width);
		else
			width = child->QueryPreferredWidth(height);
		child->Width() = width;
		child->Height() = height;
		child->bNeedsReconfigure() = true;
	}

	WindowWalk children;
	for (UWindow* child = UObject::TryCast<UWindow>(firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
	{
		children.Step();
		child->ApplyAlignment();
	}

	// By now the subtree has been laid out, so visible children send their WindowReady before this
	// window does.
	if (WindowReadyPending)
	{
		WindowReadyPending = false;
		WindowReady();
	}
}

void UWindow::ConfigureChild(float x, float y, float width, float height)
{
	if (WidthHardcoded)
		width = hardcodedWidth();
	if (HeightHardcoded)
		height = hardcodedHeight();
	if (UWindow* parent = GetParent())
	{
		// Full alignment comes last and wins over both the hardcoded size and the arguments.
		if (winHAlign() == 3)
		{
			width = std::max(0.0f, FullWidthUnder(parent) - hMargin0() - hMargin1());
			x = 0.0f;
		}
		if (winVAlign() == 3)
		{
			height = std::max(0.0f, parent->Height() - vMargin0() - vMargin1());
			y = 0.0f;
		}
		// A centred window would be placed at the centre plus x; under 0 the given position counts
		// from the margin.
		if (winHAlign() == 1)
			winHAlign() = 0;
		if (winVAlign() == 1)
			winVAlign() = 0;
	}
	X() = x;
	Y() = y;
	bConfigured() = true;
	Width() = width;
	Height() = height;
	bNeedsReconfigure() = true;
}

void UWindow::SetConfiguration(float x, float y, float width, float height)
{
	X() = x;
	Y() = y;
	hardcodedWidth() = width;
	hardcodedHeight() = height;
	WidthHardcoded = true;
	HeightHardcoded = true;
	bNeedsReconfigure() = true;
}

void UWindow::SetPos(float x, float y)
{
	// No flag is needed: ApplyAlignment reads the position on each pass.
	X() = x;
	Y() = y;
}

void UWindow::SetSize(float width, float height)
{
	hardcodedWidth() = width;
	hardcodedHeight() = height;
	WidthHardcoded = true;
	HeightHardcoded = true;
	bNeedsReconfigure() = true;
}

void UWindow::SetWidth(float width)
{
	hardcodedWidth() = width;
	WidthHardcoded = true;
	bNeedsReconfigure() = true;
}

void UWindow::SetHeight(float height)
{
	hardcodedHeight() = height;
	HeightHardcoded = true;
	bNeedsReconfigure() = true;
}

void UWindow::ResetSize()
{
	WidthHardcoded = false;
	HeightHardcoded = false;
	bNeedsReconfigure() = true;
}

void UWindow::ResetWidth()
{
	WidthHardcoded = false;
	bNeedsReconfigure() = true;
}

void UWindow::ResetHeight()
{
	HeightHardcoded = false;
	bNeedsReconfigure() = true;
}

void UWindow::ResizeChild()
{
	bNeedsReconfigure() = true;
}

void UWindow::SetWindowAlignments(uint8_t hAlign, uint8_t vAlign, std::optional<float> h0, std::optional<float> v0, std::optional<float> h1, std::optional<float> v1)
{
	winHAlign() = hAlign;
	winVAlign() = vAlign;
	if (h0)
		hMargin0() = *h0;
	if (v0)
		vMargin0() = *v0;
	// A single margin serves both sides: h0 of 10 alone sets both to 10, while h1 alone leaves
	// hMargin0 as it was.
	if (h1)
		hMargin1() = *h1;
	else if (h0)
		hMargin1() = *h0;
	if (v1)
		vMargin1() = *v1;
	else if (v0)
		vMargin1() = *v0;
}

void UWindow::QueryPreferredSize(float& width, float& height)
{
	if (!(WidthHardcoded && HeightHardcoded))
	{
		// The bitmap size is only a starting value that the script may replace, and a hardcoded
		// side then overrides both.
		BackgroundSize(this, &width, &height);
		ParentRequestedPreferredSize(false, &width, false, &height);
	}
	if (WidthHardcoded)
		width = hardcodedWidth();
	if (HeightHardcoded)
		height = hardcodedHeight();
	lastQueryWidth() = width;
	lastQueryHeight() = height;
}

float UWindow::QueryPreferredHeight(float width)
{
	float height = 0.0f;
	if (HeightHardcoded)
	{
		height = hardcodedHeight();
	}
	else
	{
		BackgroundSize(this, nullptr, &height);
		ParentRequestedPreferredSize(true, &width, false, &height);
	}
	lastQueryHeight() = height;
	return height;
}

float UWindow::QueryPreferredWidth(float height)
{
	float width = 0.0f;
	if (WidthHardcoded)
	{
		width = hardcodedWidth();
	}
	else
	{
		BackgroundSize(this, &width, nullptr);
		ParentRequestedPreferredSize(false, &width, true, &height);
	}
	lastQueryWidth() = width;
	return width;
}

void UWindow::AskParentForReconfigure()
{
	WindowWalk walk;
	for (UWindow* ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
	{
		walk.Step();
		// The ancestor that answers true is marked as well; those above it are left alone.
		ancestor->bNeedsReconfigure() = true;
		if (ancestor->ChildRequestedReconfiguration(this))
			break;
	}
}

void UWindow::AskParentToShowArea(std::optional<float> x, std::optional<float> y, std::optional<float> width, std::optional<float> height)
{
	UWindow* parent = GetParent();
	if (!parent)
		return;
	parent->ChildRequestedShowArea(this, x.value_or(X()), y.value_or(Y()), width.value_or(Width()), height.value_or(Height()));
}
