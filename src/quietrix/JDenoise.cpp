#include "JDenoise.h"

int JDenoise::rows_per_thread_override = -1;
int JDenoise::denoise_levels_override = -1;
