/*
 * Builds the launcher's video page and moves values between its controls and the shared render
 * device settings. The constructor creates the controls, fills them from LauncherSettings and
 * nests them in layouts; Save copies them back into the same settings object. The reset button
 * touches the controls alone, so a reset reaches the settings only through a later Save. Drop-down
 * positions double as enumeration values, so the item lists in the constructor, the counts in Save
 * and the enumerations must change together.
 */
#include "launcher/videosettingspage.h"

#include "launcher/launchersettings.h"
#include "widgets/controls/dropdown.h"
#include "widgets/controls/lineedit.h"
#include "widgets/controls/pushbutton.h"
#include "widgets/controls/textlabel.h"
#include "widgets/core/layout.h"

#include <initializer_list>
#include <string>

namespace
{
	TextLabel* MakeLabel(Widget* parent, const std::string& text)
	{
		auto* label = new TextLabel(parent);
		label->SetText(text);
		return label;
	}

	// Suits controls whose constructor needs just the parent; the radio buttons also take their
	// group, so the page's constructor builds them by hand.
	template<typename Control>
	Control* MakeControl(Widget* parent, const std::string& text)
	{
		auto* control = new Control(parent);
		control->SetText(text);
		return control;
	}

	// The order of items matters: an item's position is what the constructor selects by and what
	// Save casts to the enumeration.
	Dropdown* MakeDropdown(Widget* parent, std::initializer_list<const char*> items)
	{
		auto* dropdown = new Dropdown(parent);
		for (const char* item : items)
			dropdown->AddItem(item);
		return dropdown;
	}

	// The number fields take three characters' width; nothing limits what is
	// typed.
	LineEdit* MakeNumberEdit(Widget* parent)
	{
		auto* edit = new LineEdit(parent);
		edit->SetWidthInCharacters(3);
		return edit;
	}

	// A row of the widgets, then a stretch.
	HBoxLayout* Row(std::initializer_list<Widget*> widgets)
	{
		auto* row = new HBoxLayout();
		for (Widget* widget : widgets)
			row->AddWidget(widget);
		row->AddStretch();
		return row;
	}

	// The drop-down's item, when one is selected, as the enumeration.
	template<typename Enum>
	void ReadItem(Dropdown* dropdown, int count, Enum& value)
	{
		// An index outside 0 to count - 1 leaves value untouched. With count 3, item 2 is stored
		// as the enumerator numbered 2, while -1 or 3 is ignored.
		int item = dropdown->GetSelectedItem();
		if (item >= 0 && item < count)
			value = (Enum)item;
	}
}

