#pragma once

#include "package/coreclasses.h"
#include "package/propertyoffset.h"
#include "render/propertyoffsets_render.h"

#include <string>

// The render subsystem objects of the script world and the engine's own render
// device settings object ("renderdev").

QE_DECLARE_NATIVE_CLASS(URenderBase, USubsystem)
QE_DECLARE_NATIVE_CLASS(URenderDevice, USubsystem)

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
