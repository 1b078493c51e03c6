/*
 * Keeps named, typed flags in a script property used as a hash table, whose slots head chains
 * linked through nextFlag. The operations get the table from hashTable, which checks the
 * property's layout and relinks the chains by name before first use. Lookups go through a C++
 * index per bucket, rebuilt from the chain when Built is false or the head has changed, so code
 * that alters a chain must clear Built or update the index. Chain walks raise when they meet a
 * circle. Iterators are kept in the store under integer handles and hold their place between
 * calls.
 */
#include "deusex/flags.h"

#include "core/errors.h"
#include "core/gc.h"
#include "deusex/propertyoffsets_deusex.h"
#include "package/package.h"
#include "package/packagemanager.h"
#include "package/ufield.h"
#include "package/uproperty.h"

#include <limits>
#include <string>

// These accessors return references into the object's own property data, so an assignment through
// one changes what scripts read.
UObject*& UFlag::FlagBase() { return PropertyRef<UObject*>(this, PropOffsets_Flag.FlagBase); }
NameString& UFlag::FlagName() { return PropertyRef<NameString>(this, PropOffsets_Flag.FlagName); }
uint8_t& UFlag::flagType() { return PropertyRef<uint8_t>(this, PropOffsets_Flag.flagType); }
int32_t& UFlag::flagHash() { return PropertyRef<int32_t>(this, PropOffsets_Flag.flagHash); }
int32_t& UFlag::expiration() { return PropertyRef<int32_t>(this, PropOffsets_Flag.expiration); }
UObject*& UFlag::nextFlag() { return PropertyRef<UObject*>(this, PropOffsets_Flag.nextFlag); }

// A single bit cannot be bound to a reference, so this one returns a BitfieldBool by value, and
// SetFlag assigns through that.
BitfieldBool UFlagBool::Value() { return PropertyBool(this, PropOffsets_FlagBool.bValue); }
uint8_t& UFlagByte::Value() { return PropertyRef<uint8_t>(this, PropOffsets_FlagByte.byteValue); }
int32_t& UFlagInt::Value() { return PropertyRef<int32_t>(this, PropOffsets_FlagInt.intValue); }
float& UFlagFloat::Value() { return PropertyRef<float>(this, PropOffsets_FlagFloat.floatValue); }
NameString& UFlagName::Value() { return PropertyRef<NameString>(this, PropOffsets_FlagName.nameValue); }
vec3& UFlagVector::Value() { return PropertyRef<vec3>(this, PropOffsets_FlagVector.vectorValue); }
Rotator& UFlagRotator::Value() { return PropertyRef<Rotator>(this, PropOffsets_FlagRotator.rotatorValue); }

namespace
{
	using HashTableArray = UObject* [UFlagBase::BucketCount];

	// The loop check of a walk along a chain: the walk compares each flag with
	// a marked one and moves the mark on after 2, 4, 8, ... steps, so a chain
	// that runs in a circle (a save or a script can link one) meets its mark
	// within twice its length and raises instead of walking forever.
	[[noreturn]] void ThrowChainCycle(int32_t bucket)
	{
		ThrowError("The flag chain of bucket " + std::to_string(bucket) + " runs in a circle");
	}

	// With the chain A, B, A and a limit of 2, the second step moves the mark to B and raises the
	// limit to 4; the walk passes A again and returns true on meeting B.
	bool Loops(UObject* flag, UObject*& mark, uint32_t& steps, uint32_t& limit)
	{
		if (flag == mark)
			return true;
		if (++steps == limit)
		{
			mark = flag;
			steps = 0;
			// Doubling 2^31 would wrap to 0 in 32 bits, so the limit stops growing there.
			limit = limit < (1u << 31) ? limit * 2 : limit;
		}
		return false;
	}

	// Holds the state of one pass over one chain. A second pass needs a new object, since a flag
	// seen again counts as a circle.
	class ChainWalk
	{
	public:
		ChainWalk(UFlagBase* store, int32_t bucket) : store(store), bucket(bucket) {}

		// The flag the walk arrives at, checked; null ends the chain.
		UFlag* Arrive(UObject* object)
		{
			if (!object)
				return nullptr;
			if (Loops(object, mark, steps, limit))
				ThrowChainCycle(bucket);
			return store->AsFlag(object);
		}

