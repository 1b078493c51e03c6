/*
 * Describes the texture, palette and bitmap classes of the "Engine" package and the procedural
 * textures of the "Fire" package to the binding pass. Each class has a row array that maps script
 * property names to slots of its offset struct, and a descriptor that ties the rows to the global
 * struct instance the pass writes into. AddTextureBoundTables hands the descriptors over; the
 * offsets themselves are filled in later, when BindPropertyOffsets runs for a package manager.
 * Since the registry stores pointers, the descriptors and row arrays have to live as long as the
 * program, which their namespace scope gives them.
 */
#include "native/nativeinstall.h"
#include "native/propertybinding.h"

#include "package/propertyoffsets_textures.h"
#include "core/color.h"
#include "core/coords.h"
#include "core/rotator.h"
#include "package/scriptarray.h"
#include "package/uproperty.h"
#include "core/vec.h"

#include <cstddef>
#include <iterator>
#include <string>

namespace
{
	// The only member condition needed here: no row in these tables depends on the game or its
	// version, so whenever a table's class is found, all of its rows are looked up.
	constexpr MemberCondition Every = MemberCondition::EveryGame;

	// The pass resolves each row on its own by name, so the row order has no effect on the result;
	// the rows stand in byte order, which puts the capital letters first and the b-prefixed flags
	// last. A flag's size is the 4 bytes of the word that holds it, not the single byte of a C++
	// bool. Mips and CompMips state the size of the ScriptArray object itself, which does not grow
	// with the number of elements. Name and slot are separate entries in a row, and the compiler
	// does not check that they belong together, so change both when copying a row.
	const BoundMember TextureMembers[] = {
		{ "Accumulator", offsetof(PropertyOffsets_Texture, Accumulator), Every, ValueKind::Float, sizeof(float) },
		{ "Alpha", offsetof(PropertyOffsets_Texture, Alpha), Every, ValueKind::Float, sizeof(float) },
		{ "AnimCurrent", offsetof(PropertyOffsets_Texture, AnimCurrent), Every, ValueKind::Object, sizeof(UObject*) },
		{ "AnimNext", offsetof(PropertyOffsets_Texture, AnimNext), Every, ValueKind::Object, sizeof(UObject*) },
		{ "BumpMap", offsetof(PropertyOffsets_Texture, BumpMap), Every, ValueKind::Object, sizeof(UObject*) },
		{ "CompFormat", offsetof(PropertyOffsets_Texture, CompFormat), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "CompMips", offsetof(PropertyOffsets_Texture, CompMips), Every, ValueKind::Array, sizeof(ScriptArray) },
		{ "DetailTexture", offsetof(PropertyOffsets_Texture, DetailTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Diffuse", offsetof(PropertyOffsets_Texture, Diffuse), Every, ValueKind::Float, sizeof(float) },
		{ "DrawScale", offsetof(PropertyOffsets_Texture, DrawScale), Every, ValueKind::Float, sizeof(float) },
		{ "FootstepSound", offsetof(PropertyOffsets_Texture, FootstepSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "Friction", offsetof(PropertyOffsets_Texture, Friction), Every, ValueKind::Float, sizeof(float) },
		{ "HitSound", offsetof(PropertyOffsets_Texture, HitSound), Every, ValueKind::Object, sizeof(UObject*) },
		{ "LODSet", offsetof(PropertyOffsets_Texture, LODSet), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "MacroTexture", offsetof(PropertyOffsets_Texture, MacroTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "MaxFrameRate", offsetof(PropertyOffsets_Texture, MaxFrameRate), Every, ValueKind::Float, sizeof(float) },
		{ "MinFrameRate", offsetof(PropertyOffsets_Texture, MinFrameRate), Every, ValueKind::Float, sizeof(float) },
		{ "MipMult", offsetof(PropertyOffsets_Texture, MipMult), Every, ValueKind::Float, sizeof(float) },
		{ "Mips", offsetof(PropertyOffsets_Texture, Mips), Every, ValueKind::Array, sizeof(ScriptArray) },
		{ "PrimeCount", offsetof(PropertyOffsets_Texture, PrimeCount), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "PrimeCurrent", offsetof(PropertyOffsets_Texture, PrimeCurrent), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Specular", offsetof(PropertyOffsets_Texture, Specular), Every, ValueKind::Float, sizeof(float) },
		{ "bAutoUPan", offsetof(PropertyOffsets_Texture, bAutoUPan), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bAutoVPan", offsetof(PropertyOffsets_Texture, bAutoVPan), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bBigWavy", offsetof(PropertyOffsets_Texture, bBigWavy), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bCloudWavy", offsetof(PropertyOffsets_Texture, bCloudWavy), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bDirtyShadows", offsetof(PropertyOffsets_Texture, bDirtyShadows), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bEnvironment", offsetof(PropertyOffsets_Texture, bEnvironment), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bFakeBackdrop", offsetof(PropertyOffsets_Texture, bFakeBackdrop), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bGouraud", offsetof(PropertyOffsets_Texture, bGouraud), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHasComp", offsetof(PropertyOffsets_Texture, bHasComp), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHighColorQuality", offsetof(PropertyOffsets_Texture, bHighColorQuality), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHighLedge", offsetof(PropertyOffsets_Texture, bHighLedge), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHighShadowDetail", offsetof(PropertyOffsets_Texture, bHighShadowDetail), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bHighTextureQuality", offsetof(PropertyOffsets_Texture, bHighTextureQuality), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bInvisible", offsetof(PropertyOffsets_Texture, bInvisible), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bLowShadowDetail", offsetof(PropertyOffsets_Texture, bLowShadowDetail), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMasked", offsetof(PropertyOffsets_Texture, bMasked), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bMirrored", offsetof(PropertyOffsets_Texture, bMirrored), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bModulate", offsetof(PropertyOffsets_Texture, bModulate), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoMerge", offsetof(PropertyOffsets_Texture, bNoMerge), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNoSmooth", offsetof(PropertyOffsets_Texture, bNoSmooth), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bNotSolid", offsetof(PropertyOffsets_Texture, bNotSolid), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bParametric", offsetof(PropertyOffsets_Texture, bParametric), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bPortal", offsetof(PropertyOffsets_Texture, bPortal), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRealtime", offsetof(PropertyOffsets_Texture, bRealtime), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bRealtimeChanged", offsetof(PropertyOffsets_Texture, bRealtimeChanged), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSemisolid", offsetof(PropertyOffsets_Texture, bSemisolid), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSmallWavy", offsetof(PropertyOffsets_Texture, bSmallWavy), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bSpecialLit", offsetof(PropertyOffsets_Texture, bSpecialLit), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTransparent", offsetof(PropertyOffsets_Texture, bTransparent), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bTwoSided", offsetof(PropertyOffsets_Texture, bTwoSided), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bUnlit", offsetof(PropertyOffsets_Texture, bUnlit), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bWaterWavy", offsetof(PropertyOffsets_Texture, bWaterWavy), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX2", offsetof(PropertyOffsets_Texture, bX2), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX3", offsetof(PropertyOffsets_Texture, bX3), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX4", offsetof(PropertyOffsets_Texture, bX4), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX5", offsetof(PropertyOffsets_Texture, bX5), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX6", offsetof(PropertyOffsets_Texture, bX6), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "bX7", offsetof(PropertyOffsets_Texture, bX7), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// A single row still goes through an array, because the descriptor takes a pointer and a
	// count; std::size gives 1 here and follows by itself when a row is added.
	const BoundMember PaletteMembers[] = {
		{ "Colors", offsetof(PropertyOffsets_Palette, Colors), Every, ValueKind::Array, sizeof(ScriptArray) },
	};

	// InternalTime is a fixed array of two ints: its kind stays Int, the kind of one element,
	// while its size covers both, 2 * 4 = 8 bytes. UBits and VBits are bytes although USize,
	// VSize, UClamp and VClamp are 4-byte ints, so a row copied between them needs its kind and
	// size changed as well. The Palette row is an object reference held by the bitmap and has
	// nothing to do with the slots of the Palette class's own table.
	const BoundMember BitmapMembers[] = {
		{ "Format", offsetof(PropertyOffsets_Bitmap, Format), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "InternalTime", offsetof(PropertyOffsets_Bitmap, InternalTime), Every, ValueKind::Int, sizeof(PropertyArray<int32_t, 2>) },
		{ "MaxColor", offsetof(PropertyOffsets_Bitmap, MaxColor), Every, ValueKind::Color, sizeof(Color) },
		{ "MipZero", offsetof(PropertyOffsets_Bitmap, MipZero), Every, ValueKind::Color, sizeof(Color) },
		{ "Palette", offsetof(PropertyOffsets_Bitmap, Palette), Every, ValueKind::Object, sizeof(UObject*) },
		{ "UBits", offsetof(PropertyOffsets_Bitmap, UBits), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "UClamp", offsetof(PropertyOffsets_Bitmap, UClamp), Every, ValueKind::Int, sizeof(int32_t) },
		{ "USize", offsetof(PropertyOffsets_Bitmap, USize), Every, ValueKind::Int, sizeof(int32_t) },
		{ "VBits", offsetof(PropertyOffsets_Bitmap, VBits), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "VClamp", offsetof(PropertyOffsets_Bitmap, VClamp), Every, ValueKind::Int, sizeof(int32_t) },
		{ "VSize", offsetof(PropertyOffsets_Bitmap, VSize), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// The two phases AuxPhase and DrawPhase are single bytes while GlobalPhase is an int; the kind
	// follows the individual property, not its name pattern.
	const BoundMember FractalTextureMembers[] = {
		{ "AuxPhase", offsetof(PropertyOffsets_FractalTexture, AuxPhase), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "DrawPhase", offsetof(PropertyOffsets_FractalTexture, DrawPhase), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "GlobalPhase", offsetof(PropertyOffsets_FractalTexture, GlobalPhase), Every, ValueKind::Int, sizeof(int32_t) },
		{ "LightOutput", offsetof(PropertyOffsets_FractalTexture, LightOutput), Every, ValueKind::Int, sizeof(int32_t) },
		{ "SoundOutput", offsetof(PropertyOffsets_FractalTexture, SoundOutput), Every, ValueKind::Int, sizeof(int32_t) },
		{ "UMask", offsetof(PropertyOffsets_FractalTexture, UMask), Every, ValueKind::Int, sizeof(int32_t) },
		{ "VMask", offsetof(PropertyOffsets_FractalTexture, VMask), Every, ValueKind::Int, sizeof(int32_t) },
	};

	// Drops and SourceFields leave kind and size open, so the code that reads them has to supply
	// the type. RenderTable and WaterTable are fixed byte arrays stored inside the object, hence
	// the element kind Byte with sizes of 1028 and 1536 bytes; a ScriptArray entry would be wrong
	// for them, as that describes a dynamic array. WaveAmp is a byte but OldWaveAmp is an int, so
	// the two cannot share an accessor type.
	const BoundMember WaterTextureMembers[] = {
		{ "DropType", offsetof(PropertyOffsets_WaterTexture, DropType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Drops", offsetof(PropertyOffsets_WaterTexture, Drops), Every, UnfixedKind, 0 },
		{ "FX_Amplitude", offsetof(PropertyOffsets_WaterTexture, FX_Amplitude), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Depth", offsetof(PropertyOffsets_WaterTexture, FX_Depth), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Frequency", offsetof(PropertyOffsets_WaterTexture, FX_Frequency), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Phase", offsetof(PropertyOffsets_WaterTexture, FX_Phase), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Radius", offsetof(PropertyOffsets_WaterTexture, FX_Radius), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Size", offsetof(PropertyOffsets_WaterTexture, FX_Size), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Speed", offsetof(PropertyOffsets_WaterTexture, FX_Speed), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Time", offsetof(PropertyOffsets_WaterTexture, FX_Time), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "NumDrops", offsetof(PropertyOffsets_WaterTexture, NumDrops), Every, ValueKind::Int, sizeof(int32_t) },
		{ "OldWaveAmp", offsetof(PropertyOffsets_WaterTexture, OldWaveAmp), Every, ValueKind::Int, sizeof(int32_t) },
		{ "RenderTable", offsetof(PropertyOffsets_WaterTexture, RenderTable), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 1028>) },
		{ "SourceFields", offsetof(PropertyOffsets_WaterTexture, SourceFields), Every, UnfixedKind, 0 },
		{ "WaterParity", offsetof(PropertyOffsets_WaterTexture, WaterParity), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "WaterTable", offsetof(PropertyOffsets_WaterTexture, WaterTable), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 1536>) },
		{ "WaveAmp", offsetof(PropertyOffsets_WaterTexture, WaveAmp), Every, ValueKind::Byte, sizeof(uint8_t) },
	};

	// Only the four properties named here get slots in this table. Those listed for WaterTexture
	// are bound through that class's own table and are not repeated.
	const BoundMember WaveTextureMembers[] = {
		{ "BumpMapAngle", offsetof(PropertyOffsets_WaveTexture, BumpMapAngle), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "BumpMapLight", offsetof(PropertyOffsets_WaveTexture, BumpMapLight), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "PhongRange", offsetof(PropertyOffsets_WaveTexture, PhongRange), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "PhongSize", offsetof(PropertyOffsets_WaveTexture, PhongSize), Every, ValueKind::Byte, sizeof(uint8_t) },
	};

	// Several names, such as RenderTable, FX_Size, FX_Phase and FX_Frequency, also occur in the
	// WaterTexture rows. They are looked up in a different class and written to a different
	// struct, so the offset found for one class must not be used for the other. Sparks is a
	// dynamic array here, described by ScriptArray, whereas RenderTable is a fixed block of 1028
	// bytes. RenderHeat is a byte and OldRenderHeat an int, the same split as between WaveAmp and
	// OldWaveAmp.
	const BoundMember FireTextureMembers[] = {
		{ "DrawMode", offsetof(PropertyOffsets_FireTexture, DrawMode), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Area", offsetof(PropertyOffsets_FireTexture, FX_Area), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_AuxSize", offsetof(PropertyOffsets_FireTexture, FX_AuxSize), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Frequency", offsetof(PropertyOffsets_FireTexture, FX_Frequency), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Heat", offsetof(PropertyOffsets_FireTexture, FX_Heat), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_HorizSpeed", offsetof(PropertyOffsets_FireTexture, FX_HorizSpeed), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Phase", offsetof(PropertyOffsets_FireTexture, FX_Phase), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_Size", offsetof(PropertyOffsets_FireTexture, FX_Size), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "FX_VertSpeed", offsetof(PropertyOffsets_FireTexture, FX_VertSpeed), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "NumSparks", offsetof(PropertyOffsets_FireTexture, NumSparks), Every, ValueKind::Int, sizeof(int32_t) },
		{ "OldRenderHeat", offsetof(PropertyOffsets_FireTexture, OldRenderHeat), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PenDownX", offsetof(PropertyOffsets_FireTexture, PenDownX), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "PenDownY", offsetof(PropertyOffsets_FireTexture, PenDownY), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "RenderHeat", offsetof(PropertyOffsets_FireTexture, RenderHeat), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "RenderTable", offsetof(PropertyOffsets_FireTexture, RenderTable), Every, ValueKind::Byte, sizeof(PropertyArray<uint8_t, 1028>) },
		{ "SparkType", offsetof(PropertyOffsets_FireTexture, SparkType), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "Sparks", offsetof(PropertyOffsets_FireTexture, Sparks), Every, ValueKind::Array, sizeof(ScriptArray) },
		{ "SparksLimit", offsetof(PropertyOffsets_FireTexture, SparksLimit), Every, ValueKind::Int, sizeof(int32_t) },
		{ "StarStatus", offsetof(PropertyOffsets_FireTexture, StarStatus), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "bRising", offsetof(PropertyOffsets_FireTexture, bRising), Every, ValueKind::Bool, sizeof(uint32_t) },
	};

	// LocalSourceBitmap has no fixed kind, unlike the two object references beside it, so its
	// reader decides how to interpret the value.
	const BoundMember WetTextureMembers[] = {
		{ "LocalSourceBitmap", offsetof(PropertyOffsets_WetTexture, LocalSourceBitmap), Every, UnfixedKind, 0 },
		{ "OldSourceTex", offsetof(PropertyOffsets_WetTexture, OldSourceTex), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SourceTexture", offsetof(PropertyOffsets_WetTexture, SourceTexture), Every, ValueKind::Object, sizeof(UObject*) },
	};

	// UDisplace and VDisplace are floats, but OldUDisplace and OldVDisplace are ints; reading one
	// pair with the accessor type of the other would reinterpret the bits instead of converting
	// the number. MoveIce is a flag despite lacking the b prefix, and so has the 4-byte size of a
	// bool's word, while ForceRefresh is a plain int. OldSourceTex and SourceTexture also exist in
	// the WetTexture rows, again with separate slots.
	const BoundMember IceTextureMembers[] = {
		{ "Amplitude", offsetof(PropertyOffsets_IceTexture, Amplitude), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "ForceRefresh", offsetof(PropertyOffsets_IceTexture, ForceRefresh), Every, ValueKind::Int, sizeof(int32_t) },
		{ "Frequency", offsetof(PropertyOffsets_IceTexture, Frequency), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "GlassTexture", offsetof(PropertyOffsets_IceTexture, GlassTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "HorizPanSpeed", offsetof(PropertyOffsets_IceTexture, HorizPanSpeed), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "LocalSource", offsetof(PropertyOffsets_IceTexture, LocalSource), Every, UnfixedKind, 0 },
		{ "MasterCount", offsetof(PropertyOffsets_IceTexture, MasterCount), Every, ValueKind::Float, sizeof(float) },
		{ "MoveIce", offsetof(PropertyOffsets_IceTexture, MoveIce), Every, ValueKind::Bool, sizeof(uint32_t) },
		{ "OldGlassTex", offsetof(PropertyOffsets_IceTexture, OldGlassTex), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OldSourceTex", offsetof(PropertyOffsets_IceTexture, OldSourceTex), Every, ValueKind::Object, sizeof(UObject*) },
		{ "OldUDisplace", offsetof(PropertyOffsets_IceTexture, OldUDisplace), Every, ValueKind::Int, sizeof(int32_t) },
		{ "OldVDisplace", offsetof(PropertyOffsets_IceTexture, OldVDisplace), Every, ValueKind::Int, sizeof(int32_t) },
		{ "PanningStyle", offsetof(PropertyOffsets_IceTexture, PanningStyle), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "SourceTexture", offsetof(PropertyOffsets_IceTexture, SourceTexture), Every, ValueKind::Object, sizeof(UObject*) },
		{ "TickAccu", offsetof(PropertyOffsets_IceTexture, TickAccu), Every, ValueKind::Float, sizeof(float) },
		{ "TimeMethod", offsetof(PropertyOffsets_IceTexture, TimeMethod), Every, ValueKind::Byte, sizeof(uint8_t) },
		{ "UDisplace", offsetof(PropertyOffsets_IceTexture, UDisplace), Every, ValueKind::Float, sizeof(float) },
		{ "UPosition", offsetof(PropertyOffsets_IceTexture, UPosition), Every, ValueKind::Float, sizeof(float) },
		{ "VDisplace", offsetof(PropertyOffsets_IceTexture, VDisplace), Every, ValueKind::Float, sizeof(float) },
		{ "VPosition", offsetof(PropertyOffsets_IceTexture, VPosition), Every, ValueKind::Float, sizeof(float) },
		{ "VertPanSpeed", offsetof(PropertyOffsets_IceTexture, VertPanSpeed), Every, ValueKind::Byte, sizeof(uint8_t) },
	};

	// The three Junk members are bound like the others, so their offsets are known, but no value
	// type is attached to them. SourceTexture shares its name with a member of WetTexture and
	// IceTexture and is still resolved separately for this class.
	const BoundMember ScriptedTextureMembers[] = {
		{ "Junk1", offsetof(PropertyOffsets_ScriptedTexture, Junk1), Every, UnfixedKind, 0 },
		{ "Junk2", offsetof(PropertyOffsets_ScriptedTexture, Junk2), Every, UnfixedKind, 0 },
		{ "Junk3", offsetof(PropertyOffsets_ScriptedTexture, Junk3), Every, UnfixedKind, 0 },
		{ "LocalTime", offsetof(PropertyOffsets_ScriptedTexture, LocalTime), Every, ValueKind::Float, sizeof(float) },
		{ "NotifyActor", offsetof(PropertyOffsets_ScriptedTexture, NotifyActor), Every, ValueKind::Object, sizeof(UObject*) },
		{ "SourceTexture", offsetof(PropertyOffsets_ScriptedTexture, SourceTexture), Every, ValueKind::Object, sizeof(UObject*) },
	};
}

// The class name serves twice: it finds the class in the package, and it gives the table's place
// in the pass. The second use is a case-sensitive comparison with PassOrder, so a spelling that
// differs only in case would move the table behind all the listed ones. Should the class be
// missing from the package, sizeof(PropOffsets_Texture) bytes are set to 0xFF, which is why the
// size must be that of the same object whose address is given.
const BoundTable TextureTable = { "Engine", "Texture", TableCondition::EveryGame, &PropOffsets_Texture, sizeof(PropOffsets_Texture), TextureMembers, std::size(TextureMembers) };
// Table is an untyped pointer, so the compiler cannot tell whether the rows and the struct fit
// together. Rows built with offsetof on PropertyOffsets_Palette must go with PropOffsets_Palette;
// any other pairing would write offsets to the wrong places in memory.
const BoundTable PaletteTable = { "Engine", "Palette", TableCondition::EveryGame, &PropOffsets_Palette, sizeof(PropOffsets_Palette), PaletteMembers, std::size(PaletteMembers) };
// Has its own place in the pass, well after Texture, because the position comes from PassOrder and
// not from where the descriptor stands in this list.
const BoundTable BitmapTable = { "Engine", "Bitmap", TableCondition::EveryGame, &PropOffsets_Bitmap, sizeof(PropOffsets_Bitmap), BitmapMembers, std::size(BitmapMembers) };
// First of six descriptors that name the "Fire" package. Their condition is EveryGame, so that
// package is requested from the manager in every game, and an error about its absence leaves the
// pass. That differs from an absent class, which only fills its table with 0xFF bytes and lets the
// pass go on.
const BoundTable FractalTextureTable = { "Fire", "FractalTexture", TableCondition::EveryGame, &PropOffsets_FractalTexture, sizeof(PropOffsets_FractalTexture), FractalTextureMembers, std::size(FractalTextureMembers) };
const BoundTable WaterTextureTable = { "Fire", "WaterTexture", TableCondition::EveryGame, &PropOffsets_WaterTexture, sizeof(PropOffsets_WaterTexture), WaterTextureMembers, std::size(WaterTextureMembers) };
const BoundTable WaveTextureTable = { "Fire", "WaveTexture", TableCondition::EveryGame, &PropOffsets_WaveTexture, sizeof(PropOffsets_WaveTexture), WaveTextureMembers, std::size(WaveTextureMembers) };
// TableSize is the size of the offset struct, with one PropertyOffset per member, and is unrelated
// to the ValueSize of the rows: the 1028 bytes of RenderTable lie in the script object, not in
// this table.
const BoundTable FireTextureTable = { "Fire", "FireTexture", TableCondition::EveryGame, &PropOffsets_FireTexture, sizeof(PropOffsets_FireTexture), FireTextureMembers, std::size(FireTextureMembers) };
const BoundTable WetTextureTable = { "Fire", "WetTexture", TableCondition::EveryGame, &PropOffsets_WetTexture, sizeof(PropOffsets_WetTexture), WetTextureMembers, std::size(WetTextureMembers) };
const BoundTable IceTextureTable = { "Fire", "IceTexture", TableCondition::EveryGame, &PropOffsets_IceTexture, sizeof(PropOffsets_IceTexture), IceTextureMembers, std::size(IceTextureMembers) };
// Belongs to "Engine" although it is bound straight after the Fire tables; the order of the pass
// goes by class name and does not group tables by package.
const BoundTable ScriptedTextureTable = { "Engine", "ScriptedTexture", TableCondition::EveryGame, &PropOffsets_ScriptedTexture, sizeof(PropOffsets_ScriptedTexture), ScriptedTextureMembers, std::size(ScriptedTextureMembers) };

// Has to run before the binding pass, as a table registered afterwards keeps its old contents
// until a later pass. Whether it runs before or after AddCoreBoundTables makes no difference: all
// the classes of both groups are listed in PassOrder, so the sorted result is the same.
void AddTextureBoundTables()
{
	// A new table takes effect only once its descriptor is listed here. If its class is also
	// missing from PassOrder, it is bound after the listed classes, though still before the Deus
	// Ex block. The array itself is only read during the call below; what has to outlive the call
	// are the descriptors it points to.
	static const BoundTable* const tables[] = {
		&TextureTable,
		&PaletteTable,
		&BitmapTable,
		&FractalTextureTable,
		&WaterTextureTable,
		&WaveTextureTable,
		&FireTextureTable,
		&WetTextureTable,
		&IceTextureTable,
		&ScriptedTextureTable,
	};
	// The pointers are merged with those of the other subsystems and the whole registry is sorted
	// again. For example, Texture, first in this array, ends up behind Object and the other Core
	// tables but ahead of Palette, Bitmap and the Fire tables. A second call adds nothing, because
	// each address is already present.
	AddBoundTables(tables);
}
