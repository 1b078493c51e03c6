#pragma once

#include "core/gc.h"
#include "package/uobject.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace qetest
{
	// Objects whose script properties live in zeroed blocks of a layout the
	// test binds itself, all of one size; the blocks go with this.
	class PropertyBlocks
	{
	public:
		explicit PropertyBlocks(uint64_t size) : size(size) {}
		~PropertyBlocks()
		{
			for (UObject* object : objects)
				object->PropertyData.FreeBuffer();
		}
		PropertyBlocks(const PropertyBlocks&) = delete;
		PropertyBlocks& operator=(const PropertyBlocks&) = delete;

		// An object of class T (its class object cls, may be null) with a zeroed block.
		template<typename T>
		T* New(const std::string& name, UClass* cls = nullptr)
		{
			T* object = GC::New<T>(NameString(name), cls, ObjectFlags(0));
			object->PropertyData.Data = std::calloc(1, size);
			object->PropertyData.Size = size;
			objects.push_back(object);
			return object;
		}

	private:
		uint64_t size;
		std::vector<UObject*> objects;
	};
}
