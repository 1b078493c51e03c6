// The natives of script class ScriptedPawn: how a non-player character
// regards alliances and other pawns, whether a pawn is an enemy worth
// fighting, the carcasses it has seen, and its conversations. Everything
// lives in the pawns' script properties.

#include "deusex/alliances.h"
#include "deusex/deusexregistrars.h"

#include "core/errors.h"
#include "core/gc.h"
#include "deusex/consys.h"
#include "deusex/deusexclasses.h"
#include "deusex/propertyoffsets_deusex.h"
#include "level/pawn.h"
#include "package/ufield.h"
#include "package/uproperty.h"
#include "vm/nativebinding.h"
#include "vm/scripterrors.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>

uint8_t PawnAlliances::TypeOf(const Table& table, const NameString& alliance, bool likesNeutral, bool reverse)
{
	uint8_t type = Neutral;
	for (size_t i = 0; i < table.Count; i++)
	{
		const uint8_t* entry = table.First + i * table.Stride;
		int32_t name;
		std::memcpy(&name, entry, sizeof(name));
		if (name != alliance.FoldedIndex)
			continue;
		float level, agitation;
		std::memcpy(&level, entry + LevelOffset, sizeof(level));
		std::memcpy(&agitation, entry + AgitationOffset, sizeof(agitation));
		if (level < 0.0f || agitation >= 1.0f)
			type = Hostile;
		else if (level > 0.0f)
			type = Friendly;
		break;
	}
	if (likesNeutral && type == Neutral)
		type = Friendly;
	if (reverse && type != Neutral)
		type = type == Friendly ? Hostile : Friendly;
	return type;
}

namespace
{
	// The carcasses a pawn remembers, at most.
	constexpr size_t MaxCarcasses = 4;
	constexpr size_t MaxAlliances = 16;

	// How the fixed array property at a bound offset is laid out in a class.
	struct ArrayLayout
	{
		uint64_t Offset = ~uint64_t(0);
		size_t Count = 0;
		size_t Stride = 0;
	};

	// The layouts found, by the struct that lays out the objects' blocks
	// (each class of pawns has its own). Emptied whenever objects are given
	// back (a level left, an Engine gone): a class made later may live at the
	// address of one given back, with other counts and strides.
	struct ArrayLayouts
	{
		ArrayLayout& operator[](const UStruct* layout)
		{
			if (reclaims.ObjectsWereGivenBack())
				known.clear();
			return known[layout];
		}

	private:
		std::unordered_map<const UStruct*, ArrayLayout> known;
		GCReclaimWatch reclaims;
	};

	struct FixedArray
	{
		uint8_t* First = nullptr;
		size_t Count = 0;
		size_t Stride = 0;
	};

	// The elements of the array, each at least elementSize bytes, all inside
	// the object's block. An unbound offset raises "Property offset out of
	// bounds!"; an array whose elements are too small to hold what the
	// natives read raises too.
	FixedArray ArrayOf(UObject* object, const PropertyOffset& offset, ArrayLayouts& layouts, size_t elementSize, const char* what)
	{
		const PropertyDataBlock& block = object->PropertyData;
		const UStruct* layout = block.Struct;
		if (!layout)
			ThrowPropertyOffsetOutOfBounds();
		ArrayLayout& known = layouts[layout];
		if (known.Offset != offset.DataOffset)
		{
			UProperty* found = nullptr;
			for (uint64_t i = 0; i < layout->Properties.Count && !found; i++)
			{
				UProperty* property = layout->Properties[i];
				if (property->DataOffset == offset.DataOffset && property->ValueKind != ValueKind::Bool)
					found = property;
			}
			if (!found || found->ArrayDimension < 1)
				ThrowPropertyOffsetOutOfBounds();
			if (found->GetElementStride() < elementSize)
				ThrowError(std::string("ScriptedPawn.") + what + " of " + object->Name.ToString() + " has elements of " + std::to_string(found->GetElementStride()) +
					" bytes, too small for the " + std::to_string(elementSize) + " bytes read");
			known = { offset.DataOffset, size_t(found->ArrayDimension), found->GetElementStride() };
		}
		const uint64_t extent = uint64_t(known.Count - 1) * known.Stride + elementSize;
		if (block.Size < extent || offset.DataOffset > block.Size - extent)
			ThrowPropertyOffsetOutOfBounds();
		return { static_cast<uint8_t*>(block.Data) + offset.DataOffset, known.Count, known.Stride };
	}

	UScriptedPawn* Self(UObject* self)
	{
		UScriptedPawn* pawn = UObject::Cast<UScriptedPawn>(self);
		if (!pawn)
			RaiseScriptError("Accessed None");
		return pawn;
	}

	NameString AllianceOf(UPawn* pawn) { return pawn->Alliance<NameString>(); }

