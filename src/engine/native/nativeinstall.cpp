/*
 * Connects the script classes of the Core and Engine packages to the C++ types that implement
 * them. The install function only queues the registrar and adds the bound tables. The registrar
 * runs later, once for each PackageManager made after InstallNativeClasses, and picks classes by
 * that manager's launch information. Two games can therefore end up with different sets of classes
 * from the same code.
 */
#include "native/nativeinstall.h"

#include "native/nativeclasses.h"
#include "package/coreclasses.h"
#include "package/meshes.h"
#include "package/objectproperties.h"
#include "package/primitive.h"
#include "package/properties.h"
#include "package/sounds.h"
#include "package/textures.h"
#include "package/ufield.h"

namespace
{
	// Each entry gives the C++ type, the package, the script name and the name of the base class.
	// Bases are linked by name, and each named base is registered above the classes that use it;
	// keep that order when adding one.
	void RegisterNativeClasses(PackageManager& m)
	{
		const GameLaunchInfo& launchInfo = m.GetLaunchInfo();

		NameString core("Core");
		NameString engine("Engine");
		NameString none;

		// The object model and the property types.
		m.RegisterNativeClass<UObject>(core, "Object", none);
		m.RegisterNativeClass<UPackage>(core, "Package", none);
		m.RegisterNativeClass<UField>(core, "Field", "Object");
		m.RegisterNativeClass<UConst>(core, "Const", "Field");
		m.RegisterNativeClass<UEnum>(core, "Enum", "Field");
		m.RegisterNativeClass<UStruct>(core, "Struct", "Field");
		m.RegisterNativeClass<UFunction>(core, "Function", "Struct");
		m.RegisterNativeClass<UState>(core, "State", "Struct");
		m.RegisterNativeClass<UClass>(core, "Class", "State");
		// Property itself has no type of its own in this list, so the int instantiation of the
		// template stands for it. The concrete property types below refer to it only by its script
		// name.
		m.RegisterNativeClass<UPropertyT<int>>(core, "Property", "Field");
		m.RegisterNativeClass<UPointerProperty>(core, "PointerProperty", "Property");
		m.RegisterNativeClass<UByteProperty>(core, "ByteProperty", "Property");
		m.RegisterNativeClass<UObjectProperty>(core, "ObjectProperty", "Property");
		m.RegisterNativeClass<UClassProperty>(core, "ClassProperty", "ObjectProperty");
		m.RegisterNativeClass<UFixedArrayProperty>(core, "FixedArrayProperty", "Property");
		m.RegisterNativeClass<UArrayProperty>(core, "ArrayProperty", "Property");
		m.RegisterNativeClass<UMapProperty>(core, "MapProperty", "Property");
		m.RegisterNativeClass<UStructProperty>(core, "StructProperty", "Property");
		m.RegisterNativeClass<UIntProperty>(core, "IntProperty", "Property");
		m.RegisterNativeClass<UBoolProperty>(core, "BoolProperty", "Property");
		m.RegisterNativeClass<UFloatProperty>(core, "FloatProperty", "Property");
		m.RegisterNativeClass<UNameProperty>(core, "NameProperty", "Property");
		m.RegisterNativeClass<UStrProperty>(core, "StrProperty", "Property");
		m.RegisterNativeClass<UStringProperty>(core, "StringProperty", "Property");
		m.RegisterNativeClass<UTextBuffer>(core, "TextBuffer", "Object");

		// AnyProperty is registered for Unreal 227 alone, so other games do not get a native class
		// of that name from here.
		if (launchInfo.IsUnreal227())
			m.RegisterNativeClass<UAnyProperty>(core, "AnyProperty", "Property");

		// An engine version of 399 registers both commandlet classes here, and 400 registers
		// neither.
		if (launchInfo.EngineVersion < 400)
		{
			m.RegisterNativeClass<UCommandlet>(core, "Commandlet", "Object");
			m.RegisterNativeClass<USimpleCommandlet>(core, "SimpleCommandlet", "Commandlet");
		}

		m.RegisterNativeClass<USubsystem>(core, "Subsystem", "Object");
		m.RegisterNativeClass<ULanguage>(core, "Language", "Object");
		// From here on the classes belong to the Engine package, though many still derive from
		// Object in Core.
		m.RegisterNativeClass<UPalette>(engine, "Palette", "Object");
		m.RegisterNativeClass<USound>(engine, "Sound", "Object");
		m.RegisterNativeClass<UMusic>(engine, "Music", "Object");
		m.RegisterNativeClass<UPrimitive>(engine, "Primitive", "Object");
		m.RegisterNativeClass<UMesh>(engine, "Mesh", "Primitive");
		m.RegisterNativeClass<ULodMesh>(engine, "LodMesh", "Mesh");
		m.RegisterNativeClass<USkeletalMesh>(engine, "SkeletalMesh", "LodMesh");
		m.RegisterNativeClass<UAnimation>(engine, "Animation", "Object");
		m.RegisterNativeClass<UBitmap>(engine, "Bitmap", "Object");
		m.RegisterNativeClass<UTexture>(engine, "Texture", "Bitmap");
		m.RegisterNativeClass<UFractalTexture>(engine, "FractalTexture", "Texture");
		m.RegisterNativeClass<UFireTexture>(engine, "FireTexture", "FractalTexture");
		m.RegisterNativeClass<UIceTexture>(engine, "IceTexture", "FractalTexture");
		m.RegisterNativeClass<UWaterTexture>(engine, "WaterTexture", "FractalTexture");
		m.RegisterNativeClass<UWaveTexture>(engine, "WaveTexture", "WaterTexture");
		m.RegisterNativeClass<UWetTexture>(engine, "WetTexture", "WaterTexture");
		m.RegisterNativeClass<UScriptedTexture>(engine, "ScriptedTexture", "Texture");
		// Old engines make Font a subclass of Texture; the native font is a
		// texture either way.
		m.RegisterNativeClass<UFont>(engine, "Font", launchInfo.EngineVersion <= 220 ? "Texture" : "Object");

		// StaticMesh builds on Mesh, which is registered above for every game.
		if (m.IsUnreal227())
		{
			m.RegisterNativeClass<UStaticMesh>(engine, "StaticMesh", "Mesh");
		}
	}
}

// Run this before the first PackageManager is made; a manager that already exists does not pick up
// a registrar added later.
void InstallNativeSubsystem()
{
	// Adding the same registrar twice has no further effect, because the list skips one it already
	// holds.
	AddNativeClassRegistrar(RegisterNativeClasses);
	AddCoreBoundTables();
	AddTextureBoundTables();
}
