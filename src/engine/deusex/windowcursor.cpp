#include "deusex/windows.h"

#include "deusex/windowunits.h"
#include "deusex/windowwalk.h"
#include "render/renderhost.h"

#include <algorithm>
#include <cmath>

void UWindow::SetCursorPos(float x, float y)
{
	URootWindow* root = GetRootWindow();
	if (!root)
		return;
	vec2 point = ConvertCoordinates(this, vec2(x, y), root);
	root->MoveCursor(point.x, point.y);
}

void URootWindow::MoveCursor(float x, float y)
{
	prevMouseX() = MouseX();
	prevMouseY() = MouseY();
	RenderHost& host = RenderHost::Get();
	const float scale = GetWindowScale();
	const float areaWidth = std::ceil(float(host.ViewportWidth()) / scale);
	const float areaHeight = std::ceil(float(host.ViewportHeight()) / scale);
	MouseX() = std::clamp(x, 0.0f, std::max(0.0f, areaWidth));
	MouseY() = std::clamp(y, 0.0f, std::max(0.0f, areaHeight));

	float relX = 0.0f;
	float relY = 0.0f;
	UWindow* under = FindWindow(MouseX(), MouseY(), relX, relY);
	UWindow* old = UObject::TryCast<UWindow>(lastMouseWindow());
	if (under != old)
	{
		UWindow* common = FindCommonAncestor(old, under);
		WindowWalk walk;
		for (UWindow* w = old; w && w != common; w = w->GetParent())
		{
			walk.Step();
			w->MouseLeftWindow();
		}
		lastMouseWindow() = under;
		if (under)
			under->MouseEnteredWindow();
	}
	if (under)
		under->MouseMoved(relX, relY);
}
