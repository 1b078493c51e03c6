#pragma once

#include "core/namestring.h"
#include "core/rotator.h"
#include "core/vec.h"
#include "deusex/extension.h"
#include "package/propertyoffset.h"
#include "package/uobject.h"

#include <cstdint>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <vector>

// Deus Ex's story state: the flag store (script class FlagBase) and its flags,
// named, typed values with an expiration number. A flag is an object of one of
// seven typed subclasses of Flag in "Transient", named after the flag; the
// store finds it through 64 bucket chains linked through the flags' nextFlag,
// on the case-folded name index modulo 64. extension.h includes this after
// the declaration of UExtensionObject.

class UFlagBase;

// The type codes of the flags; a flag is its name and its type code.
namespace FlagType
{
	constexpr uint8_t Bool = 0;
	constexpr uint8_t Byte = 1;
	constexpr uint8_t Int = 2;
	constexpr uint8_t Float = 3;
	constexpr uint8_t Name = 4;
	constexpr uint8_t Vector = 5;
	constexpr uint8_t Rotator = 6;
}

class UFlag : public UExtensionObject
{
	QE_NATIVE_CLASS(UFlag)
public:
	using UExtensionObject::UExtensionObject;

	UObject*& FlagBase();
	NameString& FlagName();
	uint8_t& flagType();
	int32_t& flagHash();
	int32_t& expiration();
	UObject*& nextFlag();
};

class UFlagBool : public UFlag
{
	QE_NATIVE_CLASS(UFlagBool)
public:
	using UFlag::UFlag;
	using ValueType = bool;
	static constexpr uint8_t Type = FlagType::Bool;
	static constexpr const char* ClassPath = "Extension.FlagBool";
	BitfieldBool Value();
};

class UFlagByte : public UFlag
{
	QE_NATIVE_CLASS(UFlagByte)
public:
	using UFlag::UFlag;
	using ValueType = uint8_t;
	static constexpr uint8_t Type = FlagType::Byte;
	static constexpr const char* ClassPath = "Extension.FlagByte";
	uint8_t& Value();
};

class UFlagInt : public UFlag
{
	QE_NATIVE_CLASS(UFlagInt)
public:
	using UFlag::UFlag;
	using ValueType = int32_t;
	static constexpr uint8_t Type = FlagType::Int;
	static constexpr const char* ClassPath = "Extension.FlagInt";
	int32_t& Value();
};

class UFlagFloat : public UFlag
{
	QE_NATIVE_CLASS(UFlagFloat)
public:
	using UFlag::UFlag;
	using ValueType = float;
	static constexpr uint8_t Type = FlagType::Float;
	static constexpr const char* ClassPath = "Extension.FlagFloat";
	float& Value();
};

class UFlagName : public UFlag
{
	QE_NATIVE_CLASS(UFlagName)
public:
	using UFlag::UFlag;
	using ValueType = NameString;
	static constexpr uint8_t Type = FlagType::Name;
	static constexpr const char* ClassPath = "Extension.FlagName";
	NameString& Value();
};

class UFlagVector : public UFlag
{
	QE_NATIVE_CLASS(UFlagVector)
public:
	using UFlag::UFlag;
	using ValueType = vec3;
	static constexpr uint8_t Type = FlagType::Vector;
	static constexpr const char* ClassPath = "Extension.FlagVector";
	vec3& Value();
};

class UFlagRotator : public UFlag
{
	QE_NATIVE_CLASS(UFlagRotator)
public:
	using UFlag::UFlag;
	using ValueType = Rotator;
	static constexpr uint8_t Type = FlagType::Rotator;
	static constexpr const char* ClassPath = "Extension.FlagRotator";
	Rotator& Value();
};

// One open iteration of a store.
struct FlagIterator
{
	// The bucket being walked; 64 once the iteration has finished.
	int32_t Bucket = 0;
	// The next flag to examine.
	UObject* Current = nullptr;
	std::optional<uint8_t> TypeFilter;
	// The loop check of the walk through the current bucket: a flag met
	// again means the chain runs in a circle.
	UObject* Mark = nullptr;
	uint32_t Steps = 0;
	uint32_t Limit = 2;
};

class UFlagBase : public UExtensionObject
{
	QE_NATIVE_CLASS(UFlagBase)
public:
	using UExtensionObject::UExtensionObject;
	~UFlagBase() override;

