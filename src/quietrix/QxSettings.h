#pragma once

#include "Quietrix.h"

class JNoiseFilterSettings;

// The caller's settings block against the engine's filter settings. The block's scales put the
// engine's default at their midpoint (10 of 0 .. 20, 200 of 0 .. 400, 1.7 of 0.4 .. 3.0);
// each half maps linearly onto its part of the engine's range, and values outside the scale
// extend the nearer half's line.

// Maps x from inLow .. inMid .. inHigh onto outLow .. outMid .. outHigh in single precision; x
// at inMid gives exactly outMid, a NaN x takes the upper half.
float mapFilterSetting(float x, float inLow, float inMid, float inHigh, float outLow, float outMid, float outHigh);

// Sets the engine's filter values from the block's ten filter fields; nothing else changes.
void CopyToJNoiseFilterSettings(const _QxQuietrixSettings *from, JNoiseFilterSettings *to);
// Sets the block's ten filter fields from the engine's values (chroma from channel Cr); the
// other fields stay as they were.
void CopyFromJNoiseFilterSettings(const JNoiseFilterSettings *from, _QxQuietrixSettings *to);
