#pragma once

// The denoiser's process-wide tuning, read when a denoise starts and set by the exported
// tuning calls before the denoise calls that are to use it; -1 means the denoiser chooses.
class JDenoise
{
public:
    static int rows_per_thread_override;
    static int denoise_levels_override;
};
