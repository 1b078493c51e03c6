#pragma once

#include "package/uobject.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class UTextBuffer;
class UFunction;
class UState;
class Bytecode;

// The field classes an object belongs to, as bits of UField::FieldKinds.
namespace FieldKind
{
	constexpr uint8_t Property = 0x1;
	constexpr uint8_t BoolProperty = 0x2;
	constexpr uint8_t Struct = 0x4;
	constexpr uint8_t Function = 0x8;
	constexpr uint8_t State = 0x10;
	constexpr uint8_t Class = 0x20;
	constexpr uint8_t ArrayProperty = 0x40;
}

// The functions or states of a struct by name, in name order: one sorted
// array instead of a tree node for every entry, with the part of a map's
// interface that its users take. An insert or erase moves the entries after
// it, so an iterator or reference into it holds only until the next one.
template<typename T>
class FieldsByName
{
public:
	using key_type = NameString;
	using mapped_type = T*;
	using value_type = std::pair<NameString, T*>;
	using iterator = value_type*;
	using const_iterator = const value_type*;
	using size_type = size_t;

	iterator begin() { return entries.data(); }
	iterator end() { return entries.data() + entries.size(); }
	const_iterator begin() const { return entries.data(); }
	const_iterator end() const { return entries.data() + entries.size(); }
	size_t size() const { return entries.size(); }
	bool empty() const { return entries.empty(); }
	void clear() { entries.clear(); }

	iterator find(const NameString& name)
	{
		iterator at = LowerBound(name);
		return at != end() && at->first == name ? at : end();
	}
	const_iterator find(const NameString& name) const { return const_cast<FieldsByName*>(this)->find(name); }
	size_t count(const NameString& name) const { return find(name) != end() ? 1 : 0; }
	bool contains(const NameString& name) const { return find(name) != end(); }

	T*& operator[](const NameString& name)
	{
		iterator at = LowerBound(name);
		if (at == end() || at->first != name)
			at = Insert(at, name, nullptr);
		return at->second;
	}

	T* const& at(const NameString& name) const
	{
		const_iterator found = find(name);
		if (found == end())
			throw std::out_of_range("FieldsByName::at");
		return found->second;
	}

	std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
	std::pair<iterator, bool> emplace(const NameString& name, T* value)
	{
		iterator at = LowerBound(name);
		if (at != end() && at->first == name)
			return { at, false };
		return { Insert(at, name, value), true };
	}

	iterator erase(iterator at) { return entries.data() + (entries.erase(entries.begin() + (at - begin())) - entries.begin()); }
	size_t erase(const NameString& name)
	{
		iterator at = find(name);
		if (at == end())
			return 0;
		erase(at);
		return 1;
	}

	// Sets every field of the list by its name, as operator[] would one at a
	// time: a later field of a name takes the place of an earlier one. Sorted
	// once instead of inserted one by one.
	void Assign(std::vector<value_type>&& fields)
	{
		if (!entries.empty())
		{
			for (const value_type& field : fields)
				(*this)[field.first] = field.second;
			return;
		}
		entries = std::move(fields);
		// Short lists, most of them, are sorted in place without the buffer
		// that a stable sort takes; the order of equal names stays either way.
		auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
		if (entries.size() <= ShortList)
		{
			for (auto it = entries.begin(); it != entries.end(); ++it)
			{
				value_type entry = *it;
				auto to = it;
				for (; to != entries.begin() && less(entry, *std::prev(to)); --to)
					*to = *std::prev(to);
				*to = entry;
			}
		}
		else
		{
			std::stable_sort(entries.begin(), entries.end(), less);
		}
		// The last of each run of one name is the one kept.
		auto kept = entries.begin();
		for (auto it = entries.begin(); it != entries.end(); ++it)
		{
			if (std::next(it) != entries.end() && std::next(it)->first == it->first)
				continue;
			*kept++ = *it;
		}
		entries.erase(kept, entries.end());
	}

