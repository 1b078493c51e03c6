/*
 * Records where the texture script classes keep their variables, so that engine code can reach
 * them without a name lookup on each access. An entry pairs a byte offset with a bit mask:
 * PropertyRef needs the offset alone, PropertyBool needs both. Before binding an offset is all
 * ones, and an access through it raises an error instead of touching memory. The values themselves
 * stay in the property block of each object, so one table serves every object of its class.
 */
#pragma once

#include "package/propertyoffset.h"

// The bound properties of the bitmap classes of Engine and of the procedural textures of Fire.
// One table per script class, one member per property name, in binding order;
// the process-wide instances start unbound and are bound once at start-up.

// Engine.Texture
struct PropertyOffsets_Texture
{
	PropertyOffset Accumulator;
	PropertyOffset Alpha;
	PropertyOffset AnimCurrent;
	PropertyOffset AnimNext;
	PropertyOffset BumpMap;
	PropertyOffset CompFormat;
	PropertyOffset CompMips;
	PropertyOffset DetailTexture;
	PropertyOffset Diffuse;
	PropertyOffset DrawScale;
	PropertyOffset FootstepSound;
	PropertyOffset Friction;
	PropertyOffset HitSound;
	PropertyOffset LODSet;
	PropertyOffset MacroTexture;
	PropertyOffset MaxFrameRate;
	PropertyOffset MinFrameRate;
	PropertyOffset MipMult;
	PropertyOffset Mips;
	PropertyOffset PrimeCount;
	PropertyOffset PrimeCurrent;
	PropertyOffset Specular;
	// Bools declared together share a 32-bit word, so their entries can have the same DataOffset
	// and differ only in BitfieldMask, say 1 and 2. Such an entry must be read through
	// PropertyBool, as PropertyRef would give the whole word.
	PropertyOffset bAutoUPan;
	PropertyOffset bAutoVPan;
	PropertyOffset bBigWavy;
	PropertyOffset bCloudWavy;
	PropertyOffset bDirtyShadows;
	PropertyOffset bEnvironment;
	PropertyOffset bFakeBackdrop;
	PropertyOffset bGouraud;
	PropertyOffset bHasComp;
	PropertyOffset bHighColorQuality;
	PropertyOffset bHighLedge;
	PropertyOffset bHighShadowDetail;
	PropertyOffset bHighTextureQuality;
	PropertyOffset bInvisible;
	PropertyOffset bLowShadowDetail;
	PropertyOffset bMasked;
	PropertyOffset bMirrored;
	PropertyOffset bModulate;
	PropertyOffset bNoMerge;
	PropertyOffset bNoSmooth;
	PropertyOffset bNotSolid;
	PropertyOffset bParametric;
	PropertyOffset bPortal;
	PropertyOffset bRealtime;
	PropertyOffset bRealtimeChanged;
	PropertyOffset bSemisolid;
	PropertyOffset bSmallWavy;
	PropertyOffset bSpecialLit;
	PropertyOffset bTransparent;
	PropertyOffset bTwoSided;
	PropertyOffset bUnlit;
	PropertyOffset bWaterWavy;
	PropertyOffset bX2;
	PropertyOffset bX3;
	PropertyOffset bX4;
	PropertyOffset bX5;
	PropertyOffset bX6;
	PropertyOffset bX7;
};
// Being inline, the table is one instance across all sources that include this header, so a single
// binding is seen everywhere.
inline PropertyOffsets_Texture PropOffsets_Texture;

// Engine.Palette
struct PropertyOffsets_Palette
{
	PropertyOffset Colors;
};
inline PropertyOffsets_Palette PropOffsets_Palette;

// Engine.Bitmap
struct PropertyOffsets_Bitmap
{
	// The names in this table do not recur in PropertyOffsets_Texture; code that needs one of them
	// goes through this table.
	PropertyOffset Format;
	PropertyOffset InternalTime;
	PropertyOffset MaxColor;
	PropertyOffset MipZero;
	PropertyOffset Palette;
	PropertyOffset UBits;
	PropertyOffset UClamp;
	PropertyOffset USize;
	PropertyOffset VBits;
	PropertyOffset VClamp;
	PropertyOffset VSize;
};
inline PropertyOffsets_Bitmap PropOffsets_Bitmap;

// Fire.FractalTexture
struct PropertyOffsets_FractalTexture
{
	PropertyOffset AuxPhase;
	PropertyOffset DrawPhase;
	PropertyOffset GlobalPhase;
	PropertyOffset LightOutput;
	PropertyOffset SoundOutput;
	PropertyOffset UMask;
	PropertyOffset VMask;
};
inline PropertyOffsets_FractalTexture PropOffsets_FractalTexture;

