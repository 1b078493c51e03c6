/*
 * Ties a top-level window to the render device that draws in it and passes its paint, input,
 * focus, geometry and close events to a host object. The factory at the end picks the render API
 * from the launcher settings, and the constructor gives that one API to both the widget base and
 * the device. The host is held as a plain pointer that is not deleted here, and a null host simply
 * drops the events. Sizes come in two units: callers speak in pixels, while window frames are in
 * units that the DPI scale turns into pixels.
 */
#include "app/gamewindow.h"

#include "app/gamewindowhost.h"
#include "core/logger.h"
#include "launcher/launchersettings.h"
#include "render/renderdevice.h"
#include "render/renderdevicecanvas.h"
#include "widgets/core/canvas.h"
#include "widgets/core/image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
	const char* const GameWindowIconNames[] = {
		"quorvel-engine-icon-16.png",
		"quorvel-engine-icon-24.png",
		"quorvel-engine-icon-32.png",
		"quorvel-engine-icon-48.png",
		"quorvel-engine-icon-64.png",
		"quorvel-engine-icon-128.png",
		"quorvel-engine-icon-256.png",
	};

	std::vector<Size> AvailableResolutions()
	{
		// Holds exactly one entry, asked anew on each call, so the size searches below end at that
		// entry.
		return { Widget::GetScreenSize() };
	}

	// The frame cut to the area and moved just as far as it must be to lie
	// inside it.
	Rect MoveInside(const Rect& frame, const Rect& area)
	{
		// The size is cut first so that the upper bound of each clamp can't fall below its lower
		// one, which std::clamp requires. With an area from 0 to 1920, a frame at 1500 that is 800
		// wide moves to 1120.
		double width = std::min(frame.width, area.width);
		double height = std::min(frame.height, area.height);
		double x = std::clamp(frame.x, area.x, area.x + area.width - width);
		double y = std::clamp(frame.y, area.y, area.y + area.height - height);
		return Rect::xywh(x, y, width, height);
	}
}

GameWindow::GameWindow(GameWindowHost* host, RenderAPI renderAPI) : Widget(nullptr, WidgetType::Window, renderAPI), Host(host)
{
	std::vector<std::shared_ptr<Image>> icons;
	for (const char* name : GameWindowIconNames)
		icons.push_back(Image::LoadResource(name, 1.0));
	SetWindowIcon(icons);

	// The device needs the window as its target, and the canvas set next takes a plain pointer to
	// the device, so this order must stay.
	Device = RenderDevice::Create(this, renderAPI);
	// The widgets shown in the game window are drawn by its device.
	SetCanvas(std::make_unique<RenderDeviceCanvas>(Device.get()));
	SetFocus();
}

GameWindow::~GameWindow()
{
	// The canvas draws with the device: it goes first.
	SetCanvas(nullptr);
	Device.reset();
}

void GameWindow::ProcessEvents()
{
	DisplayWindow::ProcessEvents();
}

std::string GameWindow::GetResolutions()
{
	std::string text;
	for (const Size& size : AvailableResolutions())
	{
		if (!text.empty())
			text += " ";
		// Fractions are dropped, giving text such as "1920x1080", the form SetResolution reads.
		text += std::to_string(int(size.width)) + "x" + std::to_string(int(size.height));
	}
	return text;
}

Size GameWindow::FindClosestResolution(const Size& size)
{
	std::vector<Size> sizes = AvailableResolutions();
	if (sizes.empty())
		return size;
	if (sizes.size() == 1)
		return sizes.front();
	// Squared distance ranks sizes as true distance would. For 1000x700, 1024x768 scores 576 +
	// 4624 = 5200 and beats 800x600 with 50000; on a tie the earlier entry stays.
	auto distance = [&](const Size& s) {
		double dw = s.width - size.width;
		double dh = s.height - size.height;
		return dw * dw + dh * dh;
	};
	Size best = sizes.front();
	double bestDistance = distance(best);
	for (size_t i = 1; i < sizes.size(); i++)
	{
		if (sizes[i].width == size.width && sizes[i].height == size.height)
			return sizes[i];
		double d = distance(sizes[i]);
		if (d < bestDistance)
		{
			best = sizes[i];
			bestDistance = d;
		}
	}
	return best;
}