	bool operator==(const FieldsByName& other) const { return entries == other.entries; }

private:
	static constexpr size_t ShortList = 32;

	iterator LowerBound(const NameString& name)
	{
		return std::lower_bound(begin(), end(), name, [](const value_type& entry, const NameString& key) { return entry.first < key; });
	}

	iterator Insert(iterator at, const NameString& name, T* value)
	{
		size_t index = size_t(at - begin());
		entries.insert(entries.begin() + index, value_type(name, value));
		return entries.data() + index;
	}

	std::vector<value_type> entries;
};

// A named member of compiled script, chained into its struct's child list.
class UField : public UObject
{
	QE_NATIVE_CLASS(UField)
public:
	using UObject::UObject;

	UField* AsField() override { return this; }
	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The child as T when it is one, by its FieldKinds bit (each field class's
	// constructor sets its own): the test that loading makes for every child
	// of every struct, without a cast by dynamic type.
	template<typename T>
	static T* As(UField* field)
	{
		return field && (field->FieldKinds & T::FieldKindBit) ? static_cast<T*>(field) : nullptr;
	}

	UField* SuperField = nullptr;
	UField* Next = nullptr;
	uint8_t FieldKinds = 0;
};

template<typename T>
T* FieldKindCast(UField* field)
{
	if constexpr (std::is_same_v<T, UField>)
		return field;
	else
		return UField::As<T>(field);
}

// The stored bytes of a struct's script, exactly as they were read. They lie
// in the block of the struct's Code, right behind the code: one allocation
// for both, which live as long as the struct and are not changed after its
// load.
struct StoredScriptBytes
{
	const uint8_t* Data = nullptr;
	uint64_t Count = 0;

	const uint8_t* begin() const { return Data; }
	const uint8_t* end() const { return Data + Count; }
	bool IsEmpty() const { return Count == 0; }
	void Clear() { *this = StoredScriptBytes(); }
};

// A compound type: its members, its script and the layout of its data blocks.
class UStruct : public UField
{
	QE_NATIVE_CLASS(UStruct)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::Struct;

	UStruct(NameString name, UClass* cls, ObjectFlags flags, UStruct* baseStruct = nullptr);
	~UStruct() override;

	// Reads the struct record: the script is turned into the in-memory script
	// form (every object and name reference widened to four bytes) and parsed
	// by the script machine, the properties of its data blocks are laid out, and
	// the native functions among its children are entered by native index.
	void Load(ObjectStream* stream) override;
	// Writes the record back with the script bytes exactly as they were read.
	void Save(ObjectStreamWriter* stream) override;

	// Called by every struct's load once its stored children are read, just
	// before its properties are laid out. What it chains behind the stored
	// children (fields it made) is laid out as if the package declared it: a
	// test stands in with it for another game's data, whose classes declare
	// more than the package at hand. Null (as it starts) calls nothing.
	using BeforeLayoutHook = void (*)(UStruct* loading);
	static void InstallBeforeLayoutHook(BeforeLayoutHook hook);

	// Calls visit on each child in list order. A list that loops (only a
	// hostile package makes one) raises "Circular child list in " + name.
	template<typename Visit>
	void ForEachChild(Visit&& visit)
	{
		UField* slow = Children;
		uint64_t steps = 0;
		for (UField* child = Children; child; child = child->Next)
		{
			visit(child);
			steps++;
			if (steps % 2 == 0)
				slow = slow->Next;
			if (child->Next && child->Next == slow)
				ThrowCircularChildList();
		}
	}

	// True when every property is equal in two blocks laid out by this struct.
	bool ValuesEqual(const void* a, const void* b);

