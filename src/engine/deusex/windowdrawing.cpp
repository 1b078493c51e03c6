/*
 * Keeps a window's look and its timers: background, fonts, sounds, the style broadcast, and the
 * drawing of the raw background and the outline. The setters mostly store values that are read
 * later, when the window is drawn. Time comes in through TickTree, which fires this window's due
 * timers and then ticks its children. A style change starts at the top of the tree and is passed
 * down to each window. Both downward paths count their depth, so a loop in the window links ends
 * in a script error instead of a stack overflow.
 */
#include "deusex/windows.h"

#include "deusex/graphicscontext.h"
#include "deusex/windowwalk.h"
#include "level/scriptevents.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "render/renderhost.h"
#include "render/rendersubsystem.h"
#include "vm/scripterrors.h"

#include <vector>

namespace
{
	// Past this depth a window tree is taken for a script-made cycle.
	constexpr int MaxTreeDepth = 2000;

	// Counts the nesting of one recursion for as long as the guard lives. The constructor takes
	// its count back before raising, because no destructor runs for an object whose constructor
	// threw; otherwise each such error would leave the counter one too high.
	class DepthGuard
	{
	public:
		explicit DepthGuard(int& depth) : depth(depth)
		{
			if (++depth > MaxTreeDepth) [[unlikely]]
			{
				--depth;
				RaiseScriptError("The window links form a cycle");
			}
		}
		~DepthGuard() { --depth; }
		DepthGuard(const DepthGuard&) = delete;
		DepthGuard& operator=(const DepthGuard&) = delete;

	private:
		int& depth;
	};

	// Separate counters, so that a style broadcast started from within a tick begins its own
	// count.
	int TickDepth = 0;
	int StyleDepth = 0;

	// The children of a window, first to last.
	template<typename Visit>
	void ForEachChild(UWindow* window, Visit&& visit)
	{
		WindowWalk walk;
		// The next link is read after the visit returns, so a visit that relinks the child also
		// changes where the walk goes on.
		for (UWindow* child = UObject::TryCast<UWindow>(window->firstChild()); child; child = UObject::TryCast<UWindow>(child->nextSibling()))
		{
			walk.Step();
			visit(child);
		}
	}

	void BroadcastStyleChanged(UWindow* window)
	{
		DepthGuard guard(StyleDepth);
		// The window itself is told before its children, so a parent's handler has finished when
		// theirs run.
		CallEventByName(window, NameString("StyleChanged"));
		ForEachChild(window, [](UWindow* child) { BroadcastStyleChanged(child); });
	}
}

void UWindow::SetBackground(UObject* texture)
{
	Background() = UObject::Cast<UTexture>(texture);
	// Switched on even for a null texture; DrawBackground then finds nothing to draw and returns.
	bDrawRawBackground() = true;
}

void UWindow::SetFont(UObject* font)
{
	UFont* cast = UObject::Cast<UFont>(font);
	normalFont() = cast;
	boldFont() = cast;
}

void UWindow::SetFonts(UObject* normal, UObject* bold)
{
	// Both casts are done before either font is stored, so a cast that raises leaves the pair as
	// it was.
	UFont* normalCast = UObject::Cast<UFont>(normal);
	UFont* boldCast = UObject::Cast<UFont>(bold);
	normalFont() = normalCast;
	boldFont() = boldCast;
}

void UWindow::SetNormalFont(UObject* font)
{
	normalFont() = UObject::Cast<UFont>(font);
}

void UWindow::SetBoldFont(UObject* font)
{
	boldFont() = UObject::Cast<UFont>(font);
}

// An omitted value keeps what was set before; the two sound setters below work the same way.
void UWindow::SetBaselineData(std::optional<float> baseline, std::optional<float> underline)
{
	if (baseline)
		baselineOffset = *baseline;
	if (underline)
		underlineHeight = *underline;
}

void UWindow::SetFocusSounds(std::optional<UObject*> focus, std::optional<UObject*> unfocus)
{
	if (focus)
		focusSound() = UObject::Cast<USound>(*focus);
	if (unfocus)
		unfocusSound() = UObject::Cast<USound>(*unfocus);
}

void UWindow::SetVisibilitySounds(std::optional<UObject*> visible, std::optional<UObject*> invisible)
{
	if (visible)
		visibleSound() = UObject::Cast<USound>(*visible);
	if (invisible)
		invisibleSound() = UObject::Cast<USound>(*invisible);
}

// Climbs to the top of the tree first, so that all windows hear of the change and not just those
// below this one.
void UWindow::ChangeStyle()
{
	UWindow* top = this;
	WindowWalk walk;
	while (UWindow* parent = top->GetParent())
	{
		walk.Step();
		top = parent;
	}
	BroadcastStyleChanged(top);
}

