#pragma once

// The develop options of the camera profile panels, all in group 0 of the main layer.
namespace profileoptions {

inline constexpr int kEnableRawExposure = 212;
inline constexpr int kRawExposure = 213;
inline constexpr int kEnableInputProfile = 214;
inline constexpr int kInputProfile = 215;

} // namespace profileoptions