	UStruct* BaseStruct = nullptr;
	UTextBuffer* ScriptText = nullptr;
	UField* Children = nullptr;
	NameString FriendlyName;
	int32_t Line = 0;
	int32_t TextPos = 0;
	UStruct* OuterStruct = nullptr;
	// Written by the load only, never appended to after it: the block's room
	// behind the code holds RawScript.
	Array<uint8_t> Code;
	StoredScriptBytes RawScript;
	std::shared_ptr<::Bytecode> Bytecode;
	uint64_t Alignment = 1;
	uint64_t StructSize = 0;
	Array<UProperty*> Properties;
	bool NativeArgs = false;

	// What the blocks of this layout and the loads of its objects take from
	// its property list, worked out once when the layout is made instead of
	// for every block and every object.
	struct LayoutFacts
	{
		// The list they were worked out for (its storage and count), and the
		// LayoutEpoch then.
		UProperty* const* List = nullptr;
		uint64_t Count = 0;
		uint64_t Epoch = 0;
		// Counts the times the struct's facts were worked out.
		uint64_t Generation = 0;
		// The bytes that a block must hold for every property to be a plain
		// value lying in it (the largest PlainReach); ~0 when one is not such a value.
		uint64_t PlainReach = ~uint64_t(0);
		// The largest PlainReach of the properties that are such values (0
		// for none), and the places in the list of the others.
		uint64_t PlainValuesReach = 0;
		Array<uint32_t> OtherIndices;
		// The size of the base's block that none of the plain values starts
		// inside of and ends past; ~0 when one does, or for no base.
		uint64_t UnstraddledBaseSize = ~uint64_t(0);
		// The first properties named "Class", "Name" and "ObjectFlags"; null for a name the list lacks.
		UProperty* ClassProperty = nullptr;
		UProperty* NameProperty = nullptr;
		UProperty* FlagsProperty = nullptr;
		// The places in the list of the properties that take their values from
		// the configuration or localisation files (PropertyFlag::ConfigOrLocalized).
		Array<uint32_t> ConfigIndices;
	};
	LayoutFacts Facts;

	// Moves on whenever a property that a layout has placed may change its
	// place or extent: it is placed again (a child that two structs share) or
	// loaded after it was placed (a load that reaches its own struct's layout).
	// Both happen only with a hostile package; every layout's facts go then.
	static inline uint64_t LayoutEpoch = 1;

	// The facts, when they still hold for Properties: the same list, and no
	// placed property moved since they were worked out. A list changed in
	// place, or a laid-out property moved by hand, must have its facts worked
	// out anew (NoteLayoutFacts).
	const LayoutFacts* CurrentLayoutFacts() const
	{
		return Facts.List == Properties.begin() && Facts.Count == Properties.Count && Facts.Epoch == LayoutEpoch ? &Facts : nullptr;
	}
	// Works the facts out for Properties. Those of its first properties may
	// come from facts of a list that starts with the same properties (a base
	// struct's, still current); baseSize is the size of the base's blocks
	// (~0 for no base).
	void NoteLayoutFacts(const LayoutFacts* leading, uint64_t baseSize);

	// The fewest bytes of object data that a value of this struct takes as
	// UStructProperty::LoadStructMemberValue reads it: every element of every
	// member at its least. Worked out on first use and kept while the layout
	// (and every layout made since) stands.
	uint64_t LeastStoredBytes();
	// The least kept, with the list it was worked out for and the layouts'
	// generation then (LayoutEpoch + LayoutsMade, which grows with either).
	// A least never passes the struct's size, far below 4 GiB: Bytes holds
	// it, or UINT32_MAX for a struct that can't be read.
	struct LeastStored
	{
		UProperty* const* List = nullptr;
		uint64_t Generation = 0;
		uint32_t Count = 0;
		uint32_t Bytes = 0;
	};
	LeastStored LeastStoredFacts;
	// Moves on with every layout made (NoteLayoutFacts): what one struct
	// worked out from another's layout holds only while none changes.
	static inline uint64_t LayoutsMade = 1;

