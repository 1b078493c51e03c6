#pragma once

// What the OpenAL library, and the ALSA library under it, write about
// themselves goes to the log instead of the terminal.

// Called before the first OpenAL device opens (later calls do nothing):
// OpenAL's log file becomes a file in memory, unless ALSOFT_LOGFILE already
// names one, and ALSA, when the library is on the system, gets an error
// handler that logs each message as one line.
void RouteAudioLibraryMessages();

// Logs what OpenAL wrote to its log file since the last call, one line each.
// Nothing when its messages were not routed.
void ForwardAudioLibraryMessages();
