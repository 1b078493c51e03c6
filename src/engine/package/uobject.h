#pragma once

#include "core/array.h"
#include "core/errors.h"
#include "core/gc.h"
#include "core/namestring.h"
#include "package/objectflags.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

class UObject;
class UStruct;
class UClass;
class UProperty;
class UBoolProperty;
class UArrayProperty;
class UField;
class UFunction;
class UState;
class Package;
class ObjectStream;
class ObjectStreamWriter;
class Frame;

// Declares the native class name that casts and messages use ("class UTexture").
// Every native class names itself; type names are never taken from typeid.
#define QE_NATIVE_CLASS(name) \
public: \
	static constexpr const char* NativeClassName = #name;

// The storage of an object's script-visible values, laid out by a struct.
// Values are constructed, copied and destroyed only through the properties of
// that struct.
class PropertyDataBlock
{
public:
	PropertyDataBlock() = default;
	~PropertyDataBlock();
	PropertyDataBlock(const PropertyDataBlock&) = delete;
	PropertyDataBlock& operator=(const PropertyDataBlock&) = delete;

	// Lays the block out for the struct and fills it: an object's block copies
	// the struct's own block (the class defaults); a struct's own block copies the
	// base struct's defaults for inherited properties and default-constructs the
	// rest. The old buffer is freed without destroying its values.
	void Init(UStruct* layout);

	// Data + offset; raises "Property offset out of bounds!" unless offset < Size
	// (compared unsigned, so an absent offset of -1 fails).
	void* ValueRef(uint64_t offset) const;
	// The same for a value of the given length: the whole value must lie in the block.
	void* ValueRef(uint64_t offset, uint64_t length) const;

	// Frees the buffer without destroying values.
	void FreeBuffer();
	// Destroys the values through the properties of the struct that laid the
	// block out, then frees the buffer.
	void DestroyValuesAndFree();

	// Reads a tagged property list into the block, which Init has laid out.
	void LoadTagged(ObjectStream* stream);
	// Writes the block's values as a tagged property list ending in "None";
	// with defaults (a block laid out by the same struct), values equal to the
	// defaults are left out.
	void SaveTagged(ObjectStreamWriter* stream, PropertyDataBlock* defaults);

	// Every object carries a block: its members are packed into three words.
	void* Data = nullptr;
	UStruct* Struct = nullptr;
	uint32_t Size = 0;

private:
	// Init for any block, out of line: most blocks need none of it.
	[[gnu::noinline]] void InitGenerally(UStruct* layout);
	// Init's checks and construction of the values from the one at first on,
	// which is not a plain value inside both blocks; with indices, of the
	// values at those places in the list only (count of them), from the first.
	[[gnu::noinline]] void BuildValues(uint64_t first, uint64_t bothSizes, const uint32_t* indices, uint64_t count);

	// ValueRef's errors, kept out of its inline body.
	[[noreturn, gnu::cold]] static void ThrowValueOutOfBounds(uint64_t offset, uint64_t size);
	[[noreturn, gnu::cold]] static void ThrowValueOutOfBounds(uint64_t offset, uint64_t length, uint64_t size);

	// The size class of the small-block pool that Data came from; 0 for a
	// buffer of the general allocator.
	uint32_t poolClass = 0;
};

// Every loaded value is reached through these: inline, with the errors out of line.
inline void* PropertyDataBlock::ValueRef(uint64_t offset) const
{
	if (offset >= Size) [[unlikely]]
		ThrowValueOutOfBounds(offset, Size);
	return static_cast<uint8_t*>(Data) + offset;
}

inline void* PropertyDataBlock::ValueRef(uint64_t offset, uint64_t length) const
{
	if (offset >= Size || length > Size - offset) [[unlikely]]
		ThrowValueOutOfBounds(offset, length, Size);
	return static_cast<uint8_t*>(Data) + offset;
}

// What a package export still needs to be loaded.
struct PendingLoad
{
	::Package* Package = nullptr;
	int32_t ExportIndex = 0;
	NameString Name;
	UClass* Class = nullptr;
	UObject* Outer = nullptr;

	// One record is made and dropped for every object loaded from a package:
	// they come from the pool of small value blocks (main thread only).
	static void* operator new(size_t size);
	static void operator delete(void* record, size_t size) noexcept;
};

// The events an object has disabled, by the name of the state they were
// disabled in. Few objects ever disable one: the map is made on first use,
// and until then the object carries one pointer for it.
class DisabledEventMap
{
public:
	using Map = std::map<NameString, std::set<NameString>>;

	bool empty() const { return !map || map->empty(); }
	size_t size() const { return map ? map->size() : 0; }
	void clear() { map.reset(); }

	// The events disabled in the state, made empty when the state has none.
	std::set<NameString>& operator[](const NameString& state)
	{
		if (!map)
			map = std::make_unique<Map>();
		return (*map)[state];
	}

	Map::const_iterator find(const NameString& state) const { return map ? map->find(state) : Empty().end(); }
	Map::const_iterator begin() const { return map ? map->begin() : Empty().begin(); }
	Map::const_iterator end() const { return map ? map->end() : Empty().end(); }

private:
	static const Map& Empty()
	{
		static const Map none;
		return none;
	}

	std::unique_ptr<Map> map;
};

// The field classes that carry a kind bit of their own (ufield.h): a cast to
// one of them tests the bit instead of the dynamic type.
template<typename T>
constexpr bool IsFieldKindClass = std::is_same_v<T, UField> || std::is_same_v<T, UProperty> || std::is_same_v<T, UBoolProperty> ||
	std::is_same_v<T, UArrayProperty> || std::is_same_v<T, UStruct> || std::is_same_v<T, UFunction> || std::is_same_v<T, UState> || std::is_same_v<T, UClass>;

