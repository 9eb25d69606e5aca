/*
 * The exported passes and the statistics entry point: the calls of Claravix.h that run the
 * steps of the other files.
 */
#include "CvxInternal.h"

/* Gathers the arguments of a pass into one record for cvx_whole_pass or cvx_local_pass. Many
   neighbouring parameters are plain ints, so the compiler accepts two that are swapped; a change
   of order here has to be repeated in the four calls below. */
static CvxPassSettings cvx_settings(int iOffsetX, int iOffsetY, float fMapScale, float sharpenAmount,
                                    int bTint, int iTintVariant, float fTintStrength,
                                    int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                    int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                    int bContrast, float fContrastDegree, int bSharpen,
                                    int bSkinTone, float fSkinToneScale, int iToneMode,
                                    BIASCURVE eBiasCurve, float fBiasScale,
                                    CvxProgressProc pfnProgress, void *pCallerData)
{
    /* s starts uninitialised, so a member added to CvxPassSettings needs its own assignment here. */
    CvxPassSettings s;
    s.offsetX = iOffsetX;
    s.offsetY = iOffsetY;
    s.mapScale = fMapScale;
    s.sharpenAmount = sharpenAmount;
    s.tint = bTint;
    s.tintVariant = iTintVariant;
    s.tintStrength = fTintStrength;
    s.blackLevel = bBlackLevel;
    s.blackLevelEntry = iBlackLevelEntry;
    s.blackEnhance = iBlackEnhance;
    s.autoStrength = bAutoStrength;
    s.strengthTarget = iStrengthTarget;
    s.strengthCeiling = iStrengthCeiling;
    /* Keeps the address and not the number, so the caller's int has to live until the pass
       returns. */
    s.strength = piStrength;
    s.contrast = bContrast;
    s.contrastDegree = fContrastDegree;
    s.sharpen = bSharpen;
    s.skinTone = bSkinTone;
    s.skinToneScale = fSkinToneScale;
    s.toneMode = iToneMode;
    s.biasCurve = eBiasCurve;
    s.biasScale = fBiasScale;
    s.progress = pfnProgress;
    s.callerData = pCallerData;
    return s;
}

/* The whole-image pass on 8-bit samples, with iBlackEnhance in 8-bit levels. It uses cvxDepth8
   without looking at pTransfer->depth, so the caller must pick the function that fits the
   transfer. Its callers read non-zero as success. The skin tone version and the Dcf and diffusion
   arguments have no effect. */
int ApplyImageBlobParamOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    /* Resolution and sharpen scale enter the pass only as their product: 2.0 and 0.5 act like 1.0
       and 1.0. */
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fResolution * fSharpenScale, bTint,
                                           iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                           bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                           fContrastDegree, bSharpen, bSkinTone, fSkinToneScale, iToneMode,
                                           eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    return cvx_whole_pass(pTransfer, pBlob, pParam, &s, &cvxDepth8);
}

/* The 16-bit twin of ApplyImageBlobParamOrig8. iBlackEnhance must already be in 16-bit levels, so
   an 8-bit knee of 12 is 3072 here. ApplyImageBlobParam converts it with cvx_knee16, while
   CalcImageBlobParam, which calls directly, passes the larger number itself. */
int ApplyImageBlobParamOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                              int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                              int bTint, int iTintVariant, float fTintStrength,
                              int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                              int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                              int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                              int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                              int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                              BIASCURVE eBiasCurve, float fBiasScale,
                              CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fResolution * fSharpenScale, bTint,
                                           iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                           bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                           fContrastDegree, bSharpen, bSkinTone, fSkinToneScale, iToneMode,
                                           eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    return cvx_whole_pass(pTransfer, pBlob, pParam, &s, &cvxDepth16);
}

/* The local pass on 8-bit samples. Only the left and top edges are handed on; iBottom and iRight
   are accepted and ignored. cvx_local_pass takes left before top, the reverse of the order in this
   parameter list. */
