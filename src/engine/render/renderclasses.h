#pragma once

#include "core/color.h"
#include "package/coreclasses.h"
#include "package/propertyoffset.h"
#include "render/propertyoffsets_render.h"

#include <string>

// The render subsystem objects of the script world and the engine's own render
// device settings object ("renderdev").

QE_DECLARE_NATIVE_CLASS(URenderBase, USubsystem)
QE_DECLARE_NATIVE_CLASS(URenderDevice, USubsystem)

class UCanvas : public UObject
{
	QE_NATIVE_CLASS(UCanvas)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_Canvas).
	UObject*& BigFont() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.BigFont); }
	float& ClipX() { return PropertyRef<float>(this, PropOffsets_Canvas.ClipX); }
	float& ClipY() { return PropertyRef<float>(this, PropOffsets_Canvas.ClipY); }
	float& CurX() { return PropertyRef<float>(this, PropOffsets_Canvas.CurX); }
	float& CurY() { return PropertyRef<float>(this, PropOffsets_Canvas.CurY); }
	float& CurYL() { return PropertyRef<float>(this, PropOffsets_Canvas.CurYL); }
	Color& DrawColor() { return PropertyRef<Color>(this, PropOffsets_Canvas.DrawColor); }
	UObject*& Font() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.Font); }
	template<typename T> decltype(auto) FramePtr() { return PropertyAccess<T>(this, PropOffsets_Canvas.FramePtr); }
	UObject*& LargeFont() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.LargeFont); }
	UObject*& MedFont() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.MedFont); }
	float& OrgX() { return PropertyRef<float>(this, PropOffsets_Canvas.OrgX); }
	float& OrgY() { return PropertyRef<float>(this, PropOffsets_Canvas.OrgY); }
	template<typename T> decltype(auto) RenderPtr() { return PropertyAccess<T>(this, PropOffsets_Canvas.RenderPtr); }
	int32_t& SizeX() { return PropertyRef<int32_t>(this, PropOffsets_Canvas.SizeX); }
	int32_t& SizeY() { return PropertyRef<int32_t>(this, PropOffsets_Canvas.SizeY); }
	UObject*& SmallFont() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.SmallFont); }
	float& SpaceX() { return PropertyRef<float>(this, PropOffsets_Canvas.SpaceX); }
	float& SpaceY() { return PropertyRef<float>(this, PropOffsets_Canvas.SpaceY); }
	uint8_t& Style() { return PropertyRef<uint8_t>(this, PropOffsets_Canvas.Style); }
	UObject*& Viewport() { return PropertyRef<UObject*>(this, PropOffsets_Canvas.Viewport); }
	float& Z() { return PropertyRef<float>(this, PropOffsets_Canvas.Z); }
	BitfieldBool bCenter() { return PropertyBool(this, PropOffsets_Canvas.bCenter); }
	BitfieldBool bNoSmooth() { return PropertyBool(this, PropOffsets_Canvas.bNoSmooth); }
};

class URenderIterator : public UObject
{
	QE_NATIVE_CLASS(URenderIterator)
public:
	using UObject::UObject;

	// Script properties, through the offsets bound at start-up (PropOffsets_RenderIterator).
	UObject*& Frame() { return PropertyRef<UObject*>(this, PropOffsets_RenderIterator.Frame); }
	int32_t& Index() { return PropertyRef<int32_t>(this, PropOffsets_RenderIterator.Index); }
	int32_t& MaxItems() { return PropertyRef<int32_t>(this, PropOffsets_RenderIterator.MaxItems); }
	UObject*& Observer() { return PropertyRef<UObject*>(this, PropOffsets_RenderIterator.Observer); }
};

class UQuorvelRenderDevice : public URenderDevice
{
	QE_NATIVE_CLASS(UQuorvelRenderDevice)
public:
	using URenderDevice::URenderDevice;

	// "Class" answers "class'<section>'", the five switches "True"/"False";
	// unknown keys are logged and answer "".
	std::string GetPropertyAsString(const NameString& name) override;
	// A switch takes the text as an ini bool (anything else raises and stores
	// nothing); then the text goes unchanged into the settings section of the
	// System ini, for unknown keys ("Class" included) too (logged).
	void SetPropertyFromString(const NameString& name, const std::string& value) override;
	// The five switches into the System ini.
	void SaveConfig() override;
	// The five switches from the section of the System ini (the settings
	// section when empty); absent keys keep their value.
	void LoadSettings(const NameString& section);

	// The class path, which is also the settings section.
	std::string ConfigName = "Engine.QuorvelRenderDevice";
	bool Translucency = true;
	bool VolumetricLighting = true;
	bool ShinySurfaces = true;
	bool Coronas = true;
	bool HighDetailActors = true;
};
