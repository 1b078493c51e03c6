#pragma once

// For operations of a few instructions that sit on the hottest paths (vector
// maths in traces and collision, the property accessors of the layout and
// tick passes, the step over one UTF-8 character): inlined wherever they are
// called, whichever other files a unity batch compiles with the caller. Left
// to the compiler, its inlining budget for a function depends on everything
// else in the translation unit: an out-of-line copy called twice per polygon
// once doubled the time of a line trace, and one called for each of 26
// property reads made the window layout pass a third slower.
#define QE_ALWAYS_INLINE [[gnu::always_inline]] inline