int ApplyImageBlobParamLocalOrig8(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                  int iOffsetX, int iOffsetY, float fMapScale,
                                  int iTop, int iBottom, int iLeft, int iRight,
                                  int bTint, int iTintVariant, float fTintStrength,
                                  int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                  int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                  int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                  int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                  int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                  BIASCURVE eBiasCurve, float fBiasScale,
                                  CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)iBottom, (void)iRight, (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    /* The local pass has no resolution argument, so fSharpenScale alone is the sharpen amount. */
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fSharpenScale, bTint, iTintVariant,
                                           fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance, bAutoStrength,
                                           iStrengthTarget, iStrengthCeiling, piStrength, bContrast, fContrastDegree,
                                           bSharpen, bSkinTone, fSkinToneScale, iToneMode, eBiasCurve, fBiasScale,
                                           pfnProgress, pCallerData);
    return cvx_local_pass(pTransfer, pBlob, pParam, iLeft, iTop, &s, &cvxDepth8);
}

/* Works like ApplyImageBlobParamLocalOrig8, but with cvxDepth16 and a knee that is already in
   16-bit levels. */
int ApplyImageBlobParamLocalOrig16(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                                   int iOffsetX, int iOffsetY, float fMapScale,
                                   int iTop, int iBottom, int iLeft, int iRight,
                                   int bTint, int iTintVariant, float fTintStrength,
                                   int bBlackLevel, int iBlackLevelEntry, int iBlackEnhance,
                                   int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                                   int bContrast, float fContrastDegree, int bSharpen, float fSharpenScale,
                                   int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                                   int bDcf, DCFMODE eDcfMode, int bDiffusion, int iToneMode,
                                   BIASCURVE eBiasCurve, float fBiasScale,
                                   CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)iBottom, (void)iRight, (void)eSkinToneVersion, (void)bDcf, (void)eDcfMode, (void)bDiffusion;
    const CvxPassSettings s = cvx_settings(iOffsetX, iOffsetY, fMapScale, fSharpenScale, bTint, iTintVariant,
                                           fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance, bAutoStrength,
                                           iStrengthTarget, iStrengthCeiling, piStrength, bContrast, fContrastDegree,
                                           bSharpen, bSkinTone, fSkinToneScale, iToneMode, eBiasCurve, fBiasScale,
                                           pfnProgress, pCallerData);
    return cvx_local_pass(pTransfer, pBlob, pParam, iLeft, iTop, &s, &cvxDepth16);
}

/* The knee in 16-bit levels: 8-bit levels times 256. */
static int cvx_knee16(int iBlackEnhance)
{
    /* 12 becomes 3072. The product is formed in double because an int would overflow above
       8388607; cvx_to_int then turns it back into an int. */
    return cvx_to_int((double)iBlackEnhance * 256.0);
}

/* Picks the 8-bit or 16-bit whole pass by the transfer's depth and turns its result round: 0 is
   success here and -1 failure. The parameters stand in another order than in the Orig functions,
   with iBlackEnhance after the contrast mode and the bias pair before sharpening, so match the
   arguments of the calls below by name and not by position. */