	// The iterations hold flags that may be unlinked meanwhile: they stay
	// alive while an iteration can still return them; so do the flags of the
	// look-up index.
	GCBlock* MarkReferences(GCBlock* head) override;

	static constexpr int32_t BucketCount = 64;
	static int32_t BucketOf(const NameString& name) { return int32_t(uint32_t(name.FoldedIndex) % BucketCount); }

	int32_t& defaultFlagExpiration();
	// The heads of the bucket chains. A class whose hashTable is no array of
	// at least 64 object references raises instead of being indexed past it.
	// The first call on a store links its flags by this run's name indices
	// (RelinkByName).
	UObject** hashTable();

	// Makes the chains those of this run, once per store object: a store read
	// from a file (a saved game) holds the chains of the run that wrote it,
	// whose name indices differ from this run's. When a flag lies in a bucket
	// other than its name's, every flag is linked again into its name's
	// bucket: the flags that come together in a bucket keep the order in which
	// a walk of the old buckets 0 to 63 met them, the first flag of a name and
	// type met stays and later ones are left out (a walk would never reach
	// them), and flagHash takes the new bucket. A store whose flags all lie
	// where their names belong stays as it is.
	void RelinkByName();

	// The flag of that name and type, or null.
	UFlag* FindFlag(const NameString& name, uint8_t type);

	// Steps 1-9 of setting a flag: the existing flag with its expiration
	// renewed, or a new one at the head of its bucket; null when it is missing
	// and addIfMissing is false. A class that can't be found raises "Could
	// not find class " + its path, without call stacks, and is looked up
	// again the next time.
	template<typename T>
	T* CreateFlag(const NameString& name, std::optional<bool> addIfMissing, std::optional<int32_t> expiration);

	// Set: creates or updates the flag and stores the value; false when the
	// flag is missing and addIfMissing is false.
	template<typename T>
	bool SetFlag(const NameString& name, const typename T::ValueType& value, std::optional<bool> addIfMissing, std::optional<int32_t> expiration);
	// Get: the value, or the type's zero value when there is no such flag.
	template<typename T>
	typename T::ValueType GetFlag(const NameString& name);

	bool CheckFlag(const NameString& name, uint8_t type) { return FindFlag(name, type) != nullptr; }
	bool DeleteFlag(const NameString& name, uint8_t type);
	void SetExpiration(const NameString& name, uint8_t type, int32_t expiration);
	int32_t GetExpiration(const NameString& name, uint8_t type);
	void DeleteExpiredFlags(int32_t criterion);
	void SetDefaultExpiration(int32_t expiration) { defaultFlagExpiration() = expiration; }
	void DeleteAllFlags();

	int32_t CreateIterator(std::optional<uint8_t> typeFilter);
	// The next flag of the iteration: false (name None) when the handle is
	// unknown or the iteration has finished; type is written only with a flag.
	bool GetNextFlag(int32_t handle, NameString& name, uint8_t* type);
	void DestroyIterator(int32_t handle) { iterators.erase(handle); }

	// The class of each type code, looked up on its first creation.
	std::vector<UClass*> flagClassCache;
	std::unordered_map<int32_t, FlagIterator> iterators;
	int32_t nextIteratorId = 1;

	// The object of a chain as a flag, or the cast error. The dynamic types
	// found to be flags are kept, so that a walk compares types instead of
	// casting every object it passes.
	UFlag* AsFlag(UObject* object);

private:
	// The flags of one bucket by name and type, as a walk of its chain from
	// Head finds them (the first of a name and type in chain order). The
	// store's own operations keep it in step with the chain; a bucket whose
	// head is no longer Head is walked again.
	struct BucketIndex
	{
		UObject* Head = nullptr;
		bool Built = false;
		std::unordered_map<uint64_t, UFlag*> Flags;
	};
	static uint64_t IndexKey(const NameString& name, uint8_t type) { return (uint64_t(uint32_t(name.FoldedIndex)) << 8) | type; }
	BucketIndex& IndexedBucket(UObject** table, int32_t bucket);
	BucketIndex index[BucketCount];

	UClass* FlagClass(uint8_t type, const char* classPath);
	const std::type_info* flagTypes[8] = {};
	// The layout whose hashTable was found to be an array of 64 references.
	const void* checkedLayout = nullptr;
	// RelinkByName has run on this store.
	bool linkedByName = false;
	void Relink(UObject** table);
};
