#pragma once

class MImage;
class QString;

// Encodes the image as MImage::saveJpegMemory does and writes it to the path through the checked
// save: an existing file is replaced only by a complete, synced copy, and a failed write leaves no
// temporary behind. False, with the reason in error: the system's own (strerror, as the file
// reports it) for a file that cannot be made or written, so that whoever tells the user names what
// went wrong on the disk.
bool saveJpegFile(const MImage &image, const QString &path, int quality, QString &error);
