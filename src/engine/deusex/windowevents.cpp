/*
 * Turns native notifications of a window into calls of the script event of the same name, so that
 * script classes can react to layout, input, focus, drawing and ticking. The methods box their
 * arguments as script values with the small helpers, and RaiseEvent passes them to CallEventByName
 * with the window as the object; those that return bool read the script's result through Answer.
 * The one state held here is the installed host pointer, which OutFloat needs before an event can
 * write back into a caller's float. InitWindow, DrawWindow and Tick do work of their own around
 * the event.
 */
#include "deusex/windows.h"

#include "deusex/graphicscontext.h"
#include "deusex/windowhost.h"
#include "level/scriptevents.h"
#include "vm/expressionvalue.h"

#include <string>
#include <utility>

namespace
{
	// Not owned: nothing here deletes it, so whoever installs a host must install null before
	// destroying it, or later events would read a dangling pointer.
	WindowHost* InstalledHost = nullptr;

	ExpressionValue RaiseEvent(UWindow* window, const char* event, Array<ExpressionValue>&& args = {})
	{
		return CallEventByName(window, NameString(event), std::move(args));
	}

	// For events whose script result steers the caller: a true from a key event ends the key's
	// climb through the focus chain, and a true from ChildRequestedReconfiguration ends the climb
	// of AskParentForReconfigure.
	bool Answer(UWindow* window, const char* event, Array<ExpressionValue>&& args = {})
	{
		return RaiseEvent(window, event, std::move(args)).ToBool();
	}

	// A reference to the caller's float, typed by the host's float property;
	// None for a missing variable or without a host.
	ExpressionValue OutFloat(float* value)
	{
		WindowHost* host = GetWindowHost();
		UProperty* type = host ? host->FloatRefProperty() : nullptr;
		if (!value || !type)
			return ExpressionValue();
		// The value refers to the caller's own variable, so what the script assigns is there when
		// the event returns. The variable must outlive the call.
		return ExpressionValue::PropertyRef(value, type);
	}

	ExpressionValue Object(UObject* object) { return ExpressionValue::FromObject(object); }
	ExpressionValue Bool(bool value) { return ExpressionValue::FromBool(value); }
	ExpressionValue Byte(uint8_t value) { return ExpressionValue::FromByte(value); }
	ExpressionValue Int(int32_t value) { return ExpressionValue::FromInt(value); }
	ExpressionValue Float(float value) { return ExpressionValue::FromFloat(value); }
	ExpressionValue Text(const std::string& text) { return ExpressionValue::FromString(std::string(text)); }
}

WindowHost* GetWindowHost()
{
	return InstalledHost;
}

void InstallWindowHost(WindowHost* host)
{
	InstalledHost = host;
}

// The defaults go in before the event, so a script's InitWindow can replace them; raised first,
// the colours and style it chose would be overwritten.
void UWindow::InitWindow()
{
	TextColor() = Color(255, 255, 255, 255);
	tileColor() = Color(255, 255, 255, 255);
	defaultCursorColor() = Color(255, 255, 255, 255);
	backgroundStyle() = 3;
	RaiseEvent(this, "InitWindow");
}

void UWindow::DestroyWindow() { RaiseEvent(this, "DestroyWindow"); }
void UWindow::WindowReady() { RaiseEvent(this, "WindowReady"); }

// A given flag tells the script which side is already fixed. QueryPreferredHeight passes true for
// the width and false for the height, so the script reads the one and writes the other through its
// reference.
void UWindow::ParentRequestedPreferredSize(bool widthGiven, float* width, bool heightGiven, float* height)
{
	RaiseEvent(this, "ParentRequestedPreferredSize", { Bool(widthGiven), OutFloat(width), Bool(heightGiven), OutFloat(height) });
}

void UWindow::ParentRequestedGranularity(float* horizontal, float* vertical)
{
	RaiseEvent(this, "ParentRequestedGranularity", { OutFloat(horizontal), OutFloat(vertical) });
}

void UWindow::ChildRequestedVisibilityChange(UWindow* child, bool visible) { RaiseEvent(this, "ChildRequestedVisibilityChange", { Object(child), Bool(visible) }); }
// child is the window that first asked, which can lie several levels below this one, since
// AskParentForReconfigure passes itself to every ancestor it reaches.
bool UWindow::ChildRequestedReconfiguration(UWindow* child) { return Answer(this, "ChildRequestedReconfiguration", { Object(child) }); }

void UWindow::ChildRequestedShowArea(UWindow* child, float x, float y, float width, float height)
{
	RaiseEvent(this, "ChildRequestedShowArea", { Object(child), Float(x), Float(y), Float(width), Float(height) });
}

void UWindow::ConfigurationChanged() { RaiseEvent(this, "ConfigurationChanged"); }
void UWindow::VisibilityChanged(bool visible) { RaiseEvent(this, "VisibilityChanged", { Bool(visible) }); }
void UWindow::SensitivityChanged(bool sensitive) { RaiseEvent(this, "SensitivityChanged", { Bool(sensitive) }); }
void UWindow::MouseMoved(float x, float y) { RaiseEvent(this, "MouseMoved", { Float(x), Float(y) }); }

bool UWindow::RawMouseButtonPressed(float x, float y, uint8_t key, uint8_t state)
{
	return Answer(this, "RawMouseButtonPressed", { Float(x), Float(y), Byte(key), Byte(state) });
}

