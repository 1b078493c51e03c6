/*
 * Keeps track of which window has the keyboard focus and routes keys to it. The focus is one field
 * of the root window; SetRootFocusWindow is where this code changes it, and it tells the old and
 * new windows and their ancestors through the focus events. Key events start at the focus window
 * and climb its parents until one answers true; if none does, the root still claims the key while
 * it has a modal child. OnKeyDown first lets EnsureFocus pick a window, so that a key has
 * somewhere to go.
 */
#include "deusex/windows.h"

#include "deusex/windowhost.h"
#include "deusex/windowwalk.h"

#include <vector>

namespace
{
	UWindow* AsWindow(UObject* object)
	{
		return UObject::TryCast<UWindow>(object);
	}

	bool MayTakeFocus(UWindow* window)
	{
		return window->bIsSelectable() && window->bIsSensitive();
	}

	// The window and each window above it, up to the top.
	std::vector<UWindow*> ChainOf(UWindow* window)
	{
		std::vector<UWindow*> chain;
		WindowWalk walk;
		for (; window; window = window->GetParent())
		{
			walk.Step();
			chain.push_back(window);
		}
		return chain;
	}
}

UWindow* FindCommonAncestor(UWindow* a, UWindow* b)
{
	if (a == b)
		return a;
	std::vector<UWindow*> chainA = ChainOf(a);
	std::vector<UWindow*> chainB = ChainOf(b);
	if (chainA.empty() || chainB.empty() || chainA.back() != chainB.back())
		return nullptr;
	UWindow* common = nullptr;
	auto ia = chainA.rbegin();
	auto ib = chainB.rbegin();
	// Walks down from the shared top while the chains agree. For root/menu/ok against
	// root/menu/cancel the last match is menu.
	while (ia != chainA.rend() && ib != chainB.rend() && *ia == *ib)
	{
		common = *ia;
		++ia;
		++ib;
	}
	return common;
}

UWindow* UWindow::GetFocusWindow()
{
	URootWindow* root = GetRootWindow();
	return root ? AsWindow(root->FocusWindow()) : nullptr;
}

bool UWindow::IsFocusWindow()
{
	URootWindow* root = GetRootWindow();
	return root && root->FocusWindow() == this;
}

bool UWindow::SetFocusWindow(UWindow* newFocus)
{
	URootWindow* root = GetRootWindow();
	return root ? root->SetRootFocusWindow(newFocus) : false;
}

bool UWindow::FocusFirstSelectable()
{
	// A window is tried before its children and a child's whole subtree before the next sibling,
	// so the first match in depth-first order wins.
	if (MayTakeFocus(this))
	{
		if (URootWindow* root = GetRootWindow())
			root->SetRootFocusWindow(this);
		return true;
	}
	WindowWalk walk;
	for (UWindow* child = AsWindow(firstChild()); child; child = AsWindow(child->nextSibling()))
	{
		walk.Step();
		if (child->FocusFirstSelectable())
			return true;
	}
	return false;
}

UWindow* UWindow::MoveFocus(uint8_t direction)
{
	URootWindow* root = GetRootWindow();
	if (!root)
		return nullptr;
	UWindow* focus = GetFocusWindow();
	if (!focus)
	{
		root->EnsureFocus();
		return GetFocusWindow();
	}
	// 2 steps back and 3 forward through the siblings, past those that may not take the focus; at
	// the end of the list, and for other values, the focus stays.
	if (direction == 2 || direction == 3)
	{
		WindowWalk walk;
		for (UWindow* sibling = AsWindow(direction == 2 ? focus->prevSibling() : focus->nextSibling()); sibling;
			 sibling = AsWindow(direction == 2 ? sibling->prevSibling() : sibling->nextSibling()))
		{
			walk.Step();
			if (MayTakeFocus(sibling))
			{
				SetFocusWindow(sibling);
				break;
			}
		}
	}
	return GetFocusWindow();
}

UWindow* UWindow::MoveFocusLeft()
{
	URootWindow* root = GetRootWindow();
	if (!root)
		return nullptr;
	if (!GetFocusWindow())
		root->EnsureFocus();
	return GetFocusWindow();
}

void UWindow::SetAcceleratorText(const std::string& text)
{
	int32_t key = 0;
	// The character after the first |& is the key: "Save|&S" gives 83. With no mark, or nothing
	// after it, the key is 0, which OnKeyDown takes as none.
	if (text.size() >= 2)
	{
		size_t p = text.find("|&");
		if (p != std::string::npos && p + 2 < text.size())
			key = int32_t(static_cast<signed char>(text[p + 2]));
	}
	if (acceleratorKey() == key)
		return;
	acceleratorKey() = key;
	if (UModalWindow* modal = GetModalWindow())
		modal->bDirtyAccelerators() = true;
}