	private:
		UFlagBase* store;
		int32_t bucket;
		UObject* mark = nullptr;
		uint32_t steps = 0;
		uint32_t limit = 2;
	};

	// The flag as its typed class: a compare of dynamic types for a flag of
	// exactly that class, the checked cast for any other.
	template<typename T>
	T* AsTyped(UFlag* flag)
	{
		return typeid(*flag) == typeid(T) ? static_cast<T*>(flag) : UObject::Cast<T>(flag);
	}

	// Name and type together identify a flag: an int flag and a bool flag may share one name.
	bool Matches(UFlag* flag, const NameString& name, uint8_t type)
	{
		return flag->FlagName() == name && flag->flagType() == type;
	}
}

UFlagBase::~UFlagBase()
{
	iterators.clear();
	flagClassCache.clear();
}

GCBlock* UFlagBase::MarkReferences(GCBlock* head)
{
	head = UExtensionObject::MarkReferences(head);
	for (UClass* cls : flagClassCache)
		head = GC::Mark(head, cls);
	// An iterator may stand on a flag that has since been unlinked from the table, so its pointers
	// must be marked here to stay valid.
	for (const auto& [handle, iterator] : iterators)
	{
		head = GC::Mark(head, iterator.Current);
		head = GC::Mark(head, iterator.Mark);
	}
	// The index recognises a chain by its head's address. Marking the indexed flags keeps a
	// collected flag's address from being reused by a new one and passing for the old head.
	for (const BucketIndex& bucket : index)
	{
		head = GC::Mark(head, bucket.Head);
		for (const auto& [key, flag] : bucket.Flags)
			head = GC::Mark(head, flag);
	}
	return head;
}

int32_t& UFlagBase::defaultFlagExpiration()
{
	return PropertyRef<int32_t>(this, PropOffsets_FlagBase.defaultFlagExpiration);
}

UObject** UFlagBase::hashTable()
{
	HashTableArray& table = PropertyRef<HashTableArray>(this, PropOffsets_FlagBase.hashTable);
	const void* layout = PropertyData.Struct;
	// The property search runs again only when the object's struct is not the one that last
	// passed.
	if (layout != checkedLayout)
	{
		// The bytes lie in the block; they must also be the 64 references of
		// one array property, not the values of the properties after a
		// shorter one.
		bool found = false;
		if (UStruct* s = PropertyData.Struct)
		{
			for (uint64_t i = 0; i < s->Properties.Count && !found; i++)
			{
				UProperty* property = s->Properties[i];
				// A stride of one pointer lets the property be indexed as a plain C array. A
				// longer array passes too, with only its first BucketCount entries used.
				found = property->DataOffset == PropOffsets_FlagBase.hashTable.DataOffset && property->ValueKind == ValueKind::Object &&
					property->ArrayDimension >= BucketCount && property->GetElementStride() == sizeof(UObject*);
			}
		}
		if (!found)
			ThrowError("FlagBase.hashTable of " + GetPathName() + " is not an array of " + std::to_string(BucketCount) + " flags");
		// Remembered only after success, so a wrong layout raises on each call.
		checkedLayout = layout;
	}
	if (!linkedByName) [[unlikely]]
	{
		// Once, also when a damaged chain raises below: the walks of the
		// operations raise for it as before.
		linkedByName = true;
		Relink(table);
	}
	return table;
}

void UFlagBase::RelinkByName()
{
	// Called for its side effect: hashTable relinks while linkedByName is unset, and otherwise
	// leaves the chains alone.
	hashTable();
}

