#pragma once

#include "vm/iterator.h"

#include <cstddef>
#include <string>
#include <vector>

class PackageManager;
class UClass;
class UObject;
struct GCBlock;

// The foreach iterators of script class Object.

// Every live object of a class, newest first: each step walks on along the
// object heap's list from where the last one stopped, so objects made during
// the loop are not visited. An object counts when its class, or a class it
// derives from, has the base class's name (a class of the same name in
// another package counts too) and, with an outer filter, when its Outer is
// the filter. Without a base class the loop is empty. At the end the loop
// variable becomes None.
class AllObjectsIterator : public Iterator
{
public:
	AllObjectsIterator(UClass* baseClass, UObject*& variable, UObject* outerFilter);
	bool Next() override;

private:
	UClass* baseClass;
	UObject*& variable;
	UObject* outerFilter;
	GCBlock* next;
};

// The names of the game's package files (without folder and extension) with
// an extension and a name prefix, in the order of the package manager's table
// of package files, taken when the loop starts. An empty extension or prefix
// takes any; the extension compares byte for byte, the prefix without regard
// to ASCII case. At the end the loop variable becomes the empty string.
class AllFilesIterator : public Iterator
{
public:
	AllFilesIterator(const PackageManager& manager, const std::string& extension, const std::string& prefix, std::string& variable);
	bool Next() override;

private:
	std::vector<std::string> names;
	size_t position = 0;
	std::string& variable;
};

// A loop that runs zero times and writes nothing: the iterators the engine
// does not implement.
class EmptyIterator : public Iterator
{
public:
	bool Next() override { return false; }
};

// Hands a new iterator to the foreach statement that called the native; one
// that is still waiting there is destroyed first.
void SetPendingIterator(Iterator* iterator);