bool URootWindow::HasModalWindow()
{
	WindowWalk walk;
	for (UWindow* child = AsWindow(lastChild()); child; child = AsWindow(child->prevSibling()))
	{
		walk.Step();
		if (UObject::TryCast<UModalWindow>(child))
			return true;
	}
	return false;
}

bool UModalWindow::IsCurrentModal()
{
	URootWindow* root = GetRootWindow();
	if (!root)
		return false;
	WindowWalk walk;
	for (UWindow* child = AsWindow(root->lastChild()); child; child = AsWindow(child->prevSibling()))
	{
		walk.Step();
		if (child->bIsVisible() && UObject::TryCast<UModalWindow>(child))
			return child == this;
	}
	return false;
}

void URootWindow::EnsureFocus()
{
	if (FocusWindow())
		return;
	WindowWalk walk;
	for (UWindow* child = AsWindow(lastChild()); child; child = AsWindow(child->prevSibling()))
	{
		walk.Step();
		UModalWindow* modal = UObject::TryCast<UModalWindow>(child);
		if (!modal || !child->bIsVisible())
			continue;
		if (UWindow* preferred = AsWindow(modal->preferredFocus()))
			SetRootFocusWindow(preferred);
		else
			modal->FocusFirstSelectable();
		// The search ends at the last visible modal in the child list, even if nothing in it could
		// take the focus.
		return;
	}
}

bool URootWindow::SetRootFocusWindow(UWindow* newFocus)
{
	UWindow* old = AsWindow(FocusWindow());
	if (newFocus == old)
		return true;
	// From root/menu/ok to root/bar/edit the common window is root: menu gets FocusLeftDescendant,
	// bar gets FocusEnteredDescendant and root hears nothing. With no old focus there is no common
	// window, and all ancestors of the new one hear the entry.
	UWindow* common = FindCommonAncestor(old, newFocus);
	if (old)
	{
		if (UObject* sound = old->unfocusSound())
			PlaySound(sound);
		old->FocusLeftWindow();
		if (old != common)
		{
			WindowWalk walk;
			for (UWindow* p = old->GetParent(); p && p != common; p = p->GetParent())
			{
				walk.Step();
				p->FocusLeftDescendant(old);
			}
		}
	}
	// Set between the two groups of events, so leave handlers still see the old focus and enter
	// handlers the new one.
	FocusWindow() = newFocus;
	if (!newFocus)
		return true;
	newFocus->FocusEnteredWindow();
	if (newFocus != common)
	{
		WindowWalk walk;
		for (UWindow* p = newFocus->GetParent(); p && p != common; p = p->GetParent())
		{
			walk.Step();
			p->FocusEnteredDescendant(newFocus);
		}
	}
	if (UObject* sound = newFocus->focusSound())
		PlaySound(sound);
	return true;
}

bool URootWindow::OnKeyChar(const std::string& text)
{
	for (UWindow* w : ChainOf(AsWindow(FocusWindow())))
	{
		if (w->KeyPressed(text))
			return true;
	}
	return HasModalWindow();
}

bool URootWindow::OnKeyDown(uint8_t key)
{
	EnsureFocus();
	UWindow* focus = AsWindow(FocusWindow());
	if (!focus)
		return HasModalWindow();
	WindowHost* host = GetWindowHost();
	if (host && host->IsKeyHeld(0x12) && focus->acceleratorKey() != 0)
	{
		if (focus->AcceleratorKeyPressed(std::string(1, char(focus->acceleratorKey() & 0xFF))))
			return true;
	}
	// The raw event goes up the whole chain before the virtual one starts, so a parent's raw
	// handler comes before the focus window's own VirtualKeyPressed.
	std::vector<UWindow*> chain = ChainOf(focus);
	for (UWindow* w : chain)
	{
		if (w->RawKeyPressed(key, 1, false))
			return true;
	}
	for (UWindow* w : chain)
	{
		if (w->VirtualKeyPressed(key, false))
			return true;
	}
	return HasModalWindow();
}

bool URootWindow::OnKeyUp(uint8_t key)
{
	for (UWindow* w : ChainOf(AsWindow(FocusWindow())))
	{
		if (w->RawKeyPressed(key, 3, false))
			return true;
	}
	return HasModalWindow();
}
