/*
 * Supplies the loops behind script foreach statements. An iterator keeps a reference to the loop
 * variable, so that variable must outlive it; each Next call writes the next match there and
 * returns true, or clears it and returns false at the end. Objects are looked up on the live heap
 * step by step, whereas file names are collected in the constructor. SetPendingIterator passes an
 * iterator on through the shared PendingIterator pointer, which owns it.
 */
#include "natives/objectiterators.h"

#include "core/gc.h"
#include "core/namestring.h"
#include "package/propertyoffset.h"
#include "package/propertyoffsets_core.h"
#include "package/ufield.h"
#include "package/uobject.h"
#include "package/packagemanager.h"

#include <cstdint>
#include <string_view>

namespace
{
	// The file name after the last path separator.
	std::string_view FileNameOf(std::string_view path)
	{
		size_t slash = path.find_last_of("/\\");
		return slash == std::string_view::npos ? path : path.substr(slash + 1);
	}

	// The object's Outer through the bound offset; an object whose property
	// block can't hold it (a bare property, say) has none. An offset that the
	// running game does not bind raises.
	UObject* OuterOf(UObject* object)
	{
		const PropertyOffset& offset = PropOffsets_Object.Outer;
		if (offset.DataOffset == ~uint64_t(0))
			ThrowPropertyOffsetOutOfBounds();
		const PropertyDataBlock& data = object->PropertyData;
		// The size is compared first because the subtraction is unsigned and would wrap for a
		// smaller block. With 8-byte pointers and a 16-byte block, offset 8 is the last one
		// accepted.
		if (data.Size < sizeof(UObject*) || offset.DataOffset > data.Size - sizeof(UObject*))
			return nullptr;
		return PropertyRef<UObject*>(object, offset);
	}

	bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
	{
		return text.size() >= prefix.size() && CaseInsensitiveEquals(text.substr(0, prefix.size()), prefix);
	}
}

AllObjectsIterator::AllObjectsIterator(UClass* baseClass, UObject*& variable, UObject* outerFilter)
	: baseClass(baseClass), variable(variable), outerFilter(outerFilter), next(GC::FirstBlock())
{
}

bool AllObjectsIterator::Next()
{
	if (baseClass)
	{
		const NameString className = baseClass->Name;
		while (next)
		{
			GCBlock* block = next;
			// Advances before any test, so that both a skipped object and a returned one leave
			// next on the block where the walk resumes.
			next = block->LiveNext;
			UObject* object = dynamic_cast<UObject*>(block->Object());
			if (!object || !object->IsA(className))
				continue;
			if (outerFilter && OuterOf(object) != outerFilter)
				continue;
			variable = object;
			return true;
		}
	}
	next = nullptr;
	variable = nullptr;
	return false;
}

AllFilesIterator::AllFilesIterator(const PackageManager& manager, const std::string& extension, const std::string& prefix, std::string& variable) : variable(variable)
{
	// The file's own name and extension, as the package opened from it keeps them.
	std::string wantedExtension = "." + extension;
	for (const auto& [name, path] : manager.packageFiles)
	{
		std::string_view fileName = FileNameOf(path);
		size_t dot = fileName.rfind('.');
		std::string_view stem = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
		// The extension keeps its dot, as wantedExtension does: "Entry.unr" splits into "Entry"
		// and ".unr". Callers pass "unr"; ".unr" would become "..unr" and match nothing.
		std::string_view fileExtension = dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
		if (!extension.empty() && fileExtension != wantedExtension)
			continue;
		if (!prefix.empty() && !StartsWithIgnoringCase(stem, prefix))
			continue;
		// Copies the stem, since the view points into the package manager's own path string.
		names.emplace_back(stem);
	}
}

bool AllFilesIterator::Next()
{
	if (position >= names.size())
	{
		variable.clear();
		return false;
	}
	variable = names[position++];
	return true;
}

// Takes ownership of the iterator. It must not be the one already pending, which is deleted before
// the pointer is stored.
void SetPendingIterator(Iterator* iterator)
{
	delete PendingIterator;
	PendingIterator = iterator;
}