// The field as T when it is one, by its kind bits; defined in ufield.h.
template<typename T>
T* FieldKindCast(UField* field);

// A property's offset and bit mask; offset -1 when absent.
struct PropertyOffsetAndMask
{
	int64_t Offset = -1;
	uint32_t BitMask = 1;
};

// The base of every script object.
class UObject : public GCObject
{
	QE_NATIVE_CLASS(UObject)
public:
	UObject(NameString name, UClass* cls, ObjectFlags flags);
	~UObject() override;
	UObject(const UObject&) = delete;
	UObject& operator=(const UObject&) = delete;

	GCBlock* MarkReferences(GCBlock* head) override;
	void ReleaseValues() override;
	// The object as a field; null for any other object.
	virtual UField* AsField() { return nullptr; }
	virtual void Load(ObjectStream* stream);
	virtual void Save(ObjectStreamWriter* stream);
	virtual std::string GetPropertyAsString(const NameString& name);
	virtual void SetPropertyFromString(const NameString& name, const std::string& value);
	// Writes the object's configuration properties through its class
	// (UClass::SaveObjectConfig with this object's block).
	virtual void SaveConfig();

	// Property look-up by name in the struct that lays out this object's block.
	UProperty* GetProperty(const NameString& name);
	bool HasProperty(const NameString& name);
	PropertyOffsetAndMask GetPropertyDataOffset(const NameString& name);
	void* PropertyValueRef(UProperty* property);
	void* PropertyValueRefByName(const NameString& name);

	bool GetBoolPropertyByName(const NameString& name);
	uint8_t GetBytePropertyByName(const NameString& name);
	int32_t GetIntPropertyByName(const NameString& name);
	UObject* GetObjectPropertyByName(const NameString& name);
	void SetBoolPropertyByName(const NameString& name, bool value);
	void SetFloatPropertyByName(const NameString& name, float value);
	void SetIntPropertyByName(const NameString& name, int32_t value);
	void SetNamePropertyByName(const NameString& name, const NameString& value);
	void SetPointerPropertyByName(const NameString& name, void* value);
	void SetStringPropertyByName(const NameString& name, const std::string& value);
	// Stores an object reference into an object property (the "Outer" of a load).
	void SetObjectPropertyByName(const NameString& name, UObject* value);

	NameString GetClassName() const;
	NameString GetQualifiedClassName() const;
	// The object's name with its package and, for an export, the outers
	// between them ("Engine.Actor.Touch"), for messages; the name alone for an
	// object of no package.
	std::string GetPathName() const;
	bool IsA(const NameString& className) const;
	Array<UProperty*> GetTravelProperties();

	// The name of the state frame's current state; "None" without frame or state.
	NameString GetStateName();
	// Changes to the state of that name ("Auto": the class chain's automatic
	// state; "None": no state) at the label ("None": "Begin"), raising
	// EndState in the old state and BeginState in the new one. Every disabled
	// event is enabled again.
	void GotoState(const NameString& stateName, const NameString& labelName);
	// Whether an event may be delivered now: the masks of the current state and
	// of the class (event ids below 64), then the events disabled in the state.
	bool IsEventEnabled(int32_t eventId);
	// As IsEventEnabled for a fixed event; any other name is enabled unless it
	// is disabled in the current state.
	bool IsEventEnabledByName(const NameString& eventName);
	// Adds the event to the events disabled in the current state.
	void DisableEvent(const NameString& eventName);
	// Removes the event from the events disabled in the current state.
	void EnableEvent(const NameString& eventName);
	// True when the event is disabled in the current state.
	bool IsEventDisabled(const NameString& eventName);

	// Loads a delay-loaded export now; does nothing once loaded. An error
	// raised while it loads names the object that failed, the innermost one
	// when loads nest: " (while loading <class> <path name>)" ends the first
	// line of its text unless that line names the object already.
	void LoadNow();

	// The raising and the null-returning downcast by dynamic type.
	template<typename T>
	static T* Cast(UObject* object)
	{
		T* result = TryCast<T>(object);
		if (!result && object)
			ThrowCastError(object, T::NativeClassName);
		return result;
	}

	template<typename T>
	static T* TryCast(UObject* object)
	{
		if (!object)
			return nullptr;
		if constexpr (IsFieldKindClass<T>)
		{
			return FieldKindCast<T>(object->AsField());
		}
		else
		{
			try
			{
				return dynamic_cast<T*>(object);
			}
			catch (const std::exception& e)
			{
				ThrowError(e.what());
			}
		}
	}

	[[noreturn]] static void ThrowCastError(UObject* object, const char* nativeClassName);

	DisabledEventMap DisabledEvents;
	std::unique_ptr<::PendingLoad> PendingLoad;
	NameString Name;
	UClass* Class = nullptr;
	::Package* Package = nullptr;
	int32_t ExportIndex = 0;
	ObjectFlags Flags = 0;
	PropertyDataBlock PropertyData;
	std::shared_ptr<Frame> StateFrame;

private:
	// LoadNow's reading of the export, from the record taken off the object.
	void LoadPending(const ::PendingLoad& record);
};

// The script natives Object.SaveConfig and Object.StaticSaveConfig, for engine
// code too: both run the SaveConfig operation of Self (a class object saves its
// own defaults). Whatever it raises passes on; a null Self does nothing.
void ObjectSaveConfig(UObject* self);
void ObjectStaticSaveConfig(UObject* self);