// Works in two passes. The first only collects flags, so a circle raises before any link has
// changed; the second rebuilds the chains if some flag sits in a bucket other than its name's.
void UFlagBase::Relink(UObject** table)
{
	std::vector<std::pair<int32_t, UFlag*>> flags;
	bool misplaced = false;
	for (int32_t bucket = 0; bucket < BucketCount; bucket++)
	{
		ChainWalk walk(this, bucket);
		for (UFlag* flag = walk.Arrive(table[bucket]); flag; flag = walk.Arrive(flag->nextFlag()))
		{
			const int32_t wanted = BucketOf(flag->FlagName());
			misplaced = misplaced || wanted != bucket;
			flags.emplace_back(wanted, flag);
		}
	}
	if (!misplaced)
		return;

	// Each tail points at the slot the bucket's next flag goes into: first the table entry, then
	// the nextFlag of the flag last added. Appending this way keeps the collected order.
	UObject** tails[BucketCount];
	for (int32_t bucket = 0; bucket < BucketCount; bucket++)
	{
		table[bucket] = nullptr;
		tails[bucket] = &table[bucket];
		index[bucket].Built = false;
	}
	std::unordered_map<uint64_t, UFlag*> linked;
	for (const auto& [bucket, flag] : flags)
	{
		// The first flag of a name and type wins and later ones are dropped: of two duplicates
		// found in buckets 3 and 9, the one from 3 stays.
		if (!linked.try_emplace(IndexKey(flag->FlagName(), flag->flagType()), flag).second)
			continue;
		flag->flagHash() = bucket;
		*tails[bucket] = flag;
		tails[bucket] = &flag->nextFlag();
	}
	// The last flag of a chain may still point into its old chain, so its link has to be cut.
	for (int32_t bucket = 0; bucket < BucketCount; bucket++)
		*tails[bucket] = nullptr;
}

// Remembers the dynamic types already cast, to spare the cast for later flags. The object must not
// be null, as typeid of a dereferenced null pointer throws.
UFlag* UFlagBase::AsFlag(UObject* object)
{
	const std::type_info& type = typeid(*object);
	for (const std::type_info* known : flagTypes)
	{
		if (!known)
			break;
		// The same type_info object is the same type; a type met under
		// another one is only cast again.
		if (known == &type)
			return static_cast<UFlag*>(object);
	}
	UFlag* flag = UObject::Cast<UFlag>(object);
	// Slots fill from the front, which lets the search above stop at the first empty one. Once
	// they are full, further types are cast each time.
	for (const std::type_info*& known : flagTypes)
	{
		if (!known)
		{
			known = &type;
			break;
		}
	}
	return flag;
}

// A new head is noticed by the compare with Head, but a link changed further down is not, so
// whoever changes one must clear Built.
UFlagBase::BucketIndex& UFlagBase::IndexedBucket(UObject** table, int32_t bucket)
{
	BucketIndex& indexed = index[bucket];
	if (indexed.Built && indexed.Head == table[bucket])
		return indexed;
	// The whole chain is walked (and checked) once; a name's first flag of
	// a type is the one a walk from the head would find.
	indexed.Built = false;
	// Built stays false until the walk has ended, so if a circle raises midway, the half-filled
	// map is not used and the next call starts over.
	indexed.Flags.clear();
	ChainWalk walk(this, bucket);
	for (UFlag* flag = walk.Arrive(table[bucket]); flag; flag = walk.Arrive(flag->nextFlag()))
	{
		const NameString& name = flag->FlagName();
		// Lookups choose the bucket by name, so a flag lying in another bucket than its name's
		// could not be asked for here.
		if (BucketOf(name) == bucket)
			indexed.Flags.try_emplace(IndexKey(name, flag->flagType()), flag);
	}
	indexed.Head = table[bucket];
	indexed.Built = true;
	return indexed;
}

UFlag* UFlagBase::FindFlag(const NameString& name, uint8_t type)
{
	const int32_t bucket = BucketOf(name);
	BucketIndex& indexed = IndexedBucket(hashTable(), bucket);
	auto found = indexed.Flags.find(IndexKey(name, type));
	return found != indexed.Flags.end() ? found->second : nullptr;
}

UClass* UFlagBase::FlagClass(uint8_t type, const char* classPath)
{
	// The type is the position in the cache: type 3 on an empty cache grows it to 4 entries. A
	// failed lookup raises without storing anything, so the next call tries again.
	if (flagClassCache.size() <= type)
		flagClassCache.resize(size_t(type) + 1, nullptr);
	if (!flagClassCache[type])
	{
		UClass* cls = Package->GetPackageManager()->FindClass(NameString(classPath));
		if (!cls)
			throw RaisedError(std::string("Could not find class ") + classPath);
		flagClassCache[type] = cls;
	}
	return flagClassCache[type];
}