bool UWindow::RawKeyPressed(uint8_t key, uint8_t state, bool repeat) { return Answer(this, "RawKeyPressed", { Byte(key), Byte(state), Bool(repeat) }); }

bool UWindow::MouseButtonPressed(float x, float y, uint8_t key, int32_t count)
{
	return Answer(this, "MouseButtonPressed", { Float(x), Float(y), Byte(key), Int(count) });
}

bool UWindow::MouseButtonReleased(float x, float y, uint8_t key, int32_t count)
{
	return Answer(this, "MouseButtonReleased", { Float(x), Float(y), Byte(key), Int(count) });
}

bool UWindow::KeyPressed(const std::string& text) { return Answer(this, "KeyPressed", { Text(text) }); }
// key is one character made from the focus window's acceleratorKey, sent by OnKeyDown before the
// raw and virtual key events.
bool UWindow::AcceleratorKeyPressed(const std::string& key) { return Answer(this, "AcceleratorKeyPressed", { Text(key) }); }
bool UWindow::VirtualKeyPressed(uint8_t key, bool repeat) { return Answer(this, "VirtualKeyPressed", { Byte(key), Bool(repeat) }); }
void UWindow::MouseEnteredWindow() { RaiseEvent(this, "MouseEnteredWindow"); }
void UWindow::MouseLeftWindow() { RaiseEvent(this, "MouseLeftWindow"); }
void UWindow::FocusEnteredWindow() { RaiseEvent(this, "FocusEnteredWindow"); }
void UWindow::FocusLeftWindow() { RaiseEvent(this, "FocusLeftWindow"); }
// window is the one that gained the focus, not this window's direct child: with the focus on a
// grandchild, the grandchild is passed.
void UWindow::FocusEnteredDescendant(UWindow* window) { RaiseEvent(this, "FocusEnteredDescendant", { Object(window) }); }
void UWindow::FocusLeftDescendant(UWindow* window) { RaiseEvent(this, "FocusLeftDescendant", { Object(window) }); }
bool UWindow::ButtonActivated(UWindow* button) { return Answer(this, "ButtonActivated", { Object(button) }); }
bool UWindow::ToggleChanged(UWindow* button, bool state) { return Answer(this, "ToggleChanged", { Object(button), Bool(state) }); }
bool UWindow::BoxOptionSelected(UWindow* box, int32_t option) { return Answer(this, "BoxOptionSelected", { Object(box), Int(option) }); }

bool UWindow::ScalePositionChanged(UWindow* scale, int32_t position, float value, bool final)
{
	return Answer(this, "ScalePositionChanged", { Object(scale), Int(position), Float(value), Bool(final) });
}

bool UWindow::ScaleRangeChanged(UWindow* scale, int32_t from, int32_t to, float fromValue, float toValue, bool final)
{
	return Answer(this, "ScaleRangeChanged", { Object(scale), Int(from), Int(to), Float(fromValue), Float(toValue), Bool(final) });
}

// The game's script declares no event for this slot: it is raised under its
// own name, which no script answers unless it declares one.
bool UWindow::ScaleNotify(UWindow* scale, int32_t a, int32_t b, int32_t c)
{
	return Answer(this, "ScaleNotify", { Object(scale), Int(a), Int(b), Int(c) });
}

bool UWindow::ClipAttributesChanged(UWindow* clip, int32_t a, int32_t b, int32_t c, int32_t d)
{
	return Answer(this, "ClipAttributesChanged", { Object(clip), Int(a), Int(b), Int(c), Int(d) });
}

bool UWindow::ListRowActivated(UWindow* list, int32_t row) { return Answer(this, "ListRowActivated", { Object(list), Int(row) }); }

bool UWindow::ListSelectionChanged(UWindow* list, int32_t count, int32_t focusRow)
{
	return Answer(this, "ListSelectionChanged", { Object(list), Int(count), Int(focusRow) });
}

bool UWindow::TextChanged(UWindow* edit, bool modified) { return Answer(this, "TextChanged", { Object(edit), Bool(modified) }); }
bool UWindow::EditActivated(UWindow* edit, bool modified) { return Answer(this, "EditActivated", { Object(edit), Bool(modified) }); }
void UWindow::DrawWindow(UObject* gc)
{
	// The background goes first so that what the script draws lies over it. The cast gives null
	// for an object that is not a UGC, while the event passes the object as it came.
	DrawBackground(UObject::TryCast<UGC>(gc));
	RaiseEvent(this, "DrawWindow", { Object(gc) });
}

void UWindow::PostDrawWindow(UObject* gc) { RaiseEvent(this, "PostDrawWindow", { Object(gc) }); }
void UWindow::ChildAdded(UWindow* child) { RaiseEvent(this, "ChildAdded", { Object(child) }); }
void UWindow::ChildRemoved(UWindow* child) { RaiseEvent(this, "ChildRemoved", { Object(child) }); }
void UWindow::DescendantAdded(UWindow* descendant) { RaiseEvent(this, "DescendantAdded", { Object(descendant) }); }
void UWindow::DescendantRemoved(UWindow* descendant) { RaiseEvent(this, "DescendantRemoved", { Object(descendant) }); }

void UWindow::Tick(float seconds)
{
	// Only the event depends on the switch; TickTree runs for windows with ticking off as well.
	if (bTickEnabled())
		RaiseEvent(this, "Tick", { Float(seconds) });
	TickTree(seconds);
}