int ApplyImageBlobParam(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                        int iOffsetX, int iOffsetY, float fMapScale, float fResolution,
                        int bTint, int iTintVariant, float fTintStrength,
                        int bBlackLevel, int iBlackLevelEntry,
                        int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                        int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                        BIASCURVE eBiasCurve, float fBiasScale,
                        int bSharpen, float fSharpenScale,
                        int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                        int bDcf, DCFMODE eDcfMode, int bDiffusion,
                        CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion;
    if (!pTransfer)
        return -1;
    /* A non-zero contrast mode selects tone mode 18 and zero selects 2; no other tone mode can be
       reached through this function. */
    const int toneMode = eContrastMode ? 18 : 2;
    /* Stays 0 for a depth other than 0 or 1, so an unknown depth answers -1 just like a failed
       pass. */
    int ok = 0;
    /* The 8-bit pass takes the knee as given and the 16-bit one gets it times 256, so one
       iBlackEnhance means the same level at both depths. Both get 0 as the skin tone version,
       whatever the caller gave. */
    if (pTransfer->depth == 0)
        ok = ApplyImageBlobParamOrig8(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, fResolution, bTint,
                                      iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry, iBlackEnhance,
                                      bAutoStrength, iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                      fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0, fSkinToneScale, bDcf,
                                      eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    else if (pTransfer->depth == 1)
        ok = ApplyImageBlobParamOrig16(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, fResolution, bTint,
                                       iTintVariant, fTintStrength, bBlackLevel, iBlackLevelEntry,
                                       cvx_knee16(iBlackEnhance), bAutoStrength, iStrengthTarget, iStrengthCeiling,
                                       piStrength, bContrast, fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0,
                                       fSkinToneScale, bDcf, eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale,
                                       pfnProgress, pCallerData);
    return ok ? 0 : -1;
}

/* The counterpart of ApplyImageBlobParam for a rectangle given by corner and size. It hands on the
   result of the pass unchanged, so here 0 is failure, the opposite of ApplyImageBlobParam; a null
   transfer or an unknown depth also answers 0. */
int ApplyImageBlobParamLocal(ClaravixImageTransfer *pTransfer, const CLARAVIXIMAGEBLOB *pBlob, CVXIMAGEPARAM *pParam,
                             int iOffsetX, int iOffsetY, float fMapScale,
                             int iLeft, int iTop, int iRectWidth, int iRectHeight,
                             int bTint, int iTintVariant, float fTintStrength,
                             int bBlackLevel, int iBlackLevelEntry,
                             int bAutoStrength, int iStrengthTarget, int iStrengthCeiling, int *piStrength,
                             int bContrast, float fContrastDegree, CONTRASTMODE eContrastMode, int iBlackEnhance,
                             BIASCURVE eBiasCurve, float fBiasScale,
                             int bSharpen, float fSharpenScale,
                             int bSkinTone, SKINTONEVERSION eSkinToneVersion, float fSkinToneScale,
                             int bDcf, DCFMODE eDcfMode, int bDiffusion,
                             CvxProgressProc pfnProgress, void *pCallerData)
{
    (void)eSkinToneVersion;
    if (!pTransfer)
        return 0;
    const int toneMode = eContrastMode ? 18 : 2;
    /* The far edges are inclusive: left 10 and width 5 give right 14. The Orig functions take the
       edges in the order top, bottom, left, right. */
    const int bottom = iTop + iRectHeight - 1, right = iLeft + iRectWidth - 1;
    if (pTransfer->depth == 0)
        return ApplyImageBlobParamLocalOrig8(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, iTop, bottom,
                                             iLeft, right, bTint, iTintVariant, fTintStrength, bBlackLevel,
                                             iBlackLevelEntry, iBlackEnhance, bAutoStrength, iStrengthTarget,
                                             iStrengthCeiling, piStrength, bContrast, fContrastDegree, bSharpen,
                                             fSharpenScale, bSkinTone, 0, fSkinToneScale, bDcf, eDcfMode, bDiffusion,
                                             toneMode, eBiasCurve, fBiasScale, pfnProgress, pCallerData);
    if (pTransfer->depth == 1)
        return ApplyImageBlobParamLocalOrig16(pTransfer, pBlob, pParam, iOffsetX, iOffsetY, fMapScale, iTop, bottom,
                                              iLeft, right, bTint, iTintVariant, fTintStrength, bBlackLevel,
                                              iBlackLevelEntry, cvx_knee16(iBlackEnhance), bAutoStrength,
                                              iStrengthTarget, iStrengthCeiling, piStrength, bContrast,
                                              fContrastDegree, bSharpen, fSharpenScale, bSkinTone, 0, fSkinToneScale,
                                              bDcf, eDcfMode, bDiffusion, toneMode, eBiasCurve, fBiasScale,
                                              pfnProgress, pCallerData);
    return 0;
}



/* Builds the parameter block for the passes from a statistics image. The statistics go in first;
   then a pass runs over throw-away planes for the sake of the contrast map it leaves in the block.
   The caller owns the result and releases it with FreeImageParam. Null means no blob, an unusable
   one, short memory or a failed step, while an unknown depth gives a zeroed block without a map. */
CVXIMAGEPARAM *CalcImageBlobParam(CLARAVIXIMAGEBLOB *blob, CvxProgressProc progress, void *callerData)
{
    if (!blob)
        return NULL;
    CVXIMAGEPARAM *param = (CVXIMAGEPARAM *)cvx_calloc(1, sizeof(CVXIMAGEPARAM));
    if (!param)
        return NULL;
    /* FreeImageParam frees this pointer on the failure paths below, so it has to be null until a
       map exists. */
    param->pContrastMap = NULL;
    param->bContrastMapReady = 0;
    if (blob->depth != 0 && blob->depth != 1)
        return param; /* no statistics: every pass refuses the block */
    const int is16 = blob->depth == 1;
    /* The order matters: cvx_statistics runs only on a blob that cvx_blob_usable has accepted. */
    if (!cvx_blob_usable(blob, is16) || !cvx_statistics(blob, param, is16 ? &cvxDepth16 : &cvxDepth8)) {
        FreeImageParam(param);
        return NULL;
    }

    /* One pass over the statistics image builds the contrast map into the block. */
    const size_t sampleBytes = is16 ? 2 : 1;
    /* Describes three separate, tightly packed planes: at 16 bits and width 100, pixelBytes is 2
       and rowBytes is 200. The blob's own rowBytes does not fit here, because its rows interleave
       three channels. */
    ClaravixImageTransfer scratch;
    scratch.depth = (int32_t)blob->depth;
    scratch.width = blob->width;
    scratch.height = blob->height;
    scratch.rowBytes = (uint32_t)((size_t)blob->width * sampleBytes);
    scratch.pixelBytes = (uint32_t)sampleBytes;
    int ok = 1;
    /* After a failed allocation ok is 0 and the remaining planes are set to null, so the clean-up
       loop can free all three entries without meeting an unset pointer. */
    for (int c = 0; c < 3; ++c) {
        scratch.planes[c] = ok ? cvx_malloc((size_t)blob->width * (size_t)blob->height, sampleBytes) : NULL;
        ok = ok && scratch.planes[c];
    }
    if (ok) {
        /* The pass gets the address of this local, with automatic strength off. Tint, black level
           and contrast are on; sharpening and skin tone are off. */
        int strength = 80;
        /* The Orig functions are called directly because ApplyImageBlobParam cannot select tone
           mode 6. Both calls carry the same settings; the knee is 3072 for 16 bits and 12 for 8
           bits, which is the same level. */
        if (is16)
            ok = ApplyImageBlobParamOrig16(&scratch, blob, param, 0, 0, 1.0f, 1.0f, 1, 1, 1.0f, 1, 2, 3072, 0, 1, 100,
                                           &strength, 1, 0.05f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 6, 0, 1.0f, progress,
                                           callerData);
        else
            ok = ApplyImageBlobParamOrig8(&scratch, blob, param, 0, 0, 1.0f, 1.0f, 1, 1, 1.0f, 1, 2, 12, 0, 1, 100,
                                          &strength, 1, 0.05f, 0, 1.0f, 0, 0, 1.0f, 0, 0, 0, 6, 0, 1.0f, progress,
                                          callerData);
    }
    /* Runs on success and failure alike, since the pixels of the scratch planes are not part of
       the result. */
    for (int c = 0; c < 3; ++c)
        cvx_free(scratch.planes[c]);
    /* A failed pass discards the finished statistics too, along with a map that may already be
       stored in the block. */
    if (!ok) {
        FreeImageParam(param);
        return NULL;
    }
    return param;
}