template<typename T>
T* UFlagBase::CreateFlag(const NameString& name, std::optional<bool> addIfMissing, std::optional<int32_t> expiration)
{
	// This applies to an existing flag too: setting one again without an expiration puts it back
	// to the default.
	const int32_t useExpiration = expiration ? *expiration : defaultFlagExpiration();
	if (UFlag* found = FindFlag(name, T::Type))
	{
		T* flag = AsTyped<T>(found);
		flag->expiration() = useExpiration;
		return flag;
	}
	// Only an explicit false stops here; an omitted argument goes on to create the flag.
	if (addIfMissing && !*addIfMissing)
		return nullptr;

	// A missing class raises here, before a flag is made or the chain changed.
	UClass* cls = FlagClass(T::Type, T::ClassPath);
	const int32_t bucket = BucketOf(name);
	UObject** table = hashTable();
	::Package* transient = Package->GetPackageManager()->GetPackage(NameString("Transient"));
	T* flag = UObject::Cast<T>(transient->NewObject(name, cls, ObjectFlags(0x4000), true));
	flag->FlagBase() = this;
	flag->flagType() = T::Type;
	flag->FlagName() = name;
	flag->flagHash() = bucket;
	flag->expiration() = useExpiration;
	// Kept because the index test below needs the head from before the insertion.
	UObject* oldHead = table[bucket];
	flag->nextFlag() = oldHead;
	table[bucket] = flag;
	BucketIndex& indexed = index[bucket];
	// An index that matched the chain before the insertion stays right with this one entry added,
	// which saves a new walk. Otherwise the next lookup rebuilds it.
	if (indexed.Built && indexed.Head == oldHead)
	{
		indexed.Flags.insert_or_assign(IndexKey(name, T::Type), flag);
		indexed.Head = flag;
	}
	else
	{
		indexed.Built = false;
	}
	return flag;
}

// Returns false only when the flag is missing and addIfMissing is false; an existing flag is
// overwritten whatever addIfMissing says.
template<typename T>
bool UFlagBase::SetFlag(const NameString& name, const typename T::ValueType& value, std::optional<bool> addIfMissing, std::optional<int32_t> expiration)
{
	T* flag = CreateFlag<T>(name, addIfMissing, expiration);
	if (!flag)
		return false;
	flag->Value() = value;
	return true;
}

template<typename T>
typename T::ValueType UFlagBase::GetFlag(const NameString& name)
{
	UFlag* found = FindFlag(name, T::Type);
	if (!found)
		return typename T::ValueType{};
	return AsTyped<T>(found)->Value();
}

// The template bodies are visible only here, so callers elsewhere, such as the natives, link
// against these instantiations. A new flag class needs its own line below.
#define QE_FLAG_TYPE(T) \
	template T* UFlagBase::CreateFlag<T>(const NameString&, std::optional<bool>, std::optional<int32_t>); \
	template bool UFlagBase::SetFlag<T>(const NameString&, const T::ValueType&, std::optional<bool>, std::optional<int32_t>); \
	template T::ValueType UFlagBase::GetFlag<T>(const NameString&);
QE_FLAG_TYPE(UFlagBool)
QE_FLAG_TYPE(UFlagByte)
QE_FLAG_TYPE(UFlagInt)
QE_FLAG_TYPE(UFlagFloat)
QE_FLAG_TYPE(UFlagName)
QE_FLAG_TYPE(UFlagVector)
QE_FLAG_TYPE(UFlagRotator)
#undef QE_FLAG_TYPE

bool UFlagBase::DeleteFlag(const NameString& name, uint8_t type)
{
	// Walks the chain itself instead of asking the index, because unlinking needs the flag before
	// the match. Only the first match goes.
	const int32_t bucket = BucketOf(name);
	UObject** table = hashTable();
	ChainWalk walk(this, bucket);
	UFlag* head = walk.Arrive(table[bucket]);
	if (!head)
		return false;
	if (Matches(head, name, type))
	{
		// The removed flag keeps its own nextFlag, so an iterator standing on it still finds the
		// rest of the chain.
		table[bucket] = head->nextFlag();
		index[bucket].Built = false;
		return true;
	}
	UFlag* previous = head;
	for (UFlag* flag = walk.Arrive(head->nextFlag()); flag; flag = walk.Arrive(flag->nextFlag()))
	{
		if (Matches(flag, name, type))
		{
			previous->nextFlag() = flag->nextFlag();
			// The head is unchanged here, so without this the index would still hand out the
			// removed flag.
			index[bucket].Built = false;
			return true;
		}
		previous = flag;
	}
	return false;
}

