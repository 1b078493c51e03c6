#pragma once

#include <cstdint>

class UObject;

// A native whose binding is one bool, for the registrars of the window
// classes and the graphics context.
void RegisterBoolNative(const char* className, const char* function, void (*body)(UObject* self, bool value), int32_t index);