// Starts a timer and returns the id it is stored under. Without a function there is nothing to
// call, so the result is -1 and no id is used up.
int32_t UWindow::AddTimer(float timeout, bool loop, int32_t clientData, std::optional<NameString> function)
{
	if (!function)
		return -1;
	int32_t id = NextTimerId++;
	Timers[id] = WindowTimer{ *function, timeout, loop, clientData, timeout };
	return id;
}

void UWindow::TickTimers(float seconds)
{
	if (Timers.empty())
		return;
	// The due ids are gathered before any script runs, because a script that adds or removes
	// timers would disturb a loop over the map. This is also why each id is looked up afresh
	// below.
	std::vector<int32_t> due;
	for (auto& [id, timer] : Timers)
	{
		timer.TimeLeft -= seconds;
		if (timer.TimeLeft <= 0.0f)
			due.push_back(id);
	}
	for (int32_t id : due)
	{
		// A looping timer catches up on the firings it missed; one with no
		// real interval fires once a tick. The script may remove any timer
		// meanwhile.
		for (;;)
		{
			auto found = Timers.find(id);
			if (found == Timers.end())
				break;
			WindowTimer& timer = found->second;
			// Copied out, since the entry may be erased before the call and the reference would
			// then point at nothing.
			NameString function = timer.Function;
			int32_t clientData = timer.ClientData;
			bool again = false;
			if (timer.Loop)
			{
				// Adding the interval, instead of starting over, keeps the rhythm. With an
				// interval of 0.1 and 0.1 left, a tick of 0.25 leaves -0.15; the timer fires at
				// -0.05 and once more at 0.05, then waits for the next tick.
				timer.TimeLeft += timer.Interval;
				again = timer.TimeLeft <= 0.0f && timer.Interval > 0.00001f;
			}
			else
			{
				// A timer that doesn't loop is gone before its function runs, so the script can't
				// find it any more.
				Timers.erase(found);
			}
			CallEventByName(this, function, { ExpressionValue::FromInt(clientData) });
			if (!again)
				break;
		}
	}
}

// Draws nothing unless the raw background is switched on. The style, smoothing and tile colour are
// set on the context first, because both ways of drawing below depend on them.
void UWindow::DrawBackground(UGC* gc)
{
	if (!gc || !bDrawRawBackground())
		return;
	gc->SetStyle(backgroundStyle());
	gc->bSmoothed() = bool(bSmoothBackground());
	gc->SetTileColor(tileColor());
	UTexture* texture = UObject::Cast<UTexture>(Background());
	if (!texture)
		return;
	if (bStretchBackground())
	{
		// Stretching maps the whole texture onto the window's rectangle, while the other branch
		// covers the same area with DrawPattern.
		UGC::ClipRectangle dest = UGC::ScaleRect({ gc->OriginX, gc->OriginY, gc->OriginX + Width(), gc->OriginY + Height() });
		UGC::ClipRectangle source{ 0.0f, 0.0f, float(texture->USize()), float(texture->VSize()) };
		gc->DrawClippedTile(texture, dest, source, tileColor(), gc->GetTilePolyFlags());
	}
	else
	{
		gc->DrawPattern(0.0f, 0.0f, Width(), Height(), 0.0f, 0.0f, texture);
	}
}

// Draws the four edges in white straight through the renderer, so the context supplies only the
// origin and its style and colours play no part.
void UWindow::DrawOutline(UGC* gc)
{
	RenderSubsystem* renderer = RenderHost::Get().Renderer();
	if (!gc || !renderer)
		return;
	UGC::ClipRectangle r = UGC::ScaleRect({ gc->OriginX, gc->OriginY, gc->OriginX + Width(), gc->OriginY + Height() });
	const vec4 white(1.0f, 1.0f, 1.0f, 1.0f);
	renderer->Draw2DLine(white, 0, vec3(r.Left, r.Top, 1.0f), vec3(r.Right, r.Top, 1.0f), false);
	renderer->Draw2DLine(white, 0, vec3(r.Left, r.Bottom, 1.0f), vec3(r.Right, r.Bottom, 1.0f), false);
	renderer->Draw2DLine(white, 0, vec3(r.Left, r.Top, 1.0f), vec3(r.Left, r.Bottom, 1.0f), false);
	renderer->Draw2DLine(white, 0, vec3(r.Right, r.Top, 1.0f), vec3(r.Right, r.Bottom, 1.0f), false);
}

void UWindow::TickTree(float seconds)
{
	DepthGuard guard(TickDepth);
	TickTimers(seconds);
	// Children are ticked through Tick and not TickTree, so a window class with its own Tick gets
	// to run it.
	ForEachChild(this, [seconds](UWindow* child) { child->Tick(seconds); });
}
