#pragma once

#include "widgets/controls/checkboxlabel.h"
#include "widgets/core/widget.h"

#include <memory>

class Dropdown;
class LineEdit;
class PushButton;
class TextLabel;

// The "Video Settings" page: the render device (Vulkan or OpenGL, the two
// this build has) and its options. The controls
// show the launcher settings once, when the page is built; Save writes them
// back. "Reset to defaults" changes only the controls.
class VideoSettingsPage : public Widget
{
public:
	explicit VideoSettingsPage(Widget* parent);
	~VideoSettingsPage() override;

	// Writes every control into the render device settings. A render device
	// with neither button checked (a stored device this build lacks), or a drop-down without a
	// selection, leaves its setting as it was; the number fields are read
	// like atoi, saturating at the limits of int.
	void Save();
	// Puts the controls back to the launcher's defaults, except "Gamma
	// correct screenshots", which keeps its state.
	void ResetToDefaults();

	RadioButtonLabel* GetVulkanButton() const { return VulkanButton; }
	RadioButtonLabel* GetOpenGLButton() const { return OpenGLButton; }
	CheckboxLabel* GetVSyncCheckbox() const { return VSyncCheckbox; }
	Dropdown* GetAntialiasList() const { return AntialiasList; }
	Dropdown* GetLightList() const { return LightList; }
	Dropdown* GetGammaList() const { return GammaList; }
	CheckboxLabel* GetGammaCorrectScreenshotsCheckbox() const { return GammaCorrectScreenshotsCheckbox; }
	CheckboxLabel* GetHdrCheckbox() const { return HdrCheckbox; }
	LineEdit* GetHdrScaleEdit() const { return HdrScaleEdit; }
	CheckboxLabel* GetBloomCheckbox() const { return BloomCheckbox; }
	LineEdit* GetBloomAmountEdit() const { return BloomAmountEdit; }
	CheckboxLabel* GetDebugLayerCheckbox() const { return DebugLayerCheckbox; }
	PushButton* GetResetButton() const { return ResetButton; }

private:
	// The three render-device buttons check one at a time.
	std::unique_ptr<RadioGroup> DeviceGroup;

	TextLabel* DeviceLabel = nullptr;
	RadioButtonLabel* VulkanButton = nullptr;
	RadioButtonLabel* OpenGLButton = nullptr;
	TextLabel* SettingsLabel = nullptr;
	CheckboxLabel* VSyncCheckbox = nullptr;
	TextLabel* AntialiasLabel = nullptr;
	Dropdown* AntialiasList = nullptr;
	TextLabel* LightLabel = nullptr;
	Dropdown* LightList = nullptr;
	TextLabel* GammaLabel = nullptr;
	Dropdown* GammaList = nullptr;
	CheckboxLabel* GammaCorrectScreenshotsCheckbox = nullptr;
	CheckboxLabel* HdrCheckbox = nullptr;
	TextLabel* HdrScaleLabel = nullptr;
	LineEdit* HdrScaleEdit = nullptr;
	CheckboxLabel* BloomCheckbox = nullptr;
	TextLabel* BloomAmountLabel = nullptr;
	LineEdit* BloomAmountEdit = nullptr;
	CheckboxLabel* DebugLayerCheckbox = nullptr;
	PushButton* ResetButton = nullptr;
};
