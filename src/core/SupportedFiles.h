#pragma once

#include <QFileInfo>

// Whether a file is an image some camera reader opens: never a folder, never an XMP or ".mib"
// sidecar (in any letter case), otherwise as the reader factory decides by the extension.
bool supportedImageExtension(const QFileInfo &info);