Size GameWindow::PlaceWindow(bool fullscreen, const Size& pixels)
{
	double scale = GetDpiScale();
	Rect frame;
	if (fullscreen)
	{
		Size screen = GetScreenSize();
		frame = Rect::xywh(0.0, 0.0, screen.width, screen.height);
		SetFrameGeometry(frame);
		ShowFullscreen();
	}
	else
	{
		// Out of full screen first: a full-screen window keeps its place.
		if (IsFullscreen())
			ShowNormal();
		frame = FitWindowFrame(Size(pixels.width / scale, pixels.height / scale));
		SetFrameGeometry(frame);
		ShowNormal();
	}
	// Back to pixels from the frame really chosen, which may differ from the size asked for;
	// rounding removes what the division by the scale left over.
	return Size(std::round(frame.width * scale), std::round(frame.height * scale));
}

void GameWindow::SetResolution(const std::string& text)
{
	if (text.empty())
		return;
	int width = 0;
	int height = 0;
	// Text without both numbers, or a size below 640x480, leaves the window as it is.
	if (std::sscanf(text.c_str(), "%dx%d", &width, &height) != 2 || width < 640 || height < 480)
		return;
	Rect frame = GetFrameGeometry();
	Size size(width, height);
	if (IsFullscreen())
	{
		size = FindClosestResolution(size);
		frame.x = 0.0;
		frame.y = 0.0;
	}
	double scale = GetDpiScale();
	// At a scale of 1.25, 1280x720 pixels become a frame of 1024x576.
	frame.width = size.width / scale;
	frame.height = size.height / scale;
	if (!IsFullscreen())
		frame = MoveInside(frame, GetWindowArea());
	SetFrameGeometry(frame);
}

void GameWindow::ToggleFullscreen(const Size& size)
{
	// The size matters only on the way back to a window; going full screen ignores it.
	PlaceWindow(!IsFullscreen(), size);
}

void GameWindow::OnPaint(Canvas* canvas)
{
	(void)canvas;
	if (Host)
		Host->OnWindowPaint();
}

bool GameWindow::OnMouseDown(const Point& pos, InputKey key)
{
	if (Host)
		Host->OnWindowMouseDown(pos, key);
	// True with or without a host, as in the other button and wheel handlers.
	return true;
}

bool GameWindow::OnMouseDoubleclick(const Point& pos, InputKey key)
{
	if (Host)
		Host->OnWindowMouseDoubleclick(pos, key);
	return true;
}

bool GameWindow::OnMouseUp(const Point& pos, InputKey key)
{
	if (Host)
		Host->OnWindowMouseUp(pos, key);
	return true;
}

bool GameWindow::OnMouseWheel(const Point& pos, InputKey key)
{
	if (Host)
		Host->OnWindowMouseWheel(pos, key);
	return true;
}

void GameWindow::OnMouseMove(const Point& pos)
{
	if (Host)
		Host->OnWindowMouseMove(pos);
}

void GameWindow::OnRawMouseMove(int dx, int dy)
{
	if (Host)
		Host->OnWindowRawMouseMove(dx, dy);
}

void GameWindow::OnKeyChar(std::string chars)
{
	if (Host)
		Host->OnWindowKeyChar(chars);
}

void GameWindow::OnKeyDown(InputKey key)
{
	if (Host)
		Host->OnWindowKeyDown(key);
}

void GameWindow::OnKeyUp(InputKey key)
{
	if (Host)
		Host->OnWindowKeyUp(key);
}

void GameWindow::OnGeometryChanged()
{
	if (Host)
		Host->OnWindowGeometryChanged();
}

void GameWindow::OnClose()
{
	// Only tells the host: neither the window nor its device is destroyed here.
	if (Host)
		Host->OnWindowClose();
}

void GameWindow::OnSetFocus()
{
	if (Host)
		Host->OnWindowActivated();
}

void GameWindow::OnLostFocus()
{
	if (Host)
		Host->OnWindowDeactivated();
}

std::unique_ptr<GameWindow> CreateGameWindow(GameWindowHost* host)
{
	RenderAPI api = RenderAPI::Vulkan;
	// Read once per window: a later change of the setting leaves an existing window's device
	// alone.
	switch (LauncherSettings::Get().RenderDevice.Type)
	{
	case RenderDeviceType::D3D11:
		// Not built on this platform: the Vulkan device stands in.
		LogMessage("Direct3D 11 is not available on this platform: using the Vulkan render device instead");
		api = RenderAPI::Vulkan;
		break;
	case RenderDeviceType::D3D12: api = RenderAPI::D3D12; break;
	case RenderDeviceType::OpenGL: api = RenderAPI::OpenGL; break;
	default: api = RenderAPI::Vulkan; break;
	}
	return std::make_unique<GameWindow>(host, api);
}