	uint8_t AllianceType(UScriptedPawn* pawn, const NameString& alliance)
	{
		static ArrayLayouts layouts;
		const FixedArray alliances = ArrayOf(pawn, PropOffsets_ScriptedPawn.AlliancesEx, layouts, PawnAlliances::EntrySize, "AlliancesEx");
		const bool likesNeutral = PropertyBool(pawn, PropOffsets_ScriptedPawn.bLikesNeutral);
		const bool reverse = PropertyBool(pawn, PropOffsets_ScriptedPawn.bReverseAlliances);
		const PawnAlliances::Table table{ alliances.First, std::min(alliances.Count, MaxAlliances), alliances.Stride };
		return PawnAlliances::TypeOf(table, alliance, likesNeutral, reverse);
	}

	// Carcasses[0] to Carcasses[count - 1] with the count kept inside the
	// array, however scripts set NumCarcasses.
	struct Carcasses
	{
		FixedArray Names;
		int32_t& Number;
		size_t Capacity;

		size_t Count() const { return size_t(std::clamp<int64_t>(Number, 0, int64_t(Capacity))); }
		NameString& operator[](size_t i) const { return *reinterpret_cast<NameString*>(Names.First + i * Names.Stride); }

		bool Holds(const NameString& carcass) const
		{
			for (size_t i = 0, count = Count(); i < count; i++)
			{
				if ((*this)[i] == carcass)
					return true;
			}
			return false;
		}
	};

	Carcasses CarcassesOf(UScriptedPawn* pawn)
	{
		static ArrayLayouts layouts;
		FixedArray names = ArrayOf(pawn, PropOffsets_ScriptedPawn.Carcasses, layouts, sizeof(NameString), "Carcasses");
		int32_t& number = PropertyRef<int32_t>(pawn, PropOffsets_ScriptedPawn.NumCarcasses);
		return { names, number, std::min(names.Count, MaxCarcasses) };
	}

	void ConBindEvents(UObject* self) { BuildConListItems(Self(self)); }

	// Only scripted pawns are enemies (the player is none), not the pawn
	// itself, and only for a pawn that blocks sight, is not being deleted,
	// and is asked with the flag; the flag's value plays no part.
	void IsValidEnemy(UObject* self, UObject* candidate, std::optional<bool> flag, BitfieldBool& result)
	{
		UScriptedPawn* pawn = Self(self);
		UPawn* other = UObject::Cast<UPawn>(candidate);
		UScriptedPawn* enemy = UObject::TryCast<UScriptedPawn>(other);
		bool valid = enemy && enemy != pawn && pawn->bBlockSight() && !pawn->bDeleteMe() && enemy->KillCount() >= 1 && flag.has_value();
		if (valid)
			valid = AllianceType(enemy, AllianceOf(pawn)) == PawnAlliances::Hostile || AllianceType(pawn, AllianceOf(enemy)) == PawnAlliances::Hostile;
		result = valid;
	}

	void GetAllianceType(UObject* self, const NameString& alliance, uint8_t& result) { result = AllianceType(Self(self), alliance); }

	// Hostility on either side wins; otherwise this pawn's view decides. No
	// pawn at all is neutral.
	void GetPawnAllianceType(UObject* self, UObject* object, uint8_t& result)
	{
		UScriptedPawn* pawn = Self(self);
		UPawn* other = UObject::Cast<UPawn>(object);
		if (!other)
		{
			result = PawnAlliances::Neutral;
			return;
		}
		UScriptedPawn* scripted = UObject::TryCast<UScriptedPawn>(other);
		if (scripted && AllianceType(scripted, AllianceOf(pawn)) == PawnAlliances::Hostile)
			result = PawnAlliances::Hostile;
		else
			result = AllianceType(pawn, AllianceOf(other));
	}

	void HaveSeenCarcass(UObject* self, const NameString& carcass, BitfieldBool& result) { result = CarcassesOf(Self(self)).Holds(carcass); }

	void AddCarcass(UObject* self, const NameString& carcass)
	{
		const Carcasses carcasses = CarcassesOf(Self(self));
		const size_t count = carcasses.Count();
		if (count >= carcasses.Capacity || carcasses.Holds(carcass))
			return;
		carcasses[count] = carcass;
		carcasses.Number = int32_t(count + 1);
	}
}

void RegisterScriptedPawnNatives()
{
	const char* P = "ScriptedPawn";
	RegisterVMNativeFunc_0(P, "ConBindEvents", &ConBindEvents, 2102);
	RegisterVMNativeFunc_3(P, "IsValidEnemy", &IsValidEnemy, 2105);
	RegisterVMNativeFunc_2(P, "GetAllianceType", &GetAllianceType, 2106);
	RegisterVMNativeFunc_2(P, "GetPawnAllianceType", &GetPawnAllianceType, 2107);
	RegisterVMNativeFunc_2(P, "HaveSeenCarcass", &HaveSeenCarcass, 2108);
	RegisterVMNativeFunc_1(P, "AddCarcass", &AddCarcass, 2109);
}
