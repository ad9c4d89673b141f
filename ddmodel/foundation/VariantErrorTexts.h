#pragma once
// The texts of the errors a tagged value reports, as the model has always written them.

inline constexpr const char* kPointerRefused = "This function cannot be use with pointer.";
inline constexpr const char* kUnexpectedType = "Unexepected variant type.";