	// The names of the properties that every loaded object sets to its own
	// identity, interned once.
	struct IdentityNames
	{
		NameString Class{ "Class" };
		NameString Name{ "Name" };
		NameString ObjectFlags{ "ObjectFlags" };
	};
	static const IdentityNames& IdentityPropertyNames();
	// Sets each of the three that is still null to the first property of its
	// name in list[first, count).
	static void FindIdentityProperties(UProperty* const* list, uint64_t first, uint64_t count, UProperty*& classProperty, UProperty*& nameProperty,
		UProperty*& flagsProperty);

	// Deeper nesting of script tokens than this fails the load.
	static constexpr int MaxTokenDepth = 64;

private:
	[[noreturn]] void ThrowCircularChildList();
	// Lays out Properties, Alignment and StructSize from the base and children.
	void LayOutProperties();
};

// Calls visit on the struct and on each of its base structs in turn until it
// returns true (the result is then true). A chain that loops (only a hostile
// package can make one) ends at the first struct met again: a slow walker
// moves every second step, and the walk meets it only on a loop.
template<typename Visit>
bool AnyOnBaseChain(UStruct* first, Visit&& visit)
{
	UStruct* slow = first;
	uint64_t steps = 0;
	for (UStruct* s = first; s; s = s->BaseStruct)
	{
		if (visit(s))
			return true;
		steps++;
		if (steps % 2 == 0)
			slow = slow->BaseStruct;
		if (s->BaseStruct == slow)
			return false;
	}
	return false;
}

namespace FunctionFlag
{
	constexpr uint32_t Singular = 0x20;
	constexpr uint32_t NetReliable = 0x40;
	// Callable from the console and key bindings by its name.
	constexpr uint32_t Exec = 0x200;
	constexpr uint32_t Native = 0x400;
}

class UFunction : public UStruct
{
	QE_NATIVE_CLASS(UFunction)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::Function;

	UFunction(NameString name, UClass* cls, ObjectFlags flags) : UStruct(name, cls, flags) { FieldKinds |= FieldKind::Function; }
	~UFunction() override { DestroyedCount++; }

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// How many functions have been destroyed so far: what the script machine
	// found out about a function by its address holds only while this stays
	// the same, since a new function may take a destroyed one's place.
	static inline uint64_t DestroyedCount = 0;

	int32_t ParamsSize = 0;
	int32_t NativeIndex = 0;
	int32_t NumParams = 0;
	uint8_t OperatorPrecedence = 0;
	int32_t ReturnValueOffset = 0;
	uint32_t FunctionFlags = 0;
	uint16_t RepOffset = 0;
	UStruct* NativeOwner = nullptr;
};

class UState : public UStruct
{
	QE_NATIVE_CLASS(UState)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::State;

	UState(NameString name, UClass* cls, ObjectFlags flags, UStruct* baseStruct = nullptr) : UStruct(name, cls, flags, baseStruct)
	{
		FieldKinds |= FieldKind::State;
	}
	~UState() override;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The function of that name in this state or, failing that, in the first
	// state up the BaseStruct chain that has one; null when none has.
	UFunction* FindFunction(const NameString& name);

	uint64_t ProbeEventMask = 0;
	uint64_t IgnoredEventMask = 0;
	uint16_t LabelTableOffset = 0;
	uint32_t StateFlags = 0;
	FieldsByName<UFunction> Functions;
};

struct ClassDependency
{
	UClass* Class = nullptr;
	int32_t Value1 = 0;
	int32_t Value2 = 0;
};

namespace StateFlag
{
	constexpr uint32_t Auto = 0x2;
}

namespace ClassFlag
{
	constexpr uint32_t Abstract = 0x1;
	constexpr uint32_t Config = 0x4;
}

// A script class: a state with class data, its states and functions by name,
// and its defaults in its own property data block.
class UClass : public UState
{
	QE_NATIVE_CLASS(UClass)
public:
	static constexpr uint8_t FieldKindBit = FieldKind::Class;