void UFlagBase::SetExpiration(const NameString& name, uint8_t type, int32_t expiration)
{
	if (UFlag* flag = FindFlag(name, type))
		flag->expiration() = expiration;
}

int32_t UFlagBase::GetExpiration(const NameString& name, uint8_t type)
{
	UFlag* flag = FindFlag(name, type);
	// A result of 0 can mean no such flag or a flag whose expiration is 0.
	return flag ? flag->expiration() : 0;
}

void UFlagBase::DeleteExpiredFlags(int32_t criterion)
{
	// Removes flags whose expiration equals the criterion, not those below it: 5 removes 5 and
	// keeps 4 and 6.
	UObject** table = hashTable();
	for (int32_t bucket = 0; bucket < BucketCount; bucket++)
	{
		index[bucket].Built = false;
		ChainWalk walk(this, bucket);
		UFlag* head = walk.Arrive(table[bucket]);
		// Matching heads go first, as they hang on the table slot and not on another flag. With
		// criterion 5 and expirations 5, 5, 3, 5, 2, this loop makes 3 the head and the next one
		// links 3 to 2.
		while (head && head->expiration() == criterion)
		{
			table[bucket] = head->nextFlag();
			head = walk.Arrive(table[bucket]);
		}
		if (!head)
			continue;
		UFlag* previous = head;
		for (UFlag* flag = walk.Arrive(head->nextFlag()); flag; flag = walk.Arrive(flag->nextFlag()))
		{
			// After a removal previous stays put, so a run of matching flags is cut out behind the
			// same survivor.
			if (flag->expiration() == criterion)
				previous->nextFlag() = flag->nextFlag();
			else
				previous = flag;
		}
	}
}

void UFlagBase::DeleteAllFlags()
{
	UObject** table = hashTable();
	for (int32_t bucket = 0; bucket < BucketCount; bucket++)
	{
		// Only the heads are cut. An iterator in the middle of a chain still runs to that chain's
		// end.
		table[bucket] = nullptr;
		index[bucket].Built = false;
	}
}

int32_t UFlagBase::CreateIterator(std::optional<uint8_t> typeFilter)
{
	// Past the largest int the handles start again at 1, passing over those
	// still open.
	while (iterators.count(nextIteratorId))
		nextIteratorId = nextIteratorId == std::numeric_limits<int32_t>::max() ? 1 : nextIteratorId + 1;
	const int32_t handle = nextIteratorId;
	nextIteratorId = nextIteratorId == std::numeric_limits<int32_t>::max() ? 1 : nextIteratorId + 1;
	FlagIterator iterator;
	// Bucket 0's head is read now and later heads on arrival, so a flag then added in front of
	// bucket 0 is missed, while one added to a bucket not yet reached is found.
	iterator.Current = hashTable()[0];
	iterator.TypeFilter = typeFilter;
	iterators[handle] = iterator;
	return handle;
}

bool UFlagBase::GetNextFlag(int32_t handle, NameString& name, uint8_t* type)
{
	name = NameString();
	auto found = iterators.find(handle);
	// An unknown handle and a finished walk both give false with the name None.
	if (found == iterators.end() || found->second.Bucket >= BucketCount)
		return false;
	FlagIterator& it = found->second;
	UObject** table = hashTable();
	while (true)
	{
		while (it.Current)
		{
			if (Loops(it.Current, it.Mark, it.Steps, it.Limit))
				ThrowChainCycle(it.Bucket);
			UFlag* flag = AsFlag(it.Current);
			// Moves on before returning, so the caller may delete the flag just handed out without
			// disturbing the walk.
			it.Current = flag->nextFlag();
			if (it.TypeFilter && flag->flagType() != *it.TypeFilter)
				continue;
			name = flag->FlagName();
			if (type)
				*type = flag->flagType();
			return true;
		}
		// The loop check covers one chain at a time, so it starts afresh for the next bucket.
		it.Bucket++;
		it.Mark = nullptr;
		it.Steps = 0;
		it.Limit = 2;
		// Bucket stays at BucketCount, which makes further calls with this handle return false at
		// once.
		if (it.Bucket >= BucketCount)
			return false;
		it.Current = table[it.Bucket];
	}
}
