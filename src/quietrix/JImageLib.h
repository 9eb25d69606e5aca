#pragma once

// Process-wide values of the engine's image code.
namespace JImageLib {

// The channels of the engine's YCrCb space, in the order every per-channel table uses.
enum YCrCbIndex { Y = 0, Cr = 1, Cb = 2 };

// The widest vertical strip, in pixels, that the denoiser processes at once; read when a denoise
// starts, set by QxSetStripWidth.
extern int DenoiseStripWidth;

} // namespace JImageLib
