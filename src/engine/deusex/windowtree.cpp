/*
 * Links windows into a tree through parent, first and last child and both sibling links, and keeps
 * those links consistent as windows come and go. NewChild and Raise put a window at the end of its
 * parent's child list and Lower at the start, so the last child counts as the top one.
 * DetachFromParent does the unlinking for Destroy, Raise and Lower. Code that must tell former
 * parents about a change collects them before the links are cut. The lookups climb parent links or
 * follow sibling links, counting their steps.
 */
#include "deusex/windows.h"

#include "core/errors.h"
#include "deusex/windowwalk.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "vm/scripterrors.h"

#include <functional>
#include <vector>

namespace
{
	using Walk = WindowWalk;

	// The links are plain object references, so they pass through here before use; the null at the
	// end of a list is what stops the loops below.
	UWindow* AsWindow(UObject* object)
	{
		return UObject::TryCast<UWindow>(object);
	}

	// Whether any child of window answers true, each asked of its own
	// children too.
	bool AnyChild(UWindow* window, bool (UWindow::*asks)(bool))
	{
		Walk walk;
		for (UWindow* child = AsWindow(window->firstChild()); child; child = AsWindow(child->nextSibling()))
		{
			walk.Step();
			// Passing true makes the child ask its own children in turn, so the search goes depth
			// first and stops at the first yes.
			if ((child->*asks)(true))
				return true;
		}
		return false;
	}

	// The top window of the tree.
	UWindow* TopOf(UWindow* window)
	{
		Walk walk;
		while (UWindow* parent = window->GetParent())
		{
			walk.Step();
			window = parent;
		}
		return window;
	}

	// Whether the window is the ancestor or the window itself.
	bool IsAtOrBelow(UObject* object, UWindow* ancestor)
	{
		// Climbing from the object costs only its depth in the tree, where searching down from the
		// ancestor would visit the whole subtree.
		Walk walk;
		for (UWindow* window = AsWindow(object); window; window = window->GetParent())
		{
			walk.Step();
			if (window == ancestor)
				return true;
		}
		return false;
	}

	// The windows above the window, nearest first.
	std::vector<UWindow*> Ancestors(UWindow* window)
	{
		// The result is a copy, so it still names the former parents after the links have changed.
		std::vector<UWindow*> above;
		Walk walk;
		for (UWindow* ancestor = window->GetParent(); ancestor; ancestor = ancestor->GetParent())
		{
			walk.Step();
			above.push_back(ancestor);
		}
		return above;
	}

	// The first window along the links from the first one, visible when asked.
	template<typename Next>
	UWindow* FirstAlong(UObject* first, bool visibleOnly, Next next)
	{
		// The starting window is tested too, so callers pass the neighbour or end child, not the
		// window they stand on.
		Walk walk;
		for (UWindow* window = AsWindow(first); window; window = AsWindow(next(window)))
		{
			walk.Step();
			if (!visibleOnly || window->bIsVisible())
				return window;
		}
		return nullptr;
	}
}

UWindow* UWindow::NewChild(UClass* windowClass, bool show)
{
	if (!windowClass)
		return nullptr;
	// A loop above this window raises before anything is made.
	std::vector<UWindow*> above = Ancestors(this);
	PackageManager* manager = Package ? Package->GetPackageManager() : nullptr;
	if (!manager)
		ThrowError("NewChild: the window " + Name.ToString() + " belongs to no package manager");
	::Package* transient = manager->GetPackage(NameString("Transient"));
	UWindow* child = UObject::Cast<UWindow>(transient->NewObject(windowClass->Name, windowClass, ObjectFlags(0x4000), true));

	// The child goes in as the last sibling. Its prevSibling takes the old last child here, before
	// lastChild is overwritten below.
	child->parentOwner() = this;
	child->prevSibling() = lastChild();
	child->nextSibling() = nullptr;
	child->firstChild() = nullptr;
	child->lastChild() = nullptr;
	child->bIsVisible() = show;
	child->bIsSensitive() = true;
	if (UWindow* last = AsWindow(lastChild()))
		last->nextSibling() = child;
	lastChild() = child;
	if (!firstChild())
		firstChild() = child;

	// InitWindow runs once the links are complete, so it can already reach the parent and the
	// root. This window then hears ChildAdded, and the windows above it hear DescendantAdded,
	// nearest first.
	child->InitWindow();
	ChildAdded(child);
	for (UWindow* ancestor : above)
		ancestor->DescendantAdded(child);
	return child;
}

void UWindow::Destroy()
{
	// The references held by the root and by modal windows are cleared while the parent links are
	// intact, because IsAtOrBelow climbs those links.
	if (URootWindow* root = GetRootWindow())
	{
		// The wrappers let the loop write to the root's own fields; plain values in the list would
		// be copies.
		for (UObject*& reference : { std::ref(root->FocusWindow()), std::ref(root->grabbedWindow()), std::ref(root->lastButtonWindow()), std::ref(root->lastMouseWindow()) })
		{
			// The whole subtree counts: a focus held by a grandchild is dropped as well.
			if (IsAtOrBelow(reference, this))
				reference = nullptr;
		}
	}
	Walk walk;
	for (UWindow* window = this; window; window = window->GetParent())
	{
		walk.Step();
		if (UModalWindow* modal = UObject::TryCast<UModalWindow>(window))
		{
			if (IsAtOrBelow(modal->preferredFocus(), this))
				modal->preferredFocus() = nullptr;
		}
	}

	UWindow* parent = GetParent();
	// Taken before the detach, which clears the parent link and would leave nobody to notify.
	std::vector<UWindow*> above = Ancestors(this);
	DetachFromParent();
	if (parent)
	{
		parent->ChildRemoved(this);
		for (UWindow* ancestor : above)
			ancestor->DescendantRemoved(this);
	}
	// Runs last, when the window is already out of the tree and its former parents have been told.
	DestroyWindow();
}

