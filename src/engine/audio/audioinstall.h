#pragma once

// The audio library: audio sources, sound decoding, the OpenAL device with
// its music thread and the movie player; the audio subsystem classes and the
// music player add-on's classes.

// Adds the audio classes, the music player's property tables and the music
// player's natives (to the subsystems' table of native registrars).
void InstallAudioSubsystem();

// The parts of the install: the bound property tables of each group.
void AddAudioBoundTables();

// Routes the actors' sounds (level/actoraudio.h) to the running audio
// subsystem object, and lets USound::GetDuration decode.
void InstallActorAudio();
