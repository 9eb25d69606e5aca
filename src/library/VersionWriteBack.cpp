/*
 * Defines the virtual destructors of the three write-back base interfaces.
 */
#include "VersionWriteBack.h"

VersionWriteBack::~VersionWriteBack() = default;
SettingsWriteBack::~SettingsWriteBack() = default;
WriteBackWriter::~WriteBackWriter() = default;