void UWindow::DestroyAllChildren()
{
	Walk walk;
	// The first child is read again on each pass because Destroy unlinks it and moves the next one
	// up.
	while (UWindow* child = AsWindow(firstChild()))
	{
		walk.Step();
		// A child whose parent link points elsewhere would stay first for ever.
		if (child->parentOwner() != this)
			RaiseScriptError("The window links form a cycle");
		child->Destroy();
	}
}

void UWindow::DetachFromParent()
{
	// Closes the gap around the window: taking B out of A, B, C links A to C both ways. For a sole
	// child both ends of the parent's list become null. The window's own children stay attached to
	// it.
	UWindow* parent = GetParent();
	UWindow* previous = AsWindow(prevSibling());
	UWindow* next = AsWindow(nextSibling());
	if (previous)
		previous->nextSibling() = next;
	if (next)
		next->prevSibling() = previous;
	if (parent)
	{
		if (parent->firstChild() == this)
			parent->firstChild() = next;
		if (parent->lastChild() == this)
			parent->lastChild() = previous;
	}
	prevSibling() = nullptr;
	nextSibling() = nullptr;
	parentOwner() = nullptr;
}

void UWindow::Raise()
{
	// The parent is kept in a local because the detach clears the link. Raising A in A, B, C gives
	// B, C, A; no added or removed event is sent.
	UWindow* parent = GetParent();
	if (!parent)
		return;
	DetachFromParent();
	parentOwner() = parent;
	if (UWindow* last = AsWindow(parent->lastChild()))
	{
		last->nextSibling() = this;
		prevSibling() = last;
	}
	else
	{
		// The list is empty after the detach when this was the sole child, so it becomes both
		// first and last.
		parent->firstChild() = this;
	}
	parent->lastChild() = this;
}

void UWindow::Lower()
{
	// The mirror of Raise: lowering C in A, B, C gives C, A, B.
	UWindow* parent = GetParent();
	if (!parent)
		return;
	DetachFromParent();
	parentOwner() = parent;
	if (UWindow* first = AsWindow(parent->firstChild()))
	{
		first->prevSibling() = this;
		nextSibling() = first;
	}
	else
	{
		parent->lastChild() = this;
	}
	parent->firstChild() = this;
}

URootWindow* UWindow::GetRootWindow()
{
	// Null when the top of the tree is not a root window, as for a subtree that has been detached.
	return UObject::TryCast<URootWindow>(TopOf(this));
}

UModalWindow* UWindow::GetModalWindow()
{
	// The search starts at the window itself, so a modal window answers with itself.
	Walk walk;
	for (UWindow* window = this; window; window = window->GetParent())
	{
		walk.Step();
		if (UModalWindow* modal = UObject::TryCast<UModalWindow>(window))
			return modal;
	}
	return nullptr;
}

UTabGroupWindow* UWindow::GetTabGroupWindow()
{
	Walk walk;
	for (UWindow* window = this; window; window = window->GetParent())
	{
		walk.Step();
		if (UTabGroupWindow* group = UObject::TryCast<UTabGroupWindow>(window))
			return group;
	}
	return nullptr;
}

UObject* UWindow::GetPlayerPawn()
{
	URootWindow* root = GetRootWindow();
	return root ? root->parentPawn() : nullptr;
}

UWindow* UWindow::GetTopChild(bool visibleOnly)
{
	// Walks from the top child downwards, so hidden children on top are passed over when
	// visibleOnly is set.
	return FirstAlong(lastChild(), visibleOnly, [](UWindow* w) { return w->prevSibling(); });
}

UWindow* UWindow::GetBottomChild(bool visibleOnly)
{
	return FirstAlong(firstChild(), visibleOnly, [](UWindow* w) { return w->nextSibling(); });
}

UWindow* UWindow::GetHigherSibling(bool visibleOnly)
{
	return FirstAlong(nextSibling(), visibleOnly, [](UWindow* w) { return w->nextSibling(); });
}

UWindow* UWindow::GetLowerSibling(bool visibleOnly)
{
	return FirstAlong(prevSibling(), visibleOnly, [](UWindow* w) { return w->prevSibling(); });
}

void UWindow::Show(bool show)
{
	// An unchanged state returns early, so VisibilityChanged is raised for real changes only.
	if (bool(bIsVisible()) == show)
		return;
	if (!show)
	{
		// Hiding gives the focus up: a modal window remembers it first.
		if (UModalWindow* modal = UObject::TryCast<UModalWindow>(this))
		{
			// Must be read before the root's focus is cleared on the next lines, or there would be
			// nothing to remember.
			modal->preferredFocus() = GetFocusWindow();
			if (URootWindow* root = GetRootWindow())
				root->SetRootFocusWindow(nullptr);
		}
		else if (IsFocusWindow())
		{
			SetFocusWindow(nullptr);
		}
	}
	bIsVisible() = show;
	VisibilityChanged(show);
}

bool UWindow::IsVisible(bool recurse)
{
	// Recursion looks down, not up: a hidden window with a visible descendant answers true, and a
	// hidden parent does not make a visible window answer false.
	return bIsVisible() || (recurse && AnyChild(this, &UWindow::IsVisible));
}

void UWindow::SetSensitivity(bool sensitive)
{
	if (bool(bIsSensitive()) == sensitive)
		return;
	bIsSensitive() = sensitive;
	SensitivityChanged(sensitive);
}

bool UWindow::IsSensitive(bool recurse)
{
	// As with IsVisible, a sensitive descendant is enough for a yes when recurse is set.
	return bIsSensitive() || (recurse && AnyChild(this, &UWindow::IsSensitive));
}
