// Giving back what a level left behind: the objects of its package that
// nothing else can reach any more.

#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uobject.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace
{
	bool Contains(const std::vector<GCBlock*>& sorted, const GCBlock* block)
	{
		return std::binary_search(sorted.begin(), sorted.end(), block);
	}

	// The heap holds packages and script objects only: the object of a
	// block, or null for a package.
	UObject* ObjectOf(GCBlock* block)
	{
		GCObject* object = block->Object();
		return object->IsPackage() ? nullptr : static_cast<UObject*>(object);
	}

	// The references an object holds that keep another alive: its class and
	// property values (the object's own marking) and a struct's script text.
	GCBlock* MarkHeld(GCBlock* head, GCBlock* block)
	{
		head = block->Object()->MarkReferences(head);
		if (UObject* object = ObjectOf(block))
		{
			if (auto* structure = UObject::TryCast<UStruct>(object))
				head = GC::Mark(head, structure->ScriptText);
		}
		return head;
	}

	// Every live block unmarked again, as allocation leaves it.
	void ClearMarks()
	{
		for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
		{
			block->Header |= 1;
			block->MarkNext = nullptr;
		}
	}
}

size_t PackageManager::ReclaimUnreferenced(std::vector<Package*>& left, const std::function<bool(UObject*)>& freeable)
{
	std::sort(left.begin(), left.end());
	left.erase(std::unique(left.begin(), left.end()), left.end());
	std::erase(left, nullptr);
	if (left.empty())
		return 0;
	auto isLeft = [&](const Package* package) { return std::binary_search(left.begin(), left.end(), package); };

	// The packages' objects, those that may go and those that stay whatever
	// refers to them (the packages that hold such objects stay too).
	std::vector<GCBlock*> candidates;
	std::vector<Package*> keepingObjects;
	for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
	{
		UObject* object = ObjectOf(block);
		if (!object || !isLeft(object->Package))
			continue;
		if (freeable(object))
			candidates.push_back(block);
		else
			keepingObjects.push_back(object->Package);
	}
	std::sort(candidates.begin(), candidates.end());
	std::sort(keepingObjects.begin(), keepingObjects.end());
	keepingObjects.erase(std::unique(keepingObjects.begin(), keepingObjects.end()), keepingObjects.end());
	auto isPackageBlock = [&](const GCBlock* block) {
		return std::any_of(left.begin(), left.end(), [&](const Package* package) { return GCBlock::FromObject(package) == block; });
	};

	// Marked from everything that is neither a candidate nor one of the
	// packages (their tables are made to forget what goes), then through
	// the candidates reached.
	try
	{
		GCBlock* head = nullptr;
		for (GCBlock* block = GC::FirstBlock(); block; block = block->LiveNext)
		{
			if (!Contains(candidates, block) && !isPackageBlock(block))
				head = MarkHeld(head, block);
		}
		while (head)
		{
			GCBlock* block = head;
			head = block->MarkNext;
			if (Contains(candidates, block))
				head = MarkHeld(head, block);
		}
	}
	catch (const std::exception&)
	{
		// An object whose values cannot be walked: nothing is given back.
		ClearMarks();
		return 0;
	}

	std::vector<GCBlock*> unreached;
	std::vector<UObject*> unreachedObjects;
	std::vector<Package*> stillHeld;
	for (GCBlock* block : candidates)
	{
		auto* object = static_cast<UObject*>(block->Object());
		if (block->Header & 1)
		{
			unreached.push_back(block);
			unreachedObjects.push_back(object);
		}
		else
		{
			stillHeld.push_back(object->Package);
		}
	}
	ClearMarks();
	std::sort(stillHeld.begin(), stillHeld.end());
	stillHeld.erase(std::unique(stillHeld.begin(), stillHeld.end()), stillHeld.end());

	std::sort(unreachedObjects.begin(), unreachedObjects.end());
	for (Package* package : left)
	{
		const bool heldByName = std::any_of(packages.begin(), packages.end(), [&](const auto& entry) { return entry.second && entry.second->Object == package; });
		const bool keeps = heldByName || std::binary_search(keepingObjects.begin(), keepingObjects.end(), package) ||
			std::binary_search(stillHeld.begin(), stillHeld.end(), package);
		if (keeps)
		{
			package->ForgetObjects(unreachedObjects);
		}
		else
		{
			packageStreams.remove_if([package](const OpenStream& open) { return open.package == package; });
			unreached.push_back(GCBlock::FromObject(package));
		}
	}
	// What is still reached may go later.
	left = std::move(stillHeld);

	const size_t count = unreachedObjects.size();
	GC::Reclaim(std::move(unreached));
	return count;
}