// Fire.WaterTexture
struct PropertyOffsets_WaterTexture
{
	PropertyOffset DropType;
	PropertyOffset Drops;
	PropertyOffset FX_Amplitude;
	PropertyOffset FX_Depth;
	// This name, like FX_Phase, FX_Size and RenderTable, also occurs in
	// PropertyOffsets_FireTexture. The entries are separate and may hold different offsets, so the
	// table must fit the object's class: the accessors check only that the value lies inside the
	// block.
	PropertyOffset FX_Frequency;
	PropertyOffset FX_Phase;
	PropertyOffset FX_Radius;
	PropertyOffset FX_Size;
	PropertyOffset FX_Speed;
	PropertyOffset FX_Time;
	PropertyOffset NumDrops;
	PropertyOffset OldWaveAmp;
	PropertyOffset RenderTable;
	PropertyOffset SourceFields;
	PropertyOffset WaterParity;
	PropertyOffset WaterTable;
	PropertyOffset WaveAmp;
};
// For a four-byte value in a block of 104 bytes, the accessors let offset 100 pass and raise the
// error from 101 on.
inline PropertyOffsets_WaterTexture PropOffsets_WaterTexture;

// Fire.WaveTexture
struct PropertyOffsets_WaveTexture
{
	PropertyOffset BumpMapAngle;
	PropertyOffset BumpMapLight;
	PropertyOffset PhongRange;
	PropertyOffset PhongSize;
};
inline PropertyOffsets_WaveTexture PropOffsets_WaveTexture;

// Fire.FireTexture
struct PropertyOffsets_FireTexture
{
	PropertyOffset DrawMode;
	PropertyOffset FX_Area;
	PropertyOffset FX_AuxSize;
	PropertyOffset FX_Frequency;
	PropertyOffset FX_Heat;
	PropertyOffset FX_HorizSpeed;
	PropertyOffset FX_Phase;
	PropertyOffset FX_Size;
	PropertyOffset FX_VertSpeed;
	PropertyOffset NumSparks;
	PropertyOffset OldRenderHeat;
	PropertyOffset PenDownX;
	PropertyOffset PenDownY;
	PropertyOffset RenderHeat;
	PropertyOffset RenderTable;
	PropertyOffset SparkType;
	PropertyOffset Sparks;
	PropertyOffset SparksLimit;
	PropertyOffset StarStatus;
	PropertyOffset bRising;
};
inline PropertyOffsets_FireTexture PropOffsets_FireTexture;

// Fire.WetTexture
struct PropertyOffsets_WetTexture
{
	PropertyOffset LocalSourceBitmap;
	PropertyOffset OldSourceTex;
	// The ice and scripted texture tables have an entry of this name too, each with its own
	// offset.
	PropertyOffset SourceTexture;
};
inline PropertyOffsets_WetTexture PropOffsets_WetTexture;

// Fire.IceTexture
struct PropertyOffsets_IceTexture
{
	PropertyOffset Amplitude;
	PropertyOffset ForceRefresh;
	PropertyOffset Frequency;
	PropertyOffset GlassTexture;
	PropertyOffset HorizPanSpeed;
	PropertyOffset LocalSource;
	PropertyOffset MasterCount;
	PropertyOffset MoveIce;
	PropertyOffset OldGlassTex;
	PropertyOffset OldSourceTex;
	PropertyOffset OldUDisplace;
	PropertyOffset OldVDisplace;
	PropertyOffset PanningStyle;
	PropertyOffset SourceTexture;
	PropertyOffset TickAccu;
	PropertyOffset TimeMethod;
	PropertyOffset UDisplace;
	PropertyOffset UPosition;
	PropertyOffset VDisplace;
	PropertyOffset VPosition;
	PropertyOffset VertPanSpeed;
};
inline PropertyOffsets_IceTexture PropOffsets_IceTexture;

// Engine.ScriptedTexture
struct PropertyOffsets_ScriptedTexture
{
	PropertyOffset Junk1;
	PropertyOffset Junk2;
	PropertyOffset Junk3;
	PropertyOffset LocalTime;
	PropertyOffset NotifyActor;
	PropertyOffset SourceTexture;
};
// A member added to a table also needs a binding; until it has one it keeps the all-ones offset,
// and the accessors refuse it.
inline PropertyOffsets_ScriptedTexture PropOffsets_ScriptedTexture;
