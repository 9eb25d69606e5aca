#pragma once

// The automatic-correction parameters of a version, set from the correction settings dialog and
// passed to every tile's correction pass. The fields keep the order of the dialog's block; two
// blocks differ when any field differs.
struct ClaravixVariables {
    bool tint = false;
    int tintType = 3;
    float tintScale = 1.0f;
    bool vibrancy = true;
    int vibrancyLevel = 5;
    bool autoStrength = true;
    int autoStrengthTarget = 1;
    int reserved = 0;
    int autoStrengthCeiling = 65;
    bool contrast = true;
    float contrastDegree = 0.95f;
    int contrastMode = 1;
    int blackEnhancement = 12;
    bool sharpen = false;
    float sharpenScale = 0.5f;
    bool skinTone = false;
    float skinToneScale = 0.75f;
    int skinToneBias = 0;
    float skinToneBiasScale = 1.0f;
    bool dcf = false;
    int dcfMode = 0;
    bool diffusion = false;

    static ClaravixVariables defaults() { return ClaravixVariables(); }
    bool operator==(const ClaravixVariables &) const = default;
};