	// baseClass becomes the struct's BaseStruct and lends its ClassFlags.
	// The class named "Object" gets the intrinsic properties of every object,
	// in the set that the running game expects, laid out.
	UClass(NameString name, UClass* baseClass, ObjectFlags flags);
	~UClass() override;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The class's super class (its base struct as a class).
	UClass* SuperClass() const;

	// A property of the class's own block by name; raises "Class Property '"
	// + class name + "." + name + "' not found".
	UProperty* GetProperty(const NameString& name);

	// Configuration (classconfig.cpp). The section of a class is its package's
	// name + "." + its name; its ini is ConfigName ("system" for "None").
	// Applies the ini values of the configuration properties and the localised
	// texts of the localised properties to defaults (a block laid out by this
	// class); a missing or empty value keeps what the block holds.
	void LoadConfigDefaults(PropertyDataBlock& defaults);
	// Writes the configuration properties of a block laid out by this class to
	// the ini files, then refreshes the defaults of this class (when the block
	// is not its own) and of every loaded class derived from it or from the
	// declarer of one of its global-configuration properties. Does nothing
	// unless ClassFlags has ClassFlag::Config.
	void SaveObjectConfig(PropertyDataBlock& block);
	// Saves the class's own defaults.
	void SaveConfig() override;
	// "(Key=Value,Key=\"quoted, value\")" as an ordered map; a text without the
	// enclosing parentheses gives an empty map.
	static std::map<NameString, std::string> ParseStructValue(const std::string& text);

	int32_t LegacyInt = 0;
	uint32_t ClassFlags = 0;
	uint8_t ClassGuid[16] = {};
	Array<ClassDependency> Dependencies;
	Array<int32_t> StoredNameIndices;
	int32_t StoredObjectRef = 0;
	NameString ConfigName;
	FieldsByName<UState> States;
	FieldsByName<UFunction> ClassFunctions;
};

class UConst : public UField
{
	QE_NATIVE_CLASS(UConst)
public:
	using UField::UField;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	std::string Value;
};

class UEnum : public UField
{
	QE_NATIVE_CLASS(UEnum)
public:
	using UField::UField;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	Array<NameString> Names;
};

class UTextBuffer : public UObject
{
	QE_NATIVE_CLASS(UTextBuffer)
public:
	using UObject::UObject;

	void Load(ObjectStream* stream) override;
	void Save(ObjectStreamWriter* stream) override;

	// The stored text could not be read: mods ship a class's script text as a
	// few filler bytes, or strip it to no data at all. The text stays empty,
	// the struct that names it keeps no source text (UStruct::Load), and the
	// package loads on. Logs the path name and the reason, once.
	void SetUnreadable(const std::string& reason);

	// The text. One loaded from a package file is read from the file the first
	// time it is asked for (only call stacks with source lines and saving need
	// it); a file changed or gone by then gives an empty text, logged as
	// SetUnreadable does.
	const std::string& GetText()
	{
		if (source.Package)
			ReadTextFromFile();
		return Text;
	}
	// Whether the text is still to be read from its package file.
	bool TextPending() const { return source.Package != nullptr; }

	int32_t Pos = 0;
	int32_t Top = 0;
	// Read it through GetText.
	std::string Text;
	bool Unreadable = false;
	// The source lines of the text's functions and states, compiled by the
	// script machine on the first call stack that needs them (empty when the
	// text did not compile, so it is not tried again); null until then.
	std::shared_ptr<void> CompiledLines;

private:
	void ReadTextFromFile();
	static uint64_t EdgeHash(std::string_view text);

	// Where a text not yet read lies: its export in the package file, the
	// file's size then, the text's bytes (absolute file offset and length) and a
	// hash of its first and last bytes, which a file rewritten to the same size
	// rarely keeps. No package: nothing is pending.
	struct TextSource
	{
		::Package* Package = nullptr;
		int64_t FileSize = 0;
		uint64_t EdgeHash = 0;
		int32_t Export = -1;
		int32_t Offset = 0;
		int32_t Length = 0;
	};
	TextSource source;
};