// The group is made in the initializer list because both radio buttons take its raw pointer in the
// body.
VideoSettingsPage::VideoSettingsPage(Widget* parent) : Widget(parent), DeviceGroup(std::make_unique<RadioGroup>())
{
	DeviceLabel = MakeLabel(this, "Render device:");
	VulkanButton = new RadioButtonLabel(DeviceGroup.get(), this);
	VulkanButton->SetText("Vulkan");
	OpenGLButton = new RadioButtonLabel(DeviceGroup.get(), this);
	OpenGLButton->SetText("OpenGL");
	SettingsLabel = MakeLabel(this, "Render settings:");
	VSyncCheckbox = MakeControl<CheckboxLabel>(this, "Use vertical sync");
	AntialiasLabel = MakeLabel(this, "Anti aliasing");
	AntialiasList = MakeDropdown(this, { "Off", "MSAA 2x", "MSAA 4x" });
	LightLabel = MakeLabel(this, "Light mode");
	LightList = MakeDropdown(this, { "Normal", "1x blending", "Brighter actors" });
	GammaLabel = MakeLabel(this, "Gamma mode");
	GammaList = MakeDropdown(this, { "D3D9", "XOpenGL" });
	GammaCorrectScreenshotsCheckbox = MakeControl<CheckboxLabel>(this, "Gamma correct screenshots");
	HdrCheckbox = MakeControl<CheckboxLabel>(this, "HDR mode");
	HdrScaleLabel = MakeLabel(this, "HDR scale");
	HdrScaleEdit = MakeNumberEdit(this);
	BloomCheckbox = MakeControl<CheckboxLabel>(this, "Bloom effect");
	BloomAmountLabel = MakeLabel(this, "Bloom amount");
	BloomAmountEdit = MakeNumberEdit(this);
	DebugLayerCheckbox = MakeControl<CheckboxLabel>(this, "Enable debug layer (slow)");
	ResetButton = MakeControl<PushButton>(this, "Reset to defaults");
	// The lambda keeps a bare this, which holds because the button is the page's own child.
	ResetButton->OnClick = [this]() { ResetToDefaults(); };

	// Only the devices this build has are offered: a stored "D3D11" or
	// "D3D12" checks neither button and stays as it is ("D3D11" starts
	// Vulkan; "D3D12" makes no game window).
	const LauncherSettings::RenderDeviceSettings& settings = LauncherSettings::Get().RenderDevice;
	VulkanButton->SetChecked(settings.Type == RenderDeviceType::Vulkan);
	OpenGLButton->SetChecked(settings.Type == RenderDeviceType::OpenGL);
	VSyncCheckbox->SetChecked(settings.UseVSync);
	// The cast takes the stored enumerator's number as the position: a setting numbered 2 shows
	// "MSAA 4x" here, and Save reads the same 2 back.
	AntialiasList->SetSelectedItem((int)settings.Antialias);
	LightList->SetSelectedItem((int)settings.Light);
	GammaList->SetSelectedItem((int)settings.Gamma);
	GammaCorrectScreenshotsCheckbox->SetChecked(settings.GammaCorrectScreenshots);
	HdrCheckbox->SetChecked(settings.Hdr);
	HdrScaleEdit->SetTextInt(settings.HdrScale);
	BloomCheckbox->SetChecked(settings.Bloom);
	BloomAmountEdit->SetTextInt(settings.BloomAmount);
	DebugLayerCheckbox->SetChecked(settings.UseDebugLayer);

	// Two columns under the device row, so that the page fits a 640 x 480
	// screen: the switches at the left, the choices and numbers at the right.
	auto* switches = new VBoxLayout();
	switches->AddWidget(VSyncCheckbox);
	switches->AddWidget(GammaCorrectScreenshotsCheckbox);
	switches->AddWidget(HdrCheckbox);
	switches->AddWidget(BloomCheckbox);
	switches->AddWidget(DebugLayerCheckbox);
	auto* choices = new VBoxLayout();
	choices->AddLayout(Row({ AntialiasLabel, AntialiasList }));
	choices->AddLayout(Row({ LightLabel, LightList }));
	choices->AddLayout(Row({ GammaLabel, GammaList }));
	choices->AddLayout(Row({ HdrScaleLabel, HdrScaleEdit }));
	choices->AddLayout(Row({ BloomAmountLabel, BloomAmountEdit }));
	auto* columns = new HBoxLayout();
	columns->SetSpacing(20.0);
	columns->AddLayout(switches);
	columns->AddLayout(choices);
	columns->AddStretch();

	auto* layout = new VBoxLayout();
	layout->AddWidget(DeviceLabel);
	layout->AddLayout(Row({ VulkanButton, OpenGLButton }));
	layout->AddWidget(SettingsLabel);
	layout->AddLayout(columns);
	layout->AddLayout(Row({ ResetButton }));
	layout->AddStretch();
	SetLayout(layout);
}

// The group goes first, letting go of its buttons; the children go with the
// widget.
VideoSettingsPage::~VideoSettingsPage() = default;

void VideoSettingsPage::Save()
{
	LauncherSettings::RenderDeviceSettings& settings = LauncherSettings::Get().RenderDevice;
	if (VulkanButton->GetChecked())
		settings.Type = RenderDeviceType::Vulkan;
	else if (OpenGLButton->GetChecked())
		settings.Type = RenderDeviceType::OpenGL;

	settings.UseVSync = VSyncCheckbox->GetChecked();
	// Each count equals the number of items given to MakeDropdown. An item added there without
	// raising the count here could be selected but not saved: position 3 fails the test against 3.
	ReadItem(AntialiasList, 3, settings.Antialias);
	ReadItem(LightList, 3, settings.Light);
	ReadItem(GammaList, 2, settings.Gamma);
	settings.GammaCorrectScreenshots = GammaCorrectScreenshotsCheckbox->GetChecked();
	settings.Hdr = HdrCheckbox->GetChecked();
	// No range is applied here: the field's width of three characters is not a limit, so a typed
	// 1000 is stored as 1000.
	settings.HdrScale = HdrScaleEdit->GetTextInt();
	settings.Bloom = BloomCheckbox->GetChecked();
	settings.BloomAmount = BloomAmountEdit->GetTextInt();
	settings.UseDebugLayer = DebugLayerCheckbox->GetChecked();
}

// Runs from the reset button's click handler. The defaults are literals here and LauncherSettings
// is not asked for them, so a default changed there must be changed here too.
void VideoSettingsPage::ResetToDefaults()
{
	VulkanButton->SetChecked(true);
	OpenGLButton->SetChecked(false);
	VSyncCheckbox->SetChecked(true);
	// Position 0 is the first item of each list: "Off", "Normal" and "D3D9".
	AntialiasList->SetSelectedItem(0);
	LightList->SetSelectedItem(0);
	GammaList->SetSelectedItem(0);
	HdrCheckbox->SetChecked(false);
	HdrScaleEdit->SetTextInt(128);
	BloomCheckbox->SetChecked(false);
	BloomAmountEdit->SetTextInt(128);
	DebugLayerCheckbox->SetChecked(false);
}
