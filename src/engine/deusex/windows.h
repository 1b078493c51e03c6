#pragma once

#include "core/array.h"
#include "core/color.h"
#include "deusex/extension.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class UTexture;

// The extension window system's window classes and the engine-side state they
// keep beside their script properties.

// A timer of a window: the function it calls, its interval, whether it loops,
// its client data and the time left.
struct WindowTimer
{
	NameString Function;
	float Interval = 0.0f;
	bool Loop = false;
	int32_t ClientData = 0;
	float TimeLeft = 0.0f;
};

class UWindow : public UExtensionObject
{
	QE_NATIVE_CLASS(UWindow)
public:
	using UExtensionObject::UExtensionObject;

	// The first alignment pass clears it and raises WindowReady once.
	bool WindowReadyPending = true;
	// Set while the script has fixed the width or height.
	bool WidthHardcoded = false;
	bool HeightHardcoded = false;
	// The offset written by the alignment pass.
	float AlignOffsetX = 0.0f;
	float AlignOffsetY = 0.0f;
	std::map<int32_t, WindowTimer> Timers;
	// The id of the next timer added (the first gets 0).
	int32_t NextTimerId = 0;
};

QE_DECLARE_NATIVE_CLASS(UViewportWindow, UWindow)
QE_DECLARE_NATIVE_CLASS(UTextWindow, UWindow)

// The colour and texture of one button state.
struct ButtonStateLook
{
	Color Tint{ 255, 255, 255, 255 };
	UTexture* Texture = nullptr;
};

class UButtonWindow : public UTextWindow
{
	QE_NATIVE_CLASS(UButtonWindow)
public:
	using UTextWindow::UTextWindow;

	// Filled by SetButtonColors and SetButtonTextures in argument order.
	ButtonStateLook StateLooks[6];
};

class UToggleWindow : public UButtonWindow
{
	QE_NATIVE_CLASS(UToggleWindow)
public:
	using UButtonWindow::UButtonWindow;

	bool ToggleState = false;
};

QE_DECLARE_NATIVE_CLASS(UCheckboxWindow, UToggleWindow)
QE_DECLARE_NATIVE_CLASS(UTileWindow, UWindow)

// One line of a text log window and when it expires.
struct TextLogLine
{
	std::string Text;
	int32_t Value = 0;
	float ExpiryTime = 0.0f;
};

class UTextLogWindow : public UTextWindow
{
	QE_NATIVE_CLASS(UTextLogWindow)
public:
	using UTextWindow::UTextWindow;

	Array<TextLogLine> Lines;
	// Advanced by the frame time on every tick unless paused.
	float Time = 0.0f;
};

QE_DECLARE_NATIVE_CLASS(ULargeTextWindow, UTextWindow)

class UEditWindow : public ULargeTextWindow
{
	QE_NATIVE_CLASS(UEditWindow)
public:
	using ULargeTextWindow::ULargeTextWindow;

	// Set when text is inserted; passed on when a line is entered.
	bool Modified = false;
};

QE_DECLARE_NATIVE_CLASS(UTabGroupWindow, UWindow)
QE_DECLARE_NATIVE_CLASS(UModalWindow, UTabGroupWindow)

class URootWindow : public UModalWindow
{
	QE_NATIVE_CLASS(URootWindow)
public:
	using UModalWindow::UModalWindow;

	bool RenderViewportSet = false;
};

QE_DECLARE_NATIVE_CLASS(URadioBoxWindow, UTabGroupWindow)

class UClipWindow : public UTabGroupWindow
{
	QE_NATIVE_CLASS(UClipWindow)
public:
	using UTabGroupWindow::UTabGroupWindow;

	// The position of the clipped child.
	float ChildX = 0.0f;
	float ChildY = 0.0f;
};

QE_DECLARE_NATIVE_CLASS(UScrollAreaWindow, UWindow)

class UScaleWindow : public UWindow
{
	QE_NATIVE_CLASS(UScaleWindow)
public:
	using UWindow::UWindow;

	// The labels of the enumerated values.
	Array<std::string> EnumLabels;
};

QE_DECLARE_NATIVE_CLASS(UScaleManagerWindow, UWindow)

struct ListColumn
{
	std::string Title;
	std::optional<std::string> Second;
};

struct ListRow
{
	std::vector<std::string> Cells;
};

class UListWindow : public UWindow
{
	QE_NATIVE_CLASS(UListWindow)
public:
	using UWindow::UWindow;

	std::vector<ListColumn> Columns;
	std::vector<ListRow> Rows;
	// The next draw sizes the columns when their widths are automatic.
	bool ColumnsNeedSizing = true;
	Color HighlightTextColor{ 255, 255, 255, 255 };
};

class UComputerWindow : public UWindow
{
	QE_NATIVE_CLASS(UComputerWindow)
public:
	using UWindow::UWindow;

	// The terminal text the window draws.
	std::string Text;
};

QE_DECLARE_NATIVE_CLASS(UBorderWindow, UWindow)
